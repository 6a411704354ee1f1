/*
 * Checks the run time arithmetic, then the exit procedure's exact screen and log text. The fixture
 * fixes the start time and the clock 5.07 seconds apart across midnight, so the expected strings
 * never depend on the real time. Run captures what Exit_Statistics prints and takes off the
 * closing rule, leaving the tests only the text above it.
 */
#include "base/statistics.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/date_time.h"
#include "base/globals.h"
#include "base/log.h"

namespace zelnor {
namespace {

namespace fs = std::filesystem;

// The date is fixed because the second log style prints it, as "09 Mar".
ClockReading At(uint16_t h, uint16_t m, uint16_t s, uint16_t cs) {
  ClockReading r;
  r.year = 2024, r.month = 3, r.day = 9, r.weekday = 6;
  r.hour = h, r.minute = m, r.second = s, r.hundredths = cs;
  return r;
}

// Start time, message counts, log style and clock are globals, so they are set before each test
// and put back after it.
class StatisticsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartTime = {23, 59, 58, 50};
    MessagesRead = 0;
    MessagesWritten = 0;
    Set_Clock_For_Test([] { return At(0, 0, 3, 57); });
  }
  void TearDown() override {
    // Closes a log that a test left open by stopping before Exit_Statistics ran.
    Log_Close();
    Set_Clock_For_Test(nullptr);
    StartTime = {};
    LogStyle = 1;
    MessagesRead = MessagesWritten = 0;
  }
  // Runs the procedure; returns the screen output with the closing rule
  // checked and removed.
  std::string Run() {
    testing::internal::CaptureStdout();
    Exit_Statistics();
    std::string screen = testing::internal::GetCapturedStdout();
    std::string raw = std::string(79, '\xCD') + "\n";
    std::string utf8;
    for (int i = 0; i < 79; ++i) utf8 += "\xE2\x95\x90";
    utf8 += "\n";
    // The rule may come out raw, 79 bytes and a newline, or as UTF-8 with three bytes a character,
    // depending on the locale. Either form is accepted.
    if (screen.size() >= raw.size() && screen.substr(screen.size() - raw.size()) == raw)
      return screen.substr(0, screen.size() - raw.size());
    EXPECT_GE(screen.size(), utf8.size());
    EXPECT_EQ(screen.substr(screen.size() - utf8.size()), utf8);
    return screen.substr(0, screen.size() - utf8.size());
  }
};

TEST_F(StatisticsTest, RunTimeWithHundredthsAndMidnight) {
  EXPECT_EQ(Run_Time_Hundredths(At(0, 0, 3, 57)), 507);
  StartTime = {10, 0, 0, 0};
  EXPECT_EQ(Run_Time_Hundredths(At(10, 0, 5, 7)), 507);
  // One hour, one minute and 1.01 seconds: 3661 * 100 + 1.
  EXPECT_EQ(Run_Time_Hundredths(At(11, 1, 1, 1)), 366101);
  // 9:00 lies before the 10:00 start, so it counts as hour 33, which is 23 hours later.
  EXPECT_EQ(Run_Time_Hundredths(At(9, 0, 0, 0)), 23 * 360000);  // past midnight once
}

TEST_F(StatisticsTest, ScreenOnlyWithoutLog) {
  EXPECT_EQ(Run(), "\nZelnor running for 5.07 Seconds\n\n");
  EXPECT_FALSE(LogIsOpen);
}

TEST_F(StatisticsTest, LogLinesLastInBothStyles) {
  fs::path dir = fs::temp_directory_path() / ("zelnor_statistics_test_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  for (uint16_t style : {1, 2}) {
    SCOPED_TRACE(style);
    std::string path = (dir / ("style" + std::to_string(style) + ".log")).string();
    // The whole file is compared below, so nothing may remain from an earlier run.
    fs::remove(path);
    LogStyle = style;
    ASSERT_TRUE(Log_Open(path, "", "", false));
    TheLog.version_text = "Zelnor 2.0-Linux";
    MessagesRead = 12;
    MessagesWritten = 3;
    // The screen text stays the same with a log open; the message counts go to the log alone.
    EXPECT_EQ(Run(), "\nZelnor running for 5.07 Seconds\n\n");
    EXPECT_FALSE(LogIsOpen);
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    if (style == 1) {
      EXPECT_EQ(content.str(), "= 00:00:03  Runtime : 5.07 Seconds -  Messages  Read : 12  Written : 3\n");
    } else {
      EXPECT_EQ(content.str(),
                "= 09 Mar 00:00:03 ZLNR Runtime : 5.07 Seconds -  Messages  Read : 12  Written : 3\n"
                "+ 09 Mar 00:00:03 ZLNR end, Zelnor 2.0-Linux\n");
    }
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace zelnor
