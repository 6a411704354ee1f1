/*
 * Checks the support helpers by comparing their results with literal values, and the two
 * wall-clock functions also against each other. Each test builds its own data, so the order in
 * which they run does not matter.
 */
#include "msgbase/msgbase_support.h"

#include <gtest/gtest.h>

#include <string>

namespace zelnor {
namespace {

TEST(MsgbaseSupport, FormatDate) {
  DateTimeRec dt;
  // Single-digit fields show which values are padded with a zero and which with a blank.
  dt.day = 5;
  dt.month = 3;
  dt.year = 2003;
  dt.hour = 7;
  dt.minute = 4;
  dt.second = 9;
  struct Case {
    const char* pattern;
    const char* want;
  };
  const Case cases[] = {
      {"MM-DD-YY", "03-05-03"},
      {"HH:II", " 7:04"},
      {"DD NNN YYYY", "05 Mar 2003"},
      {"yy/mm", "03/03"},
      {"HH:II:SS", " 7:04:09"},
      {"DD DD", "05 DD"},  // first occurrence only
      {"x", "x"},
  };
  // The pattern is added to the message so that a failing table row can be told apart.
  for (const Case& c : cases) EXPECT_EQ(Msgbase_Format_Date(c.pattern, dt), c.want) << c.pattern;
  dt.month = 0;
  EXPECT_EQ(Msgbase_Format_Date("NNN", dt), "???");
}

TEST(MsgbaseSupport, Addresses) {
  NetAddress a;
  EXPECT_TRUE(Msgbase_Text_To_Address(" 2:240/1234.5@fidonet ", NetAddress{}, a));
  EXPECT_EQ(a, (NetAddress{2, 240, 1234, 5}));
  // A bare number is the node; zone and net come from the fallback.
  EXPECT_TRUE(Msgbase_Text_To_Address("1234", NetAddress{2, 240, 0, 0}, a));
  EXPECT_EQ(a, (NetAddress{2, 240, 1234, 0}));
  EXPECT_TRUE(Msgbase_Text_To_Address("2:240/5.x", NetAddress{}, a));
  EXPECT_EQ(a, (NetAddress{2, 240, 5, 0}));
  EXPECT_FALSE(Msgbase_Text_To_Address("2:240/abc", NetAddress{}, a));
  // 70000 passes the five-digit limit and fails on the 65535 limit.
  EXPECT_FALSE(Msgbase_Text_To_Address("2:70000/1", NetAddress{}, a));
  // Filled with nines so that a zone of 3 afterwards can only come from the failed call.
  a = NetAddress{9, 9, 9, 9};
  EXPECT_FALSE(Msgbase_Text_To_Address("3:x/1", NetAddress{}, a));
  EXPECT_EQ(a.zone, 3);  // the parts read before the fault stay

  EXPECT_EQ(Msgbase_Address_Text(NetAddress{}), "0:0/0");
  EXPECT_EQ(Msgbase_Address_Text(NetAddress{2, 240, 5, 7}), "2:240/5.7");
  EXPECT_EQ(Msgbase_Address_Text(NetAddress{65535, 65535, 65535, 0}), "65535:65535/65535");
}

TEST(MsgbaseSupport, Texts) {
  EXPECT_EQ(Msgbase_Pad_Left("7", '0', 3), "007");
  EXPECT_EQ(Msgbase_Pad_Left("12345", '0', 3), "123");
  EXPECT_EQ(Msgbase_Str_To_Long(" 42 "), 42);
  EXPECT_EQ(Msgbase_Str_To_Long("4x"), 0);
  // Eleven digits are refused by length, before any value is computed.
  EXPECT_EQ(Msgbase_Str_To_Long("99999999999"), 0);
  EXPECT_EQ(Msgbase_Trim_Char("::a::", ':'), "a");
  EXPECT_EQ(Msgbase_Last_Pos("a/b/c", '/'), 4);
  EXPECT_EQ(Msgbase_Last_Pos("abc", '/'), 0);
  EXPECT_EQ(Msgbase_With_Backslash("dir"), "dir/");
  // A backslash already counts as a separator, so no slash follows it.
  EXPECT_EQ(Msgbase_With_Backslash("dir\\"), "dir\\");
  EXPECT_EQ(Msgbase_With_Backslash(""), "");
  EXPECT_EQ(Msgbase_Month_Abbrev(12), "Dec");
  EXPECT_EQ(Msgbase_Month_Abbrev(13), "???");
}

TEST(MsgbaseSupport, WallClockSeconds) {
  EXPECT_EQ(Msgbase_Wall_To_Seconds(0, 0, 0, 1, 1, 1970), 0u);
  // 13589 days * 86400 + 10 * 3600 + 23 * 60 = 1174126980.
  EXPECT_EQ(Msgbase_Wall_To_Seconds(0, 23, 10, 17, 3, 2007), 1174126980u);
  // The round trip covers the epoch, a leap day, an ordinary day and the last second of 2099,
  // which lies beyond the signed 32-bit range.
  for (uint32_t t : {0u, 951782400u, 1174126980u, 4102444799u}) {
    DateTimeRec dt;
    Msgbase_Seconds_To_Wall(t, dt);
    EXPECT_EQ(Msgbase_Wall_To_Seconds(dt.second, dt.minute, dt.hour, dt.day, dt.month, dt.year), t);
  }
  DateTimeRec leap;
  Msgbase_Seconds_To_Wall(951782400u, leap);  // 29 Feb 2000
  EXPECT_EQ(leap.day, 29);
  EXPECT_EQ(leap.month, 2);
  EXPECT_EQ(leap.year, 2000);
}

}  // namespace
}  // namespace zelnor
