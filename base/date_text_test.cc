/*
 * Fixes the clock and the zone settings, then compares texts and parse results with literals. At
 * builds a clock reading, Fix makes Read_Clock return it, and Fields builds the record a parser
 * should deliver. One test also writes Via stamps and reads them back, so writer and parser are
 * held to the same format. Clock source and zone settings are global, so the fixture resets them
 * after each test.
 */
#include "base/date_text.h"

#include <gtest/gtest.h>

#include "base/date_time.h"

namespace zelnor {
namespace {

// Takes year, month, day, weekday, hour, minute, second and hundredths in that order. The weekday
// is used as given and not worked out from the date, so a case must pass the right one, with 0 for
// Sunday.
ClockReading At(uint16_t y, uint16_t mo, uint16_t d, uint16_t wd, uint16_t h, uint16_t mi, uint16_t s,
                uint16_t cs) {
  ClockReading r;
  r.year = y, r.month = mo, r.day = d, r.weekday = wd;
  r.hour = h, r.minute = mi, r.second = s, r.hundredths = cs;
  return r;
}

class DateTextTest : public ::testing::Test {
 protected:
  void Fix(ClockReading r) {
    // The reading is captured by copy because the lambda is called after Fix has returned.
    Set_Clock_For_Test([r] { return r; });
  }
  void TearDown() override {
    Set_Clock_For_Test(nullptr);
    TimeZoneOffset = 0;
    TimeZoneName.clear();
  }
};

TEST_F(DateTextTest, LocalTexts) {
  Fix(At(1997, 1, 7, 2, 7, 5, 9, 37));
  EXPECT_EQ(Time_Text(), "07:05:09");
  EXPECT_EQ(Date_Text(), "Tue 7 Jan 1997");
  Fix(At(2024, 12, 25, 3, 23, 59, 0, 0));
  EXPECT_EQ(Date_Text(), "Wed 25 Dec 2024");
}

TEST_F(DateTextTest, ShiftedTexts) {
  struct Case {
    ClockReading now;
    int32_t offset;
    const char* name;
    const char* text;
    const char* stamp;
  } cases[] = {
      {At(1997, 1, 7, 2, 14, 5, 9, 37), 0, "UTC", "Tue 7 Jan 1997 14:05:09.37 UTC", "19970107.140509.37.UTC"},
      {At(1997, 1, 7, 2, 14, 5, 9, 3), 0, "", "Tue 7 Jan 1997 14:05:09.03", "19970107.140509.03"},
      // Monday 23:30 one hour west of UTC: Tuesday 00:30.
      {At(1997, 1, 6, 1, 23, 30, 0, 0), 3600, "UTC", "Tue 7 Jan 1997 00:30:00.00 UTC",
       "19970107.003000.00.UTC"},
      // Sunday 00:30 one hour east: Saturday 23:30, over a year end.
      {At(2023, 1, 1, 0, 0, 30, 0, 50), -3600, "UTC", "Sat 31 Dec 2022 23:30:00.50 UTC",
       "20221231.233000.50.UTC"},
      {At(1997, 1, 7, 2, 14, 5, 9, 0), 18000, "UTC", "Tue 7 Jan 1997 19:05:09.00 UTC",
       "19970107.190509.00.UTC"},
      {At(2048, 2, 29, 6, 22, 0, 0, 0), 7200, "UTC", "Sun 1 Mar 2048 00:00:00.00 UTC",
       "20480301.000000.00.UTC"},
      {At(2079, 12, 31, 0, 12, 0, 0, 0), 0, "GMT", "Sun 31 Dec 2079 12:00:00.00 GMT",
       "20791231.120000.00.GMT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Fix(c.now);
    // Set directly, without Timezone_Init, so the TZ of the machine running the test has no
    // influence.
    TimeZoneOffset = c.offset;
    TimeZoneName = c.name;
    EXPECT_EQ(Date_Time_Text(), c.text);
    EXPECT_EQ(Via_Time_Stamp(), c.stamp);
  }
}

// Fills the six fields that the parsers set; the others stay as in a new record.
DateTimeRec Fields(uint16_t y, uint16_t mo, uint16_t d, uint16_t h, uint16_t mi, uint16_t s) {
  DateTimeRec dt;
  dt.year = y, dt.month = mo, dt.day = d, dt.hour = h, dt.minute = mi, dt.second = s;
  return dt;
}

TEST_F(DateTextTest, ParseMsgDateAccepts) {
  struct Case {
    const char* text;
    DateTimeRec dt;
  } cases[] = {
      {"07 Jan 97  14:05:09", Fields(1997, 1, 7, 14, 5, 9)},
      {"Tue  7 Jan 97 14:05", Fields(1997, 1, 7, 14, 5, 0)},
      {"01 Feb 05  00:00:00", Fields(2005, 2, 1, 0, 0, 0)},
      {"wed 31 dec 79 23:59:59", Fields(2079, 12, 31, 23, 59, 59)},
      {"00 Jan 80  00:00:00", Fields(1980, 1, 0, 0, 0, 0)},  // day 0 passes
      {"15 AUG 99  1:2:3", Fields(1999, 8, 15, 1, 2, 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    DateTimeRec dt;
    // Marker values: the parser sets neither field, so both must come out unchanged in the
    // comparison below.
    dt.hundredths = 12, dt.weekday = 4;
    uint16_t pos = 1;
    ASSERT_TRUE(Parse_Msg_Date(c.text, pos, dt));
    DateTimeRec expected = c.dt;
    expected.hundredths = 12, expected.weekday = 4;
    EXPECT_EQ(dt, expected);
  }
  DateTimeRec dt;
  // Parsing starts at the "0" of "07", the third character. The date takes 19 characters, which
  // leaves pos at 22, on the blank before "rest".
  uint16_t pos = 3;
  std::string_view text = "X 07 Jan 97  14:05:09 rest";
  ASSERT_TRUE(Parse_Msg_Date(text, pos, dt));
  EXPECT_EQ(text.substr(pos - 1), " rest");
}

TEST_F(DateTextTest, ParseMsgDateRejects) {
  const char* cases[] = {
      "32 Jan 97  14:05:09",   // day
      "07 Jax 97  14:05:09",   // month name
      "07 Jan 1997 14:05:09",  // four-digit year
      "07 Jan 97  24:05:09",   // hour
      "07 Jan 97  14:60:09",   // minute
      "07 Jan 97  14:05:60",   // second
      "Xyz  7 Jan 97 14:05",   // not a weekday
      "Tuesday 7 Jan 97 14:05",
      "-1 Jan 97  14:05:09",  // negative day
      "07 Jan 97  14",        // no minute
      "07 Jan",
      "",
      "   ",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    DateTimeRec dt;
    uint16_t pos = 1;
    EXPECT_FALSE(Parse_Msg_Date(text, pos, dt));
  }
}

TEST_F(DateTextTest, ParseDateExprReadsBackViaStamps) {
  for (const char* name : {"UTC", ""}) {
    for (ClockReading now : {At(1997, 1, 7, 2, 14, 5, 9, 37), At(2005, 12, 31, 6, 23, 59, 58, 99)}) {
      Fix(now);
      TimeZoneName = name;
      // The address holds an "@" of its own, so this also shows that the stamp is looked for
      // behind the second word. The escape \x01 ends at the V, which is no hex digit.
      PString line = PString("\x01Via 2:280/1@fidonet @") + Via_Time_Stamp() + " Zelnor 2.0";
      SCOPED_TRACE(line.str());
      DateTimeRec dt;
      uint16_t pos = 1;
      ASSERT_TRUE(Parse_Date_Expr(line.view(), pos, dt));
      // The stamp carries hundredths, 37 in the first case, but the parser drops them, so the
      // expected record has none set.
      EXPECT_EQ(dt, Fields(now.year, now.month, now.day, now.hour, now.minute, now.second));
    }
  }
  struct Case {
    const char* text;
    DateTimeRec dt;
  } cases[] = {
      {"\x01Via 1:2/3 @970107.140509", Fields(1997, 1, 7, 14, 5, 9)},
      {"\x01Via 1:2/3   @050107.14050999", Fields(2005, 1, 7, 14, 5, 9)},
      {"\x01Via 1:2/3 @79991399.999999 x", Fields(7999, 13, 99, 99, 99, 99)},  // as they stand
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    DateTimeRec dt;
    uint16_t pos = 1;
    ASSERT_TRUE(Parse_Date_Expr(c.text, pos, dt));
    EXPECT_EQ(dt, c.dt);
  }
}

// A stamp that ends early, down to the empty string, must be refused without a read past the end
// of the text.
TEST_F(DateTextTest, ParseDateExprRejects) {
  const char* cases[] = {
      "\x01Via 1:2/3 19970107.140509",    // no "@"
      "\x01Via 1:2/3 x@19970107.140509",  // third word not starting with "@"
      "\x01Via 1:2/3 @1997O107.140509",   // a letter among the digits
      "\x01Via 1:2/3 @1997010.140509",    // seven digits
      "\x01Via 1:2/3 @19970107.14050",    // five
      "\x01Via 1:2/3 @19970107.1405a9",
      "\x01Via 1:2/3 @19970107",  // no time
      "\x01Via 1:2/3 @",
      "\x01Via 1:2/3",
      "\x01Via",
      "",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    DateTimeRec dt;
    uint16_t pos = 1;
    EXPECT_FALSE(Parse_Date_Expr(text, pos, dt));
  }
}

}  // namespace
}  // namespace zelnor
