/*
 * Checks the packed stamps, the seconds count, day numbers, the TZ reading and the clock reading
 * against worked values and a separate calendar formula. The conversions depend on the global
 * TimeZoneOffset, and Timezone_Init overwrites both zone globals, so the fixture clears them
 * before and after each test. The clock override lies outside the fixture, and the test that sets
 * it takes it back itself.
 */
#include "base/date_time.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace zelnor {
namespace {

// Days from 1970-01-01 to the given civil date (proleptic Gregorian), used
// as an independent reference for the conversions.
int64_t Reference_Days(int64_t y, unsigned m, unsigned d) {
  // January and February count as months 10 and 11 of the year before, which puts the leap day at
  // the year's end. 1980-01-01 becomes year 1979 with era 4, yoe 379, doy 306 and doe 138732, so
  // the result is 584388 + 138732 - 719468 = 3652.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

uint32_t Reference_Unix(int y, int mo, int d, int h, int mi, int s) {
  // Reference_Days returns 64 bits, so the sum is exact and only the final cast reduces it modulo
  // 2^32.
  return static_cast<uint32_t>(Reference_Days(y, mo, d) * 86400 + h * 3600 + mi * 60 + s);
}

class DateTimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TimeZoneOffset = 0;
    TimeZoneName.clear();
  }
  void TearDown() override {
    TimeZoneOffset = 0;
    TimeZoneName.clear();
    unsetenv("TZ");
  }
};

// Hundredths, zone and weekday keep their defaults, which the equality checks below expect to be
// 0.
DateTimeRec Make(uint16_t y, uint16_t mo, uint16_t d, uint16_t h = 0, uint16_t mi = 0, uint16_t s = 0) {
  DateTimeRec dt;
  dt.year = y;
  dt.month = mo;
  dt.day = d;
  dt.hour = h;
  dt.minute = mi;
  dt.second = s;
  return dt;
}

TEST_F(DateTimeTest, PackBothOrdersAndUnpack) {
  DateTimeRec start = Make(1980, 1, 1);
  // Year 1980 packs as 0, month 1 as 1 << 5 and day 1 as 1, which makes the date word 33.
  EXPECT_EQ(DateTime_Pack(start), 33u << 16);
  EXPECT_EQ(DateTime_Pack_Swapped(start), 33u);

  DateTimeRec dt = Make(1997, 1, 7, 14, 5, 13);
  dt.hundredths = 37;
  dt.zone = 5;
  dt.weekday = 2;
  uint32_t packed = 0;
  DateTime_Pack(dt, packed);
  uint32_t date_word = (17u << 9) | (1u << 5) | 7u;
  // Seconds are stored in units of two, so 13 becomes 6 and unpacks as 12.
  uint32_t time_word = (14u << 11) | (5u << 5) | 6u;
  EXPECT_EQ(packed, (date_word << 16) | time_word);
  EXPECT_EQ(DateTime_Pack_Swapped(dt), (time_word << 16) | date_word);

  DateTimeRec back;
  // Nonzero values beforehand show that DateTime_Unpack really clears these three fields.
  back.hundredths = back.zone = back.weekday = 9;
  DateTime_Unpack(packed, back);
  EXPECT_EQ(back, Make(1997, 1, 7, 14, 5, 12));  // odd second loses its last bit, extras zeroed

  // A field out of range spills into its neighbour: minute 64 is one hour.
  EXPECT_EQ(DateTime_Pack(Make(1980, 1, 1, 0, 64, 0)) & 0xFFFF, 1u << 11);
  // Year 2107 is the last that fits; 2108 wraps the date word.
  EXPECT_EQ(DateTime_Pack(Make(2108, 1, 1)) >> 16, 33u);
}

TEST_F(DateTimeTest, UnpackReadsFourBitMonths) {
  DateTimeRec dt;
  DateTime_Unpack((static_cast<uint32_t>((20u << 9) | (15u << 5) | 31u) << 16) | 0xFFFFu, dt);
  EXPECT_EQ(dt.month, 15);
  EXPECT_EQ(dt.day, 31);
  EXPECT_EQ(dt.year, 2000);
  EXPECT_EQ(dt.hour, 31);
  EXPECT_EQ(dt.minute, 63);
  EXPECT_EQ(dt.second, 62);
}

