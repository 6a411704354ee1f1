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

// Recursion without end, which the compiler cannot turn into a loop.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winfinite-recursion"
int Recurse(int n) {
  volatile char frame[512];
  frame[n % 512] = static_cast<char>(n);
  return Recurse(n + 1) + frame[(n + 1) % 512];
}
#pragma GCC diagnostic pop

// A stack overflow leaves no stack for the handler; the report is written
// from a stack of its own.
TEST(FatalSignalsTest, StackOverflowIsReported) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        dup2(2, 1);
        Install_Fatal_Signal_Handlers();
        Recurse(0);
      },
      ::testing::KilledBySignal(SIGSEGV), "Exception occured: SIGSEGV.*\nProgram is terminated\\.");
}

}  // namespace
}  // namespace zelnor
