/*
 * Converts between calendar fields, seconds since 1970, packed 32-bit stamps and day counts, and
 * supplies the clock reading that the conversions of the current time start from. Leap years are
 * taken as every fourth year, which holds from 1980 to 2079 because 2000 was one. Timezone_Init
 * sets the shared TimeZoneOffset from TZ; Date_To_Unix adds it and Unix_To_Date subtracts it, so a
 * round trip returns the same local time as long as the offset stays the same in between.
 */
#include "base/date_time.h"

#include <string>
#include <utility>

#include "platform/environment.h"

namespace zelnor {

const uint16_t MonthLengths[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
// Days of a common year before the month; entry 0 is filler so that months index directly. March
// is 31 + 28 = 59.
const uint16_t DaysBeforeMonth[13] = {0, 0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

namespace {

constexpr uint32_t kSeconds1970To1980 = 315532800;
constexpr uint32_t kSecondsPerCycle = 126230400;  // 1461 days
constexpr uint32_t kSecondsPerYear = 31536000;    // 365 days
constexpr uint32_t kSecondsPerDay = 86400;
constexpr uint64_t kHoursPerCycle = 35064;
constexpr uint64_t kHoursPerLeapYear = 8784;
constexpr uint64_t kHoursPerYear = 8760;

std::function<ClockReading()>& ClockSource() {
  // Created on first use, so a call during static initialisation finds it ready.
  static std::function<ClockReading()> source;
  return source;
}

// Months come from outside (Via stamps, 4-bit header fields, date patterns
// with '*'), so they are brought into the tables' range before any lookup.
uint16_t Clamp_Month(uint16_t month) {
  if (month < 1) return 1;
  if (month > 12) return 12;
  return month;
}

}  // namespace

ClockReading Read_Clock() {
  auto& source = ClockSource();
  return source ? source() : Clock_Now();
}

void Set_Clock_For_Test(std::function<ClockReading()> source) { ClockSource() = std::move(source); }

void DateTime_Now(DateTimeRec& dt) {
  ClockReading now = Read_Clock();
  dt.hour = now.hour;
  dt.minute = now.minute;
  dt.second = now.second;
  dt.day = now.day;
  dt.month = now.month;
  dt.year = now.year;
}

uint32_t DateTime_Pack(const DateTimeRec& dt) {
  // Seconds are halved to fit five bits, so 14:05:09 packs as 28672 + 160 + 4 = 28836 and unpacks
  // as 14:05:08.
  uint16_t time_word = static_cast<uint16_t>(dt.hour * 2048u + dt.minute * 32u + dt.second / 2u);
  // 7 Jan 1997 gives 17 * 512 + 32 + 7 = 8743. The year has seven bits, enough for 1980 to 2107.
  uint16_t date_word = static_cast<uint16_t>((dt.year - 1980u) * 512u + dt.month * 32u + dt.day);
  return (static_cast<uint32_t>(date_word) << 16) | time_word;
}

uint32_t DateTime_Pack_Swapped(const DateTimeRec& dt) {
  uint32_t packed = DateTime_Pack(dt);
  return (packed << 16) | (packed >> 16);
}

void DateTime_Unpack(uint32_t packed, DateTimeRec& dt) {
  uint16_t time_word = static_cast<uint16_t>(packed & 0xFFFF);
  uint16_t date_word = static_cast<uint16_t>(packed >> 16);
  dt.hour = time_word >> 11;
  dt.minute = (time_word >> 5) & 63;
  dt.second = static_cast<uint16_t>((time_word & 31) * 2);
  dt.day = date_word & 31;
  dt.month = (date_word >> 5) & 15;
  dt.year = static_cast<uint16_t>((date_word >> 9) + 1980);
  dt.hundredths = 0;
  dt.zone = 0;
  dt.weekday = 0;
}

int32_t Date_To_Unix(uint16_t second, uint16_t minute, uint16_t hour, uint16_t day, uint16_t month,
                     uint16_t year) {
  // Folds the year into 0 to 99 counted from 1980: 1997 gives 1917 % 100 = 17, and 2079 gives 99.
  uint32_t y = static_cast<uint16_t>(year - 80u) % 100u;
  uint32_t t = kSeconds1970To1980 + static_cast<uint32_t>(TimeZoneOffset) + (y / 4) * kSecondsPerCycle +
               (y % 4) * kSecondsPerYear;
  if (y % 4 != 0) t += kSecondsPerDay;  // the cycle's leap day lies behind
  uint16_t m = Clamp_Month(month);
  uint32_t d = DaysBeforeMonth[m] + day - 1u;
  if (m > 2 && year % 4 == 0) d += 1;
  t += (d * 24u + hour) * 3600u + minute * 60u + second;
  // Times past January 2038 come out negative as a signed number; Unix_To_Date reads them as
  // unsigned again.
  return static_cast<int32_t>(t);
}

void Unix_To_Date(int32_t t, uint16_t& second, uint16_t& minute, uint16_t& hour, uint16_t& day,
                  uint16_t& month, uint16_t& year) {
  // Counted from 1980 as unsigned, so the whole range up to 2079 (beyond the
  // signed 2^31 seconds of January 2048) comes out right.
  uint64_t s = static_cast<uint32_t>(static_cast<uint32_t>(t) - kSeconds1970To1980 -
                                     static_cast<uint32_t>(TimeZoneOffset));
  second = static_cast<uint16_t>(s % 60);
  s /= 60;
  minute = static_cast<uint16_t>(s % 60);
  s /= 60;
  uint64_t y = 1980 + 4 * (s / kHoursPerCycle);
  s %= kHoursPerCycle;
  // The first year of a cycle is the leap year; the other three are counted after its hours are
  // taken off.
  if (s >= kHoursPerLeapYear) {
    s -= kHoursPerLeapYear;
    y += 1 + s / kHoursPerYear;
    s %= kHoursPerYear;
  }
  year = static_cast<uint16_t>(y);
  hour = static_cast<uint16_t>(s % 24);
  uint32_t n = static_cast<uint32_t>(s / 24 + 1);
  if (year % 4 == 0) {
    if (n == 60) {
      month = 2;
      day = 29;
      return;
    }
    // Behind 29 February the day number drops by one to fit the common-year table: day 61 becomes
    // 60, which is 1 March.
    if (n > 60) n -= 1;
  }
  uint16_t m = 1;
  while (m < 12 && n > MonthLengths[m]) {
    n -= MonthLengths[m];
    ++m;
  }
  month = m;
  day = static_cast<uint16_t>(n);
}

int32_t Days_Since_1980(const DateTimeRec& dt) {
  int32_t years = static_cast<int32_t>(dt.year) - 1980;
  uint16_t m = Clamp_Month(dt.month);
  // (years + 3) / 4 counts the leap days of earlier years: 0 for 1980, 1 for 1981, 5 for 1997.
  int32_t days = years * 365 + (years + 3) / 4 + DaysBeforeMonth[m];
  if (m > 2 && dt.year % 4 == 0) days += 1;
  return days + static_cast<int32_t>(dt.day) - 1;
}

void Timezone_Init() {
  std::string tz = Env_Get("TZ").value_or("");
  std::size_t i = 0;
  auto starts_offset = [](char c) { return c == '+' || c == '-' || (c >= '0' && c <= '9'); };
  while (i < tz.size() && !starts_offset(tz[i])) ++i;
  // "EST5EDT" gives the name "EST" and the offset "5"; what follows the offset is not read.
  std::string name = tz.substr(0, i < 3 ? i : 3);
  std::size_t start = i;
  while (i < tz.size() && starts_offset(tz[i])) ++i;
  std::string offset = tz.substr(start, i - start);

  if (offset.empty()) {
    TimeZoneOffset = 0;
    TimeZoneName = name;
    return;
  }
  // A whole number of hours with an optional sign; anything else counts 0.
  std::size_t p = 0;
  bool negative = false;
  if (offset[0] == '+' || offset[0] == '-') {
    negative = offset[0] == '-';
    p = 1;
  }
  int64_t hours = 0;
  bool valid = p < offset.size();
  for (; valid && p < offset.size(); ++p) {
    // Testing the limit before multiplying keeps `hours` small however many digits follow.
    if (offset[p] < '0' || offset[p] > '9' || hours > 596523) {
      valid = false;
      break;
    }
    hours = hours * 10 + (offset[p] - '0');
  }
  if (!valid || hours > 596523) hours = 0;  // beyond what 32-bit seconds hold
  // Positive values lie west of UTC, so "EST5" gives 18000, the seconds to add to local time to
  // reach UTC.
  TimeZoneOffset = static_cast<int32_t>((negative ? -hours : hours) * 3600);
  TimeZoneName = "UTC";
}

}  // namespace zelnor
