// The reading operations of the text, one line at a time, through the
// internal reader (the same operations the text reader uses, without files).
#include <gtest/gtest.h>

#include "config/config_test_driver.h"
#include "config/internal_config_reader.h"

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
