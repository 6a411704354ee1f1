#include "app/main_program.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "base/exit_chain.h"
#include "base/globals.h"
#include "platform/current_directory.h"

namespace zelnor {
namespace {

TEST(MainProgramTest, MemoryLineRightAlignsInSixColumns) {
  EXPECT_EQ(Memory_Line_Text(123, 4567, 65535),
            "Max:    123  Mem:   4567 Pointnet:  65535  Configuration Read  ");
  // A wider number takes the room it needs.
  EXPECT_EQ(Memory_Line_Text(2147483647, 0, 0),
            "Max: 2147483647  Mem:      0 Pointnet:      0  Configuration Read  ");
}

TEST(MainProgramTest, HomeDirectoryFromZelnorOrTheCurrentDirectory) {
  struct Case {
    const char* value;  // nullptr: unset
    std::string home;
  } cases[] = {
      {"/srv/fido", "/srv/fido/"},
      {"/srv/fido/", "/srv/fido/"},
      {"", Current_Directory() + "/"},
      {nullptr, Current_Directory() + "/"},
  };
  for (const auto& c : cases) {
    if (c.value)
      setenv("Zelnor", c.value, 1);
    else
      unsetenv("Zelnor");
    Home_Directory_Init();
    EXPECT_EQ(HomeDirectory.str(), c.home) << (c.value ? c.value : "(unset)");
  }
  unsetenv("Zelnor");
}

TEST(MainProgramTest, EscapedExceptionEndsThroughTheExitChainWithSix) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The exit procedures still run (and see code 6); the screen shows the
  // report. Standard output goes to stderr so that the death test sees it.
  EXPECT_EXIT(
      {
        dup2(2, 1);
        Exit_Chain_Push([] { std::printf("chain saw %d\n", ExitCode); });
        Run_Guarded([] { throw std::runtime_error("disk on fire"); });
      },
      ::testing::ExitedWithCode(6), "Exception occured: disk on fire\nProgram is terminated\\.\nchain saw 6");
}

TEST(MainProgramTest, BodyWithoutExceptionReturns) {
  bool ran = false;
  Run_Guarded([&] { ran = true; });
  EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace zelnor
