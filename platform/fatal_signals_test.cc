#include "platform/fatal_signals.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <initializer_list>

namespace zelnor {
namespace {

// The handler reports and lets the signal end the process: never exit 0.
TEST(FatalSignalsTest, ReportsAndDiesBySignal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (int signal_number : {SIGSEGV, SIGFPE, SIGABRT}) {
    EXPECT_EXIT(
        {
          Install_Fatal_Signal_Handlers();
          raise(signal_number);
        },
        ::testing::KilledBySignal(signal_number), "")
        << signal_number;
  }
}

TEST(FatalSignalsTest, ReportTextOnTheScreen) {
  // The report goes to standard output; the death test checks stderr, so the
  // child copies it there first.
  EXPECT_EXIT(
      {
        dup2(2, 1);
        Install_Fatal_Signal_Handlers();
        raise(SIGSEGV);
      },
      ::testing::KilledBySignal(SIGSEGV), "Exception occured: SIGSEGV.*\nProgram is terminated\\.");
}

}  // namespace
}  // namespace zelnor
