/*
 * Runs the word, number and environment readers over tables of texts and checks both the result
 * and the position left behind, since callers continue from that position. Positions count from 1,
 * so a text of n characters that is read to its end leaves n + 1. Out parameters often start with
 * a marker value, which shows whether a call wrote to them.
 */
#include "base/tokeniser.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

namespace zelnor {
namespace {

TEST(TokeniserTest, Numbers) {
  struct Case {
    std::string_view text;
    uint16_t start;
    uint16_t value;
    uint16_t end;
  } cases[] = {
      {"-12x", 1, static_cast<uint16_t>(-12), 4},
      {"-", 1, 0, 2},
      {"-x", 1, 0, 2},
      {"x", 1, 0, 1},
      {"", 1, 0, 1},
      {"32768", 1, 32768, 6},
      {"65535", 1, 65535, 6},
      {"65536", 1, 0, 6},
      {"131071", 1, 65535, 7},
      {"-1", 1, 65535, 3},
      {"ab42 ", 3, 42, 5},
      {"007", 1, 7, 4},
      {"5", 7, 0, 7},  // at the end: nothing read
  };
  for (const auto& c : cases) {
    uint16_t pos = c.start;
    EXPECT_EQ(Parse_Int(c.text, pos), c.value) << c.text;
    EXPECT_EQ(pos, c.end) << c.text;
  }
  uint16_t pos = 1;
  // 40000 does not fit a signed 16-bit field; read as one it is 40000 - 65536 = -25536.
  EXPECT_EQ(static_cast<int16_t>(Parse_Int("40000", pos)), -25536);

  struct LongCase {
    std::string_view text;
    int32_t value;
    uint16_t end;
  } longs[] = {{"2147483647", 2147483647, 11},
               {"-2147483648", INT32_MIN, 12},
               {"4294967296", 0, 11},
               {"-42.MSG", -42, 4}};
  for (const auto& c : longs) {
    pos = 1;
    EXPECT_EQ(Parse_Long(c.text, pos), c.value) << c.text;
    EXPECT_EQ(pos, c.end) << c.text;
  }

  struct RestCase {
    std::string_view text;
    int32_t value;
    uint16_t rest;
  } rests[] = {{"123.MSG", 123, 4}, {"123", 123, 0}, {"MSG", 0, 3}, {"", 0, 0}, {"-7", -7, 0}, {"-", 0, 0}};
  for (const auto& c : rests) {
    // Not 0, so that the cases expecting a rest of 0 prove that it was written.
    uint16_t rest = 99;
    EXPECT_EQ(Parse_Long_Rest(c.text, rest), c.value) << c.text;
    EXPECT_EQ(rest, c.rest) << c.text;
  }
}

TEST(TokeniserTest, StrictWord) {
  struct Case {
    std::string_view text;
    bool ok;
    uint16_t value;
    uint16_t end;
  } cases[] = {
      {"7", true, 7, 2},      {"65535\r", true, 65535, 6}, {"0012 x", true, 12, 5},
      {"65536", false, 0, 1}, {"131071", false, 0, 1},     {"99999999999999", false, 0, 1},
      {"-1", false, 0, 1},    {"*", false, 0, 1},          {"", false, 0, 1},
      {" 5", false, 0, 1},
  };
  for (const auto& c : cases) {
    uint16_t pos = 1, value = 0;
    EXPECT_EQ(Parse_Word_Strict(c.text, pos, value), c.ok) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
    EXPECT_EQ(pos, c.end) << c.text;
  }
}

TEST(TokeniserTest, NumberAhead) {
  struct Case {
    std::string_view text;
    bool ahead;
    uint16_t end;
  } cases[] = {
      {" \t-5", true, 3},
      {" -", false, 2},
      {"  7", true, 3},
      {"\x1a"
       "5",
       false, 1},
      {"\r5", false, 1},
      {"", false, 1},
      {"-x", false, 1},
      {"x5", false, 1},
  };
  for (const auto& c : cases) {
    uint16_t pos = 1;
    EXPECT_EQ(Number_Ahead(c.text, pos), c.ahead) << c.text;
    EXPECT_EQ(pos, c.end) << c.text;
  }
}

// Reads every word with the given reader and returns them.
template <typename Reader>
std::vector<std::string> Words(std::string_view text, int16_t max_len, Reader reader) {
  std::vector<std::string> out;
  // The position is carried from call to call, so this also shows that each word starts where the
  // last one stopped.
  uint16_t pos = 1;
  PString word;
  while (reader(text, pos, word, max_len)) out.push_back(word.str());
  return out;
}

TEST(TokeniserTest, Words) {
  using V = std::vector<std::string>;
  // With a limit of 3, "January" comes as "Jan", "uar" and "y"; the limit splits a word and does
  // not drop its tail.
  EXPECT_EQ(Words("January 1", 3, Get_Word), (V{"Jan", "uar", "y", "1"}));
  EXPECT_EQ(Words("dir,imm", 10, Get_Word_Upper_Comma), (V{"DIR", "IMM"}));
  // Runs of mixed commas and blanks count as one gap, so no empty words appear between them.
  EXPECT_EQ(Words(" ,dir, ,imm,", 10, Get_Word_Upper_Comma), (V{"DIR", "IMM"}));
  EXPECT_EQ(Words("dir,imm", 10, Get_Word_Upper), (V{"DIR,IMM"}));
  EXPECT_EQ(Words("Scan\t%X%\r\nnext", 255, Get_Word), (V{"Scan", "%X%", "next"}));
  // The bytes \x8d, \x8a and \xa0 belong to the word, although without bit 7 they would be CR, LF
  // and blank. Only \x1a separates here.
  EXPECT_EQ(Words("a\x8d"
                  "b\x8a"
                  "c\x1a"
                  "d\xa0"
                  "e",
                  255, Get_Word),
            (V{"a\x8d"
               "b\x8a"
               "c",
               "d\xa0"
               "e"}));
  EXPECT_EQ(Words("caf\xe9 x", 255, Get_Word_Upper), (V{"CAF\xe9", "X"}));

  PString word("keep");
  uint16_t pos = 1;
  EXPECT_FALSE(Get_Word(" \t\x1a \r\n", pos, word, 255));
  EXPECT_EQ(word, "keep");
  // Six delimiters were passed, so the position is one past the end although no word was found.
  EXPECT_EQ(pos, 7);
  pos = 1;
  EXPECT_FALSE(Get_Word("", pos, word, 255));
  EXPECT_EQ(word, "keep");

  std::string long_word(300, 'w');
  pos = 1;
  EXPECT_TRUE(Get_Word(long_word, pos, word, 255));
  EXPECT_EQ(word.size(), 255u);
  EXPECT_TRUE(Get_Word(long_word, pos, word, 255));
  // The 300 characters come as 255 and then the remaining 45.
  EXPECT_EQ(word.size(), 45u);
}

TEST(TokeniserTest, SkipBlanks) {
  uint16_t pos = 1;
  EXPECT_TRUE(Skip_Blanks("  ,x", pos));
  // The comma is not a delimiter for Skip_Blanks, so it stops there.
  EXPECT_EQ(pos, 3);
  pos = 1;
  EXPECT_FALSE(Skip_Blanks(" \t", pos));
  EXPECT_EQ(pos, 3);
}

TEST(TokeniserTest, NthWord) {
  struct Case {
    std::string_view text;
    int16_t n;
    bool found;
    const char* word;
  } cases[] = {
      {"a b c", 2, true, "b"}, {"a b c", 3, true, "c"}, {"a b c", 4, false, ""},
      {"a b c", 0, true, ""},  {"a b c", -1, true, ""}, {"", 1, false, ""},
  };
  for (const auto& c : cases) {
    uint16_t pos = 1;
    PString word("old");
    EXPECT_EQ(Get_Nth_Word(c.text, pos, c.n, word), c.found) << c.text << c.n;
    EXPECT_EQ(word, c.word) << c.text << c.n;
  }
  // The text and the out word may be the same string.
  PString same("alpha beta gamma");
  uint16_t pos = 1;
  // The out word is emptied before reading starts, so this works only because the text is copied
  // first.
  EXPECT_TRUE(Get_Nth_Word(same, pos, 2, same));
  EXPECT_EQ(same, "beta");
}

TEST(TokeniserTest, RestOfLine) {
  struct Case {
    std::string_view text;
    uint16_t start;
    const char* rest;
    uint16_t end;
  } cases[] = {
      {"INTL 2:1/2 3:4/5\r\n", 6, "2:1/2 3:4/5", 17},
      {std::string_view("ab\0cd", 5), 1, "ab", 3},
      {"ab\x80"
       "cd",
       1,
       "ab\x80"
       "cd",
       6},
      {"ab\x8d"
       "cd\rx",
       1,
       "ab\x8d"
       "cd",
       6},
      {"a\tb ", 1, "a\tb ", 5},
      {"abc", 9, "", 9},
  };
  for (const auto& c : cases) {
    uint16_t pos = c.start;
    PString out("old");
    Get_Rest_Of_Line(c.text, pos, out);
    EXPECT_EQ(out, c.rest) << c.text;
    EXPECT_EQ(pos, c.end) << c.text;
  }
}

TEST(TokeniserTest, ExpandEnvironment) {
  setenv("ZELNOR_T_DIR", "/srv/fido", 1);
  setenv("ZELNOR_T_EMPTY", "", 1);
  // The value looks like a reference itself; it must come out literally, which shows that values
  // are not expanded again.
  setenv("ZELNOR_T_PCT", "%ZELNOR_T_DIR%", 1);
  // Differs from the first name in case only, so a lookup that ignored case would return the wrong
  // value.
  setenv("zelnor_t_dir", "lower", 1);
  // Removes a value the test process may have inherited, on which the unset cases would fail.
  unsetenv("ZELNOR_T_UNSET");
  struct Case {
    std::string_view text;
    const char* expanded;
  } cases[] = {
      {"%ZELNOR_T_DIR%/NETMAIL NET", "/srv/fido/NETMAIL NET"},
      {"%zelnor_t_dir%", "lower"},  // names are taken as written
      {"100%%", "100%"},
      {"50%", "50%"},
      {"%%%%", "%%"},
      {"%ZELNOR_T_UNSET%/x", "%ZELNOR_T_UNSET%/x"},
      {"%ZELNOR_T_EMPTY%", "%ZELNOR_T_EMPTY%"},
      {"a %ZELNOR_T_UNSET", "a %ZELNOR_T_UNSET%"},  // closing % added
      {"%ZELNOR_T_PCT%", "%ZELNOR_T_DIR%"},         // not expanded again
      {"%ZELNOR_T_DIR%%ZELNOR_T_DIR%", "/srv/fido/srv/fido"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Expand_Env(c.text), c.expanded) << c.text;
  // The lower-case name finds "lower", which then becomes "LOWER"; upper-casing the text first
  // would have found "/srv/fido".
  EXPECT_EQ(Expand_Env_Upper("x %zelnor_t_dir% y"), "X LOWER Y");

  std::string big(200, 'v');
  setenv("ZELNOR_T_BIG", big.c_str(), 1);
  // Two values of 200 characters make 400, so the second is cut after 55.
  PString out = Expand_Env("%ZELNOR_T_BIG%%ZELNOR_T_BIG%");
  EXPECT_EQ(out.size(), 255u);
  EXPECT_EQ(out, std::string(255, 'v'));
}

}  // namespace
}  // namespace zelnor