TEST_F(DateTimeTest, DateToUnixMatchesUtcAcrossTheRange) {
  struct Case {
    int y, mo, d, h, mi, s;
  } cases[] = {
      {1980, 1, 1, 0, 0, 0},      {1980, 2, 29, 12, 0, 0},    {1980, 3, 1, 0, 0, 0},
      {1980, 12, 31, 23, 59, 59}, {1981, 1, 1, 0, 0, 0},      {1984, 2, 29, 23, 59, 59},
      {1997, 1, 7, 14, 5, 9},     {1999, 12, 31, 23, 59, 59}, {2000, 2, 29, 6, 7, 8},
      {2000, 3, 1, 0, 0, 0},      {2024, 7, 15, 10, 20, 30},  {2038, 1, 19, 3, 14, 7},
      {2038, 1, 19, 3, 14, 8},    {2048, 1, 19, 3, 14, 7},    {2048, 1, 19, 3, 14, 8},
      {2060, 6, 30, 12, 0, 0},    {2076, 2, 29, 0, 0, 0},     {2079, 12, 31, 23, 59, 59},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.y << "-" << c.mo << "-" << c.d);
    // Compared as unsigned, because from 2038-01-19 03:14:08 the count reaches 2^31 and the
    // int32_t result turns negative.
    uint32_t expected = Reference_Unix(c.y, c.mo, c.d, c.h, c.mi, c.s);
    EXPECT_EQ(static_cast<uint32_t>(Date_To_Unix(c.s, c.mi, c.h, c.d, c.mo, c.y)), expected);
    TimeZoneOffset = 3600;
    // The offset is added to local time, so a positive one means a zone behind UTC.
    EXPECT_EQ(static_cast<uint32_t>(Date_To_Unix(c.s, c.mi, c.h, c.d, c.mo, c.y)), expected + 3600u);
    TimeZoneOffset = 0;
  }
  // 3652 days * 86400 seconds.
  EXPECT_EQ(Date_To_Unix(0, 0, 0, 1, 1, 1980), 315532800);
  // 2080 folds onto 1980.
  EXPECT_EQ(Date_To_Unix(0, 0, 0, 1, 1, 2080), 315532800);
}

TEST_F(DateTimeTest, RoundTripEveryDayFrom1980To2079) {
  for (int32_t offset : {0, 18000, -3600}) {
    TimeZoneOffset = offset;
    for (int y = 1980; y <= 2079; ++y) {
      for (int mo = 1; mo <= 12; ++mo) {
        // Divisibility by 4 is enough here, since 2000 is a leap year and the range holds no other
        // century year.
        int len = MonthLengths[mo] + (mo == 2 && y % 4 == 0 ? 1 : 0);
        for (int d = 1; d <= len; ++d) {
          // So late in the day, an offset of 18000 carries the count into the next day, so the
          // date returns correctly only if the offset is removed before the days are split off.
          int32_t t = Date_To_Unix(59, 58, 23, d, mo, y);
          uint16_t s, mi, h, dd, mm, yy;
          Unix_To_Date(t, s, mi, h, dd, mm, yy);
          // ASSERT stops at the first bad day instead of reporting up to 36525 days for each
          // offset.
          ASSERT_TRUE(yy == y && mm == mo && dd == d && h == 23 && mi == 58 && s == 59)
              << y << "-" << mo << "-" << d << " offset " << offset << " gave " << yy << "-" << mm << "-"
              << dd << " " << h << ":" << mi << ":" << s;
        }
      }
    }
  }
}

TEST_F(DateTimeTest, UnixToDateAroundLeapDay) {
  uint16_t s, mi, h, d, mo, y;
  int32_t t = Date_To_Unix(0, 0, 12, 29, 2, 1984);
  Unix_To_Date(t, s, mi, h, d, mo, y);
  EXPECT_EQ(mo, 2);
  EXPECT_EQ(d, 29);
  Unix_To_Date(t + 86400, s, mi, h, d, mo, y);
  EXPECT_EQ(mo, 3);
  EXPECT_EQ(d, 1);
  EXPECT_EQ(h, 12);
}

