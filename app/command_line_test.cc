/*
 * Checks how parameters become option settings and block requests, how POINTNET is read, and what
 * the start of the module prints. The code under test works on global settings, so the fixture
 * resets them before each test, and tests with several cases call SetUp again between cases.
 * Screen output is captured and compared as exact text.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "base/exit_chain.h"
#include "base/globals.h"

namespace zelnor {
namespace {

// Gives each test known option values and an empty request list; Read and Requests turn the
// results into plain values to compare.
class CommandLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ConfigFileName = "Zelnor.cfg";
    DebugRun = ForceCompile = ForceNodelistCompile = AutoCreatePaths = NoTimestampCheck = false;
    SharingEnabled = false;
    BlockRequests.clear();
  }
  void TearDown() override { BlockRequests.clear(); }

  // Reads the parameters and answers the screen they produced.
  std::string Read(const std::vector<std::string>& parameters, bool* help = nullptr) {
    ::testing::internal::CaptureStdout();
    // The answer is held back until the capture has been closed, so that the screen text is
    // collected in every case.
    bool wanted = Read_Parameters(parameters);
    std::string screen = ::testing::internal::GetCapturedStdout();
    if (help != nullptr) *help = wanted;
    return screen;
  }

  std::vector<std::string> Requests() {
    std::vector<std::string> out;
    for (const auto& r : BlockRequests) {
      // Freshly read requests must be marked as not found, and their text must be present even
      // when it is empty.
      EXPECT_FALSE(r.found);
      EXPECT_TRUE(r.text.present());
      out.emplace_back(r.text.view());
    }
    return out;
  }
};

TEST_F(CommandLineTest, OptionsAnyCaseEitherLeadAndTrailingCharactersIgnored) {
  // Starts as true, so that the check below proves that Read really answered false.
  bool help = true;
  // Only the character after the lead decides, so "-dxyz" is read as D and "/Pfoo" as P.
  EXPECT_EQ(Read({"-dxyz", "/f", "-N", "/Pfoo", "-x"}, &help), "");
  EXPECT_FALSE(help);
  EXPECT_TRUE(DebugRun);
  EXPECT_TRUE(ForceCompile);
  EXPECT_TRUE(ForceNodelistCompile);
  EXPECT_TRUE(AutoCreatePaths);
  EXPECT_TRUE(NoTimestampCheck);
  EXPECT_FALSE(SharingEnabled);
  EXPECT_TRUE(Requests().empty());
}

TEST_F(CommandLineTest, ConfigNameLastWinsAndBareOptionEmptiesIt) {
  Read({"/Cfirst.cfg", "-csecond.cfg"});
  EXPECT_EQ(ConfigFileName, "second.cfg");
  // A bare /C has nothing behind its letter and so replaces the earlier name with an empty one.
  Read({"/Cthird.cfg", "/C"});
  EXPECT_EQ(ConfigFileName, "");
  // The name keeps at most 254 characters.
  Read({"/C" + std::string(300, 'n')});
  EXPECT_EQ(ConfigFileName.size(), 254u);
}

TEST_F(CommandLineTest, SharingShowsItsNotice) {
  bool help = true;
  EXPECT_EQ(Read({"/s"}, &help), "Shareing Enabled \n");
  EXPECT_FALSE(help);
  EXPECT_TRUE(SharingEnabled);
}

// The letters are compared in upper case but shown as typed, which is why "/AqX" reports a small
// q.
TEST_F(CommandLineTest, SwapLetters) {
  struct Case {
    std::string parameter;
    std::string screen;
    bool help;
  } cases[] = {
      {"/A", "", false},
      // Linux has no swapping modes: the known letters are taken silently.
      {"/AXE", "", false},
      {"-axe", "", false},
      {"/AQ", "Swapping Mode Q unknown\n", true},
      // The unknown letter is shown as written, and later letters still count.
      {"/AqX", "Swapping Mode q unknown\n", true},
  };
  for (const auto& c : cases) {
    bool help = false;
    EXPECT_EQ(Read({c.parameter}, &help), c.screen) << c.parameter;
    EXPECT_EQ(help, c.help) << c.parameter;
  }
}

TEST_F(CommandLineTest, UnknownLettersAskForHelpAfterReadingEverything) {
  // The lone "/" and "-" have no letter at all and ask for help like an unknown one.
  for (std::string letter : {"/?", "/H", "-h", "/Z", "/", "-", "/Q"}) {
    // Clears the settings and requests left by the previous letter; without it the checks below
    // could pass on old values.
    SetUp();
    bool help = false;
    Read({"NIGHT", letter, "/D", "/S", "LATE"}, &help);
    EXPECT_TRUE(help) << letter;
    // Parameters after the offending one have taken effect too.
    EXPECT_TRUE(DebugRun) << letter;
    EXPECT_TRUE(SharingEnabled) << letter;
    EXPECT_EQ(Requests(), (std::vector<std::string>{"NIGHT", "LATE"})) << letter;
  }
}

// A quoted request takes its following parameters before they can be seen as options. In the lone
// quote case the text starts empty, gains a blank and then X", which leaves " X" once the closing
// quote is removed.
TEST_F(CommandLineTest, BlockRequestsAndQuoting) {
  struct Case {
    std::vector<std::string> parameters;
    std::vector<std::string> requests;
  } cases[] = {
      {{"NIGHT", "B"}, {"NIGHT", "B"}},
      {{"\"NIGHT", "A\"", "B"}, {"NIGHT A", "B"}},
      {{"\"ONE\""}, {"ONE"}},
      {{"\"POLL", "2:240/100", "CRASH\""}, {"POLL 2:240/100 CRASH"}},
      // An option inside a quotation is part of the request.
      {{"\"POLL", "/D\""}, {"POLL /D"}},
      // A quotation that is never closed takes every remaining parameter.
      {{"\"OPEN", "A", "B"}, {"OPEN A B"}},
      // A lone quote opens a quotation with an empty first word.
      {{"\"", "X\""}, {" X"}},
      {{"A\"B"}, {"A\"B"}},
      {{""}, {""}},
  };
  for (const auto& c : cases) {
    SetUp();
    bool help = true;
    Read(c.parameters, &help);
    EXPECT_FALSE(help);
    EXPECT_EQ(Requests(), c.requests) << c.parameters[0];
    // Shows that the "/D" inside the quotation did not switch on the debug run.
    EXPECT_FALSE(DebugRun);
  }
}

TEST_F(CommandLineTest, LongRequestIsCutAt255) {
  // Joined, this is 200 + 1 + 201 = 402 characters. The string stops at 255, so the closing quote
  // is lost and reading ends because no parameters remain.
  Read({"\"" + std::string(200, 'a'), std::string(200, 'b') + "\""});
  ASSERT_EQ(BlockRequests.size(), 1u);
  EXPECT_EQ(BlockRequests[0].text.size(), 255u);
}

// Numbers are cut to 16 bits: 70000 - 65536 = 4464, and -2 becomes 65534. 2147483647 gives 65535
// from its low 16 bits, while 2147483648 is beyond the decimal range and gives 65535 as no number.
// "-$1" fails because `$` is no digit after a minus.
TEST(PointNetTest, Values) {
  struct Case {
    std::optional<std::string> text;
    uint16_t point_net;
  } cases[] = {
      {std::nullopt, 65535},  {"", 65535},
      {"   ", 65535},         {"9999", 9999},
      {" 9999  ", 9999},      {"-1", 65535},
      {"-2", 65534},          {"$FFFE", 65534},
      {"$fffe", 65534},       {"0", 0},
      {"65536", 0},           {"70000", 4464},
      {"abc", 65535},         {"12x", 65535},
      {"-", 65535},           {"$", 65535},
      {"$G", 65535},          {"1 2", 65535},
      {"+5", 65535},          {"-$1", 65535},
      {"2147483647", 65535},  {"2147483648", 65535},
      {"99999999999", 65535},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Point_Net_From_Text(c.text), c.point_net) << (c.text ? *c.text : "(unset)");
}

TEST(HelpScreenTest, EveryOptionListed) {
  ::testing::internal::CaptureStdout();
  Show_Help();
  std::string screen = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(screen,
            "\n"
            " ZELNOR [/Options]..[-Options] [Block-Names ..]\n"
            "\n"
            " Options :\n"
            "\n"
            " /A<Letters>             Swapping mode (X or E; no effect on Linux)\n"
            " /C<Config-Filename>]    Filename of configuration\n"
            " /D                      Debugrun only check and compile configuration\n"
            " /F                      Force config compiling\n"
            " /? or /H                This help screen \n"
            " /N                      Force nodelist compile\n"
            " /P                      Automatically create nonexistant paths\n"
            " /S                      Enable sharing mode at once \n"
            " /X                      Disable config timestamp checking\n"
            "\n"
            " BlockNames Names of Blocks to be executed\n"
            "\n");
}

TEST(CommandLineInitTest, HelpEndsWithExitCodeOneAndNothingChained) {
  // The statement runs in a child process, so the halt does not end the test run. If the chained
  // procedure were called, the child would end with 42 and the check for exit code 1 would fail.
  EXPECT_EXIT(
      {
        Exit_Chain_Push([] { std::_Exit(42); });  // must not run
        Command_Line_Init({"/Z"});
      },
      ::testing::ExitedWithCode(1), "");
}

TEST(CommandLineInitTest, RuleStartTimeAndPointNet) {
  // Blanks and the `$` together show that the value is trimmed before it is read: hexadecimal 10
  // is 16.
  setenv("POINTNET", " $10 ", 1);
  ::testing::internal::CaptureStdout();
  Command_Line_Init({"/D", "NIGHT"});
  std::string screen = ::testing::internal::GetCapturedStdout();
  // Removed at once, so that later tests do not inherit the variable.
  unsetenv("POINTNET");
  // LANG is not UTF-8 under the test runner unless the caller set it so.
  std::string rule = std::string(79, '\xCD');
  std::string utf8_rule;
  for (int i = 0; i < 79; ++i) utf8_rule += "\xE2\x95\x90";
  // The rule is accepted as single bytes or as UTF-8, since the console output depends on the
  // locale.
  EXPECT_TRUE(screen == "\n" + rule + "\n" || screen == "\n" + utf8_rule + "\n");
  EXPECT_EQ(PointNet, 16);
  EXPECT_TRUE(DebugRun);
  // Stops the test when the count is wrong, before the first request is accessed.
  ASSERT_EQ(BlockRequests.size(), 1u);
  EXPECT_EQ(BlockRequests[0].text.view(), "NIGHT");
  // This test has no fixture, so it puts the settings it changed back itself.
  DebugRun = false;
  BlockRequests.clear();
  PointNet = 65535;
}

}  // namespace
}  // namespace zelnor
