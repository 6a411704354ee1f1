/*
 * Checks the mask matcher and the name comparisons on literal strings alone, so no folder or file
 * is needed. A table of mask, name and expected result drives the matcher, and a second test calls
 * the ordering and equality functions directly.
 */
#include "platform/file_name_match.h"

#include <gtest/gtest.h>

namespace zelnor {
namespace {

TEST(NameMask, Matches) {
  struct Case {
    const char* mask;
    const char* name;
    bool match;
  } cases[] = {
      {"*.*", "FILE.TXT", true},
      {"*.*", "NOEXT", true},
      {"*.*", ".hidden", true},
      {"*", "a.b.c", true},
      {"*.MSG", "12.msg", true},
      {"*.MSG", "12.msgx", false},
      {"*.MSG", "12", false},
      {"???.MSG", "5.MSG", true},
      {"???.MSG", "123.MSG", true},
      {"???.MSG", "1234.MSG", false},
      {"1???.MSG", "1.MSG", true},
      {"1???.MSG", "1023.MSG", true},
      {"1???.MSG", "2023.MSG", false},
      {"FILE.TX?", "FILE.TX", true},
      {"FILE.TX?", "file.tx9", true},
      {"FILE.TX?", "FILE.TX10", false},
      {"?", "", true},
      {"A?C", "ABC", true},
      {"A?C", "AC", false},
      {"LASTREAD.", "LASTREAD", true},
      {"LASTREAD.", "LASTREAD.BBS", false},
      {"NAME.*", "NAME", true},
      {"NAME.*", "NAME.X", true},
      {"*.PKT", "0000ABCD.PKT", true},
      {"*.?UT", "00010002.hut", true},
      {"*.?UT", "00010002.ut", false},
      {"abc", "ABC", true},
      {"ABC", "ABD", false},
      // Case folding is a-z only: other bytes compare exactly.
      {"\xe4", "\xc4", false},
      {"*A*B*", "xxAyyBzz", true},
      {"*A*B*", "xxByyAzz", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Name_Mask_Match(c.mask, c.name), c.match) << c.mask << " ~ " << c.name;
}

TEST(NameMask, OrderIsCaseInsensitiveAndTotal) {
  EXPECT_TRUE(Name_Order_Less("a.msg", "B.MSG"));
  EXPECT_TRUE(Name_Order_Less("FOO", "foo"));  // ties by bytes
  EXPECT_FALSE(Name_Order_Less("foo", "FOO"));
  // The folded bytes tie over the shared length of two, so the shorter name comes first.
  EXPECT_TRUE(Name_Order_Less("AB", "abc"));
  EXPECT_TRUE(Names_Equal_Nocase("Zelnor.CFG", "zelnor.cfg"));
  EXPECT_FALSE(Names_Equal_Nocase("a", "ab"));
}

}  // namespace
}  // namespace zelnor
