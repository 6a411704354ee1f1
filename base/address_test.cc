/*
 * Checks address formatting, merging, matching and parsing, and the dotted date patterns, mostly
 * through tables of cases. The parser tests load the outputs with marker values before each call,
 * so they can tell a written result from one left alone, and they compare the end position as well
 * as the value. Parts missing from the text are expected as 0, which relies on DefaultAddress
 * being all zero while these tests run.
 */
#include "base/address.h"

#include <gtest/gtest.h>

namespace zelnor {
namespace {

constexpr uint16_t A = kAnyWord;       // "*"
constexpr uint16_t N = kNotGivenWord;  // "#"

TEST(AddressTest, ToStr) {
  struct Case {
    NetAddress address;
    const char* text;
  } cases[] = {
      {{2, 240, 5, 0}, "2:240/5"},
      {{2, 240, 5, 1}, "2:240/5.1"},
      {{0, 240, 5, 1}, "240/5.1"},
      {{0, 0, 0, 0}, "0/0"},
      {{A, A, A, A}, "65535:65535/65535.65535"},
      {{2, N, 5, 0}, "2:65534/5"},
  };
  for (const auto& c : cases) EXPECT_EQ(Address_To_Str(c.address), c.text);
}

// One destination is carried through three merges, so each expectation builds on the one before.
TEST(AddressTest, Merge) {
  NetAddress dest{2, 250, 1, 7};
  // Zone and node hold special values and are kept, net 250 becomes 240, and the point goes from 7
  // to 0 because 0 counts as a given value.
  Address_Merge({N, 240, A, 0}, dest);
  EXPECT_EQ(dest, (NetAddress{2, 240, 1, 0}));
  Address_Merge({N, N, N, N}, dest);
  EXPECT_EQ(dest, (NetAddress{2, 240, 1, 0}));
  // 65533 is the highest word that is still copied, one below the not-given value.
  Address_Merge({3, 65533, 4, 5}, dest);
  EXPECT_EQ(dest, (NetAddress{3, 65533, 4, 5}));
}

// The order of the two addresses matters here: a wildcard counts in the pattern and is a plain
// number in the value. Several rows differ only in point_zero_any, and points 1 and 2 still don't
// match with it set, as neither is 0.
TEST(AddressTest, MatchPatternAgainstValue) {
  struct Case {
    NetAddress pattern, value;
    bool point_zero_any, match;
  } cases[] = {
      {{2, 240, 5, 0}, {2, 240, 5, 1}, false, false},
      {{2, 240, 5, 0}, {2, 240, 5, 1}, true, true},
      {{2, 240, 5, 1}, {2, 240, 5, 0}, true, true},
      {{2, 240, 5, 1}, {2, 240, 5, 2}, true, false},
      {{2, A, 5, 0}, {2, 240, 5, 0}, false, true},
      {{2, N, 5, 0}, {2, 240, 5, 0}, false, false},
      {{2, N, 5, 0}, {2, N, 5, 0}, false, true},
      {{2, A, A, A}, {2, 1, 2, 3}, false, true},
      {{2, A, A, A}, {1, 1, 2, 3}, false, false},
      {{A, A, A, A}, {A, A, A, A}, false, true},
      // A value holding 0xFFFF is a number, not a wildcard.
      {{2, 240, 5, 0}, {A, A, A, 0}, false, false},
      {{2, 240, 5, 0}, {2, A, 5, 0}, false, false},
      {{2, 240, 5, 1}, {2, 240, 5, A}, false, false},
      {{2, 240, 5, 0}, {2, 240, 5, A}, false, false},
      {{2, A, 5, 0}, {2, A, 5, 0}, false, true},
      {{2, 240, 5, 0}, {2, 240, N, 0}, false, false},
      // The point net 65535 is a real net of a message.
      {{2, 65535, 7, 0}, {2, 65535, 7, 0}, false, true},
      {{2, A, 7, 0}, {2, 65535, 7, 0}, false, true},
      {{2, 240, 7, 0}, {2, 65535, 7, 0}, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Address_Match(c.pattern, c.value, c.point_zero_any), c.match)
        << Address_To_Str(c.pattern).str() << " ~ " << Address_To_Str(c.value).str();
  }
}

// The two rows with the wildcard net on opposite sides are the difference from Address_Match,
// which would refuse the second. In the last row the zone matches through the wildcard, so the
// failure comes from points 0 and 3 alone.
TEST(AddressTest, MatchSymmetric) {
  struct Case {
    NetAddress a, b;
    bool point_zero_any, match;
  } cases[] = {
      {{2, 240, 5, 0}, {2, 240, 5, 1}, false, false}, {{2, 240, 5, 0}, {2, 240, 5, 1}, true, true},
      {{2, A, 5, 0}, {2, 240, 5, 0}, false, true},    {{2, 240, 5, 0}, {2, A, 5, 0}, false, true},
      {{2, N, 5, 0}, {2, 240, 5, 0}, false, false},   {{1, 240, 5, 0}, {A, 240, 5, 3}, false, false},
  };
  for (const auto& c : cases) EXPECT_EQ(Address_Match_Symmetric(c.a, c.b, c.point_zero_any), c.match);
}

struct ParseCase {
  std::string_view text;
  NetAddress address;
  uint16_t given;
  // Counted from 1, so a text that is read completely ends at its length plus 1: "5" ends at 2.
  uint16_t end;  // position after a successful parse
};

// None of these texts uses a wildcard or a sign, so the strict and the configuration form must
// agree on all of them. Text such as "@fidonet", ",3" or even "x" after the node ends the address
// without failing it.
TEST(AddressTest, ParseGoodInBothForms) {
  const ParseCase cases[] = {
      {"2:240/5.1", {2, 240, 5, 1}, 15, 10},
      {"2:240/5", {2, 240, 5, 0}, 14, 8},
      {"2:240/5@fidonet", {2, 240, 5, 0}, 14, 8},
      {"  \t240/5 next", {0, 240, 5, 0}, 6, 9},
      {"5", {0, 0, 5, 0}, 2, 2},
      {"5.1", {0, 0, 5, 1}, 3, 4},
      {".1", {0, 0, 0, 1}, 1, 3},
      {"2:240/5,3", {2, 240, 5, 0}, 14, 8},
      {"1:2/3\r\n", {1, 2, 3, 0}, 14, 6},
      {"65535:0/65535", {65535, 0, 65535, 0}, 14, 14},
      {"2:240/5x", {2, 240, 5, 0}, 14, 8},
  };
  for (bool strict : {false, true}) {
    for (const auto& c : cases) {
      // 99 can't be a real mask, since the four bits add up to 15 at most; a mask that was never
      // written would show.
      uint16_t pos = 1, given = 99;
      NetAddress address{9, 9, 9, 9};
      bool ok = strict ? Parse_Address_Strict(c.text, pos, address, given)
                       : Parse_Address(c.text, pos, address, given);
      EXPECT_TRUE(ok) << c.text << " strict " << strict;
      EXPECT_EQ(address, c.address) << c.text;
      EXPECT_EQ(given, c.given) << c.text;
      EXPECT_EQ(pos, c.end) << c.text;
    }
  }
}

// Each text is read twice: it must succeed in the configuration form and fail in the strict one.
// "-1" gives the same word as "*", and a bare "-" reads as 0.
TEST(AddressTest, ParseWildcardsAndMinusOneOnlyInConfigurationForm) {
  const ParseCase cases[] = {
      {"2:*/*", {2, A, A, 0}, 14, 6},    {"2:#/5", {2, N, 5, 0}, 14, 6}, {"*:*/*.*", {A, A, A, A}, 15, 8},
      {"-1:-1/-1", {A, A, A, 0}, 14, 9}, {"2:-/5", {2, 0, 5, 0}, 14, 6},
  };
  for (const auto& c : cases) {
    uint16_t pos = 1, given = 0;
    NetAddress address;
    EXPECT_TRUE(Parse_Address(c.text, pos, address, given)) << c.text;
    EXPECT_EQ(address, c.address) << c.text;
    EXPECT_EQ(given, c.given) << c.text;
    EXPECT_EQ(pos, c.end) << c.text;

    // The position and the outputs are set again because the successful parse above has moved and
    // filled them.
    pos = 1;
    address = {9, 9, 9, 9};
    given = 99;
    EXPECT_FALSE(Parse_Address_Strict(c.text, pos, address, given)) << c.text;
    EXPECT_EQ(address, (NetAddress{9, 9, 9, 9})) << c.text;
    EXPECT_EQ(pos, 1) << c.text;
  }
}

// The large numbers guard against wrapping: cut to 16 bits, 131071 would be 65535, the any value,
// and "2:-65536/1" would give net 0. The others cover missing parts, separators out of order, and
// a zone followed by a single number.
TEST(AddressTest, ParseBadInBothForms) {
  const std::string_view cases[] = {
      "",        "   ",    "2:5",    "2:240/5.1.2",   "2:240/",    "2:240/ 5",   "2:", "2: 240/5", "240/5/6",
      "2:240:5", ":240/5", "x",      "2:240/x",       ".",         "..1",        "5.", "2:240/5.", "2:240.5:",
      "@dom",    "65536",  "131071", "2:5020/104200", "70000:1/1", "2:-65536/1",
  };
  for (bool strict : {false, true}) {
    for (std::string_view text : cases) {
      uint16_t pos = 1, given = 99;
      NetAddress address{9, 9, 9, 9};
      bool ok =
          strict ? Parse_Address_Strict(text, pos, address, given) : Parse_Address(text, pos, address, given);
      EXPECT_FALSE(ok) << text << " strict " << strict;
      EXPECT_EQ(address, (NetAddress{9, 9, 9, 9})) << text;
      EXPECT_EQ(pos, 1) << text;
    }
  }
  // Nothing past the text is read: a view that ends in "2:240/" fails even
  // when the memory behind it holds digits.
  std::string_view cut("2:240/5", 6);
  uint16_t pos = 1, given = 0;
  NetAddress address;
  EXPECT_FALSE(Parse_Address(cut, pos, address, given));
}

TEST(AddressTest, ParseFromMiddleAndDefaultAddress) {
  // Position 6 is the "2" just after "INTL ", so the keyword itself is never looked at.
  uint16_t pos = 6, given = 0;
  NetAddress address;
  EXPECT_TRUE(Parse_Address("INTL 2:240/5 1:1/1", pos, address, given));
  EXPECT_EQ(address, (NetAddress{2, 240, 5, 0}));
  EXPECT_EQ(pos, 13);
  // The position is deliberately not reset: the first parse stopped at the blank, 13, and this one
  // skips it and reads the next address, ending at 19, one past the text.
  EXPECT_TRUE(Parse_Address("INTL 2:240/5 1:1/1", pos, address, given));
  EXPECT_EQ(address, (NetAddress{1, 1, 1, 0}));
  EXPECT_EQ(pos, 19);
}

// Day and month keep one byte, so 300 gives 44 and "#" gives 0xFE; the year keeps 16 bits, so
// 70000 gives 4464. "24." ends after its dot, whether the text stops there or a blank follows.
TEST(DottedPatternTest, Good) {
  const uint8_t a = 0xFF;
  struct Case {
    std::string_view text;
    DatePattern pattern;
    uint16_t end;
  } cases[] = {
      {"24.12.1999", {24, 12, 1999}, 11}, {"24.12", {24, 12, 0xFFFF}, 6},  {"24", {24, a, 0xFFFF}, 3},
      {"24.", {24, a, 0xFFFF}, 4},        {"24. x", {24, a, 0xFFFF}, 4},   {"*.*.2000", {a, a, 2000}, 9},
      {"1.#", {1, 0xFE, 0xFFFF}, 4},      {"1.1.#", {1, 1, 0xFFFE}, 6},    {"24.12.99", {24, 12, 99}, 9},
      {"300", {44, a, 0xFFFF}, 4},        {" \t1.2.3 rest", {1, 2, 3}, 8}, {"1.2\r", {1, 2, 0xFFFF}, 4},
      {"1.2.70000", {1, 2, 4464}, 10},
  };
  for (const auto& c : cases) {
    uint16_t pos = 1;
    // Zeros are no wildcard, so the any values expected for unwritten parts must have come from
    // the parser.
    DatePattern pattern{0, 0, 0};
    EXPECT_TRUE(Parse_Dotted_Pattern(c.text, pos, pattern)) << c.text;
    EXPECT_EQ(pattern, c.pattern) << c.text;
    EXPECT_EQ(pos, c.end) << c.text;
  }
}

// Unlike an address, a date must end at a delimiter or the end of the text, so "24x" and "24,12"
// fail. A leading dot, a minus sign and a third dot are refused too.
TEST(DottedPatternTest, Bad) {
  const std::string_view cases[] = {"",      "  ",  "24.12.1999.", "1.2.3.4", "24x",
                                    "24,12", ".12", "24.x",        "-1",      "x"};
  for (std::string_view text : cases) {
    uint16_t pos = 1;
    DatePattern pattern{1, 2, 3};
    EXPECT_FALSE(Parse_Dotted_Pattern(text, pos, pattern)) << text;
    EXPECT_EQ(pattern, (DatePattern{1, 2, 3})) << text;
    EXPECT_EQ(pos, 1) << text;
  }
}

}  // namespace
}  // namespace zelnor