TEST_F(DateTimeTest, MonthsOutOfRangeStayInsideTheTables) {
  // Months from a Via stamp, a 4-bit header field or a '*' pattern (0xFF).
  for (uint16_t month : {0, 13, 14, 15, 0xFF, 0xFFFF}) {
    SCOPED_TRACE(month);
    // Month 0 is below the range and counts as January; the other values are above it and count as
    // December.
    uint16_t clamped = month == 0 ? 1 : 12;
    EXPECT_EQ(Date_To_Unix(0, 0, 0, 1, month, 1997), Date_To_Unix(0, 0, 0, 1, clamped, 1997));
    EXPECT_EQ(Days_Since_1980(Make(1997, month, 1)), Days_Since_1980(Make(1997, clamped, 1)));
  }
}

TEST_F(DateTimeTest, DaysSince1980) {
  EXPECT_EQ(Days_Since_1980(Make(1980, 1, 1)), 0);
  // January's 31 days plus 29 in the leap February.
  EXPECT_EQ(Days_Since_1980(Make(1980, 3, 1)), 60);
  EXPECT_EQ(Days_Since_1980(Make(1981, 1, 1)), 366);
  EXPECT_EQ(Days_Since_1980(Make(1996, 3, 1)) - Days_Since_1980(Make(1996, 2, 29)), 1);
  for (int y : {1980, 1985, 1999, 2000, 2038, 2079}) {
    for (int mo : {1, 2, 3, 12}) {
      EXPECT_EQ(Days_Since_1980(Make(y, mo, 15)), Reference_Days(y, mo, 15) - Reference_Days(1980, 1, 1))
          << y << "-" << mo;
    }
  }
  // Only the date fields count.
  EXPECT_EQ(Days_Since_1980(Make(1997, 1, 7, 23, 59, 59)), Days_Since_1980(Make(1997, 1, 7)));
}

TEST_F(DateTimeTest, TimezoneFromTz) {
  // The sign is taken as written, so EST5EDT gives 5 * 3600 = 18000 and CET-1CEST gives -3600.
  // Minutes are dropped: X12:30 gives 12 * 3600 = 43200.
  struct Case {
    const char* tz;  // nullptr: unset
    int32_t offset;
    const char* name;
  } cases[] = {
      {nullptr, 0, ""},
      {"", 0, ""},
      {"EST5EDT", 18000, "UTC"},
      {"EST5", 18000, "UTC"},
      {"CET-1CEST", -3600, "UTC"},
      {"GMT", 0, "GMT"},
      {"XYZ+5", 18000, "UTC"},
      {"Europe/Berlin", 0, "Eur"},
      {"ABCD", 0, "ABC"},
      {"+2", 7200, "UTC"},
      {"X+-5", 0, "UTC"},
      {"X5-", 0, "UTC"},
      {"X-", 0, "UTC"},
      {"X12:30", 43200, "UTC"},
      {"X99999999999", 0, "UTC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tz ? c.tz : "(unset)");
    if (c.tz)
      setenv("TZ", c.tz, 1);
    else
      unsetenv("TZ");
    // Stale values show that Timezone_Init sets both globals even when TZ is unset or empty.
    TimeZoneOffset = 777;
    TimeZoneName = "old";
    Timezone_Init();
    EXPECT_EQ(TimeZoneOffset, c.offset);
    EXPECT_EQ(TimeZoneName, c.name);
  }
}

TEST_F(DateTimeTest, NowKeepsHundredthsZoneAndWeekday) {
  // The clock's hundredths and weekday differ from those preset in dt, so copying either would
  // fail the comparison.
  Set_Clock_For_Test([] {
    ClockReading r;
    r.year = 1997, r.month = 1, r.day = 7, r.hour = 14, r.minute = 5, r.second = 9;
    r.hundredths = 37, r.weekday = 2;
    return r;
  });
  DateTimeRec dt;
  dt.hundredths = 1, dt.zone = 2, dt.weekday = 3;
  DateTime_Now(dt);
  // Without this, later tests in the same process would still read the fixed time.
  Set_Clock_For_Test(nullptr);
  DateTimeRec expected = Make(1997, 1, 7, 14, 5, 9);
  expected.hundredths = 1, expected.zone = 2, expected.weekday = 3;
  EXPECT_EQ(dt, expected);
}

}  // namespace
}  // namespace zelnor
