/*
 * Checks that reading a text through the internal reader leaves the reader below it undisturbed.
 * One test interrupts a line of a configuration being compiled and compares the token files with
 * and without the interruption; the other starts from the dummy reader with the
 * end-of-configuration and block flags already set.
 */
#include "config/internal_config_reader.h"

#include <gtest/gtest.h>

#include "config/config_test_driver.h"

namespace zelnor {
namespace {

using test::ScratchHome;

TEST(InternalConfigReaderTest, ReadsItsTextInTheMiddleOfACompiledLineWithoutTokens) {
  ScratchHome home;
  home.Write("Zelnor.cfg", "MAINADDRESS 2:240/5 2:240/6\nLOGFILE x.log\n");
  test::Reset_Configuration_State();
  testing::internal::CaptureStdout();
  Load_Configuration();
  ConfigReader* text_reader = CurrentReader;
  CurrentReader->NextStatement();
  uint16_t code = 0;
  ASSERT_TRUE(CurrentReader->GetKeyword(test::Top_List().data(), code));
  NetAddress a;
  bool at_end = false;
  ASSERT_TRUE(CurrentReader->GetAddress(a, at_end));
  // One address of two has been read, so the saved position lies inside the line, where a wrong
  // restore would show.
  uint16_t position = LinePosition;

  {
    // Block lines are plain words here, and text left over is dropped.
    InternalConfigReader internal("#END# 3:1/1 left over");
    EXPECT_EQ(CurrentReader, &internal);
    EXPECT_TRUE(TokenOutputOff);
    PString word;
    EXPECT_TRUE(CurrentReader->GetWord(word, 254));
    EXPECT_EQ(word, "#END#");
    EXPECT_TRUE(CurrentReader->GetAddress(a, at_end));
    EXPECT_EQ(a, (NetAddress{3, 1, 1, 0}));
    CurrentReader->NextStatement();
  }
  EXPECT_FALSE(ErrorFlag);
  EXPECT_EQ(CurrentReader, text_reader);
  EXPECT_EQ(LinePosition, position);
  EXPECT_FALSE(TokenOutputOff);
  // Reading 2:240/6 here needs both the line and the position back, not the position alone.
  ASSERT_TRUE(CurrentReader->GetAddress(a, at_end));
  EXPECT_EQ(a, (NetAddress{2, 240, 6, 0}));
  EXPECT_FALSE(CurrentReader->GetAddress(a, at_end));
  CurrentReader->NextStatement();
  test::Driver().Play(false);
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(ConfigReadToEnd);

  // The token file holds nothing of the internal text: a compile without it
  // gives the same bytes.
  std::string with_internal = home.Read("Zelnor.CTX");
  test::Reset_Configuration_State();
  // Forced so that the second load compiles the text again rather than taking the compiled files
  // of the first.
  ForceCompile = true;
  testing::internal::CaptureStdout();
  Load_Configuration();
  test::Driver().Play();
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(home.Read("Zelnor.CTX"), with_internal);
  test::Reset_Configuration_State();
}

TEST(InternalConfigReaderTest, WorksAtRunTimeAndLeavesTheEndOfTheConfiguration) {
  test::Reset_Configuration_State();
  Dummy_Reader_Init();
  // Both flags start as true because the constructor clears them: only a restore lets the checks
  // after the block pass.
  ConfigReadToEnd = true;
  BlockLinePending = true;
  {
    InternalConfigReader internal("Mon 12:30");
    uint32_t day = 9;
    bool at_end = false;
    EXPECT_TRUE(CurrentReader->GetDayOfWeek(day, at_end));
    EXPECT_EQ(day, 1u);
    uint16_t minutes = 0;
    EXPECT_TRUE(CurrentReader->GetTime(minutes));
    // 12 * 60 + 30 = 750.
    EXPECT_EQ(minutes, 750);
    // The text is used up, so this read fails and reports the end.
    EXPECT_FALSE(CurrentReader->GetDayOfWeek(day, at_end));
    EXPECT_TRUE(at_end);
    CurrentReader->NextStatement();
  }
  EXPECT_TRUE(ConfigReadToEnd);
  EXPECT_TRUE(BlockLinePending);
  EXPECT_EQ(CurrentReader, DummyReader);
  test::Reset_Configuration_State();
}

}  // namespace
}  // namespace zelnor
