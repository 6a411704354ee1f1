// The reading operations of the text, one line at a time, through the
// internal reader (the same operations the text reader uses, without files).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "config/config_test_driver.h"
#include "config/internal_config_reader.h"
#include "core/config_reader.h"
#include "tests/support/log_capture.h"

namespace zelnor {
namespace {

struct OperationCase {
  const char* line;
  const char* args;  // driver letters
  const char* transcript;
};

const OperationCase kCases[] = {
    {"7:5 90 12: ", "M M M M", "M ok 425\nM ok 90\nM ok 12\nM no 0\n"},
    {"23:59x", "M", "M ok 1439\n"},
    {",5", "E E", "E ok 5 end 0\nE no 0 end 0\n"},
    {"5", "E", "E no 0 end 0\n"},
    {"10/20", "E E E", "E ok 10 end 0\nE ok 20 end 0\nE no 0 end 0\n"},
    {"Ja Nein 1 yes", "B B B B B", "B ok 1\nB ok 0\nB ok 0\nB ok 1\nB no 0\n"},
    {"!private crash nonsense", "T T T", "T ok -1 end 0\nT ok +2 end 0\nT no  end 0\n"},
    {"   ", "T A N G Y", "T no  end 1\nA no 0:0/0.0 end 1\nN no 0 end 1\nG no 0 end 1\nY no 99 end 1\n"},
    {"x 5", "N", "N no 0 end 0\n"},
    {"-12 70000 -", "N N N", "N ok -12 end 0\nN ok 4464 end 0\nN no 0 end 0\n"},
    {"sun Sat Sunday", "Y Y Y", "Y ok 0 end 0\nY ok 6 end 0\nY no 99 end 0\n"},
    {"4d 2D", "D D D", "D ok 0\nD ok 1\nD no 0\n"},
    {"SCAN", "D", "D no 0\n"},
    {"1 2 3 abc", "C c", "C ok 3\nc ok 4\n"},
    {"abc", "C", "C no 0\n"},
    {"  a \t b   c ", "L L", "L ok a b c\nL no \n"},
    {"  Keep  The\tBlanks ", "R R", "R ok Keep  The\tBlanks \nR no \n"},
    {"2:240/5@fidonet", "A", "A ok 2:240/5.0 end 0\n"},
    {"1.2.2024 x", "P P", "P ok 1.2.2024\nP no 255.255.65535\n"},
    {"abcdefghij", "w w w w", "w ok ABCD\nw ok EFGH\nw ok IJ\nw no \n"},
};

TEST(ConfigTextOperationsTest, EachOperationOnOneLine) {
  for (const OperationCase& c : kCases) {
    test::Reset_Configuration_State();
    Dummy_Reader_Init();
    InternalConfigReader reader(c.line);
    test::Driver driver;
    driver.Play_Args(c.args);
    EXPECT_EQ(driver.transcript, c.transcript) << "line: " << c.line;
    CurrentReader->NextStatement();
  }
  test::Reset_Configuration_State();
}

// A word that names a file or directory is read whole or not at all: longer
// than a name may be as written, or once %NAME% is expanded (the expansion
// would be cut at 255 and name another file), it is error 206 and the word
// stays as it was.
TEST(ConfigTextOperationsTest, NameWordsAreNeverCut) {
  setenv("ZELNOR_TEST_LONG", std::string(300, 'd').c_str(), 1);
  setenv("ZELNOR_TEST_DIR", "spool", 1);
  setenv("ZELNOR_TEST_MID", std::string(30, 'm').c_str(), 1);
  const std::string x253(253, 'x');
  const struct {
    std::string line;
    NameWord got;
    std::string word;
  } cases[] = {
      {"%ZELNOR_TEST_DIR%/in next", NameWord::kRead, "SPOOL/IN"},
      {"/" + x253 + " next", NameWord::kRead, "/" + std::string(253, 'X')},
      {"/" + x253 + "y next", NameWord::kTooLong, "unchanged"},
      {"/in/%ZELNOR_TEST_LONG%", NameWord::kTooLong, "unchanged"},
      {"/" + std::string(222, 'x') + "/%ZELNOR_TEST_MID%", NameWord::kRead,
       "/" + std::string(222, 'X') + "/" + std::string(30, 'M')},
      {"/" + std::string(223, 'x') + "/%ZELNOR_TEST_MID%", NameWord::kTooLong, "unchanged"},
      {"   ", NameWord::kNone, "unchanged"},
  };
  for (const auto& c : cases) {
    test::Reset_Configuration_State();
    Dummy_Reader_Init();
    {
      LogCapture log;
      InternalConfigReader reader(c.line);
      PString word = "unchanged";
      EXPECT_EQ(Read_Name_Word(word, 254), c.got) << c.line;
      EXPECT_EQ(std::string(word.view()), c.word) << c.line;
      const bool refused = c.got == NameWord::kTooLong;
      EXPECT_EQ(ErrorFlag, refused) << c.line;
      EXPECT_EQ(log.Count("Name too long : "), refused ? 1 : 0) << c.line << "\n" << log.Text();
      LinePosition = static_cast<uint16_t>(CurrentLine.size() + 1);
      CurrentReader->NextStatement();
    }
  }
  unsetenv("ZELNOR_TEST_LONG");
  unsetenv("ZELNOR_TEST_DIR");
  unsetenv("ZELNOR_TEST_MID");
  test::Reset_Configuration_State();
}

TEST(ConfigTextOperationsTest, FailedWordsLeaveThePositionAndBlockLinesStopEverything) {
  test::Reset_Configuration_State();
  Dummy_Reader_Init();
  {
    InternalConfigReader reader("nonsense 5");
    int16_t n = 0;
    bool at_end = false;
    EXPECT_FALSE(CurrentReader->GetNumber(n, at_end));
    EXPECT_EQ(LinePosition, 1);
    PString word;
    EXPECT_TRUE(CurrentReader->GetWord(word, 254));
    EXPECT_TRUE(CurrentReader->GetNumber(n, at_end));
    EXPECT_EQ(n, 5);

    // While a block line is pending only MatchBlockEnd may read.
    LinePosition = 1;
    BlockLinePending = true;
    EXPECT_FALSE(CurrentReader->GetWord(word, 254));
    EXPECT_EQ(LinePosition, 1);
    bool is_else = true;
    EXPECT_FALSE(CurrentReader->MatchBlockEnd(kStmtSCAN, is_else));
    EXPECT_FALSE(is_else);
    EXPECT_GT(LinePosition, 1);  // the word after the marker stays consumed
    CurrentReader->NextStatement();
  }
  {
    // MatchBlockEnd ignores case.
    InternalConfigReader reader("scan");
    BlockLinePending = true;
    bool is_else = true;
    EXPECT_TRUE(CurrentReader->MatchBlockEnd(kStmtSCAN, is_else));
    CurrentReader->NextStatement();
  }
  test::Reset_Configuration_State();
}

}  // namespace
}  // namespace zelnor
