/*
 * Builds date texts from a clock reading and takes such texts apart again. Time_Text and Date_Text
 * use the reading as it is, while Date_Time_Text and Via_Time_Stamp go through Shifted_Now and so
 * depend on the shared TimeZoneOffset and TimeZoneName. The two parsers walk a string with a
 * position counted from 1, which is why they look at s[pos - 1], and they store into the record
 * once their checks have passed.
 */
#include "base/date_text.h"

#include "base/date_time.h"
#include "base/numbers.h"
#include "base/strings.h"
#include "base/tokeniser.h"
#include "platform/clock.h"

namespace zelnor {

const char* const MonthNames[13] = {"",    "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const DayNames[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

namespace {

PString Two(uint16_t value) { return Int_To_Str_Zero(value, 2); }

// The current local time moved by TimeZoneOffset: through Date_To_Unix, the
// offset added once more, and back through Unix_To_Date, which nets exactly
// one offset. The hundredths are not shifted; the weekday follows the day.
DateTimeRec Shifted_Now() {
  ClockReading now = Read_Clock();
  DateTimeRec dt;
  dt.hundredths = now.hundredths;
  dt.weekday = now.weekday;
  int32_t t = Date_To_Unix(now.second, now.minute, now.hour, now.day, now.month, now.year);
  // Added as unsigned because a signed overflow would be undefined. With an offset of 3600,
  // Date_To_Unix adds 3600, this line adds 3600 more and Unix_To_Date takes 3600 off.
  t = static_cast<int32_t>(static_cast<uint32_t>(t) + static_cast<uint32_t>(TimeZoneOffset));
  Unix_To_Date(t, dt.second, dt.minute, dt.hour, dt.day, dt.month, dt.year);
  // Adding 6 modulo 7 steps one day back: Sunday, 0, with a negative offset gives 6, Saturday.
  if (dt.day != now.day) dt.weekday = static_cast<uint16_t>((now.weekday + (TimeZoneOffset > 0 ? 1 : 6)) % 7);
  return dt;
}

const char* Month_Name(uint16_t month) { return month >= 1 && month <= 12 ? MonthNames[month] : ""; }
const char* Day_Name(uint16_t weekday) { return DayNames[weekday % 7]; }

// Index of `word` among `count` names (any case), or -1.
int Find_Name(const PString& word, const char* const* names, int first, int count) {
  // The result is the index in the array, so with `first` at 1 a month comes back as its number,
  // and the empty entry 0 is not compared.
  for (int i = first; i < first + count; ++i)
    if (Str_Equal_Nocase(word.view(), names[i])) return i;
  return -1;
}

// A number must come next; it is read as an unsigned word, so a negative
// number is far out of every field's range.
bool Read_Number(std::string_view s, uint16_t& pos, uint16_t& value) {
  if (!Number_Ahead(s, pos)) return false;
  value = Parse_Int(s, pos);
  return true;
}

}  // namespace

PString Time_Text() { return Time_Text(Read_Clock()); }

PString Time_Text(const ClockReading& now) {
  return Two(now.hour) + ":" + Two(now.minute) + ":" + Two(now.second);
}

PString Date_Text() {
  ClockReading now = Read_Clock();
  PString text = Day_Name(now.weekday);
  text += " ";
  text += Int_To_Str(now.day);
  text += " ";
  text += Month_Name(now.month);
  text += " ";
  text += Int_To_Str(now.year);
  return text;
}

PString Date_Time_Text() {
  DateTimeRec dt = Shifted_Now();
  PString text = Day_Name(dt.weekday);
  text += " ";
  text += Int_To_Str(dt.day);
  text += " ";
  text += Month_Name(dt.month);
  text += " ";
  text += Int_To_Str_Zero(dt.year, 4);
  text += " ";
  text += Two(dt.hour) + ":" + Two(dt.minute) + ":" + Two(dt.second) + "." + Two(dt.hundredths);
  if (!TimeZoneName.empty()) text += " " + TimeZoneName;
  return text;
}

PString Via_Time_Stamp() {
  DateTimeRec dt = Shifted_Now();
  PString text = Int_To_Str_Zero(dt.year, 4) + Two(dt.month) + Two(dt.day);
  text += "." + Two(dt.hour) + Two(dt.minute) + Two(dt.second) + "." + Two(dt.hundredths);
  if (!TimeZoneName.empty()) text += "." + TimeZoneName;
  return text;
}

bool Parse_Msg_Date(std::string_view s, uint16_t& pos, DateTimeRec& dt) {
  PString word;
  // Without a leading number a weekday name must stand here. It is checked for being a name, but
  // neither stored nor compared with the date.
  if (!Number_Ahead(s, pos)) {
    if (!Get_Word(s, pos, word, 3) || Find_Name(word, DayNames, 0, 7) < 0) return false;
  }
  uint16_t day, year, hour, minute, second = 0;
  if (!Read_Number(s, pos, day)) return false;
  // Steps over the one character behind the number, whatever it is.
  ++pos;
  if (day >= 32) return false;

  if (!Get_Word(s, pos, word, 3)) return false;
  int month = Find_Name(word, MonthNames, 1, 12);
  if (month < 0) return false;
  ++pos;

  // A four-digit year such as 1997 fails here, as the century rule below needs 0 to 99.
  if (!Read_Number(s, pos, year) || year >= 100) return false;
  ++pos;
  if (!Read_Number(s, pos, hour) || hour >= 24) return false;
  ++pos;
  if (!Read_Number(s, pos, minute)) return false;
  ++pos;
  if (Number_Ahead(s, pos)) second = Parse_Int(s, pos);
  if (minute >= 60 || second >= 60) return false;

  // 97 becomes 1997 and 80 becomes 1980; 79 gives 1979 first, which is below 1980 and moves on to
  // 2079.
  year = static_cast<uint16_t>(year + 1900);
  if (year < 1980) year = static_cast<uint16_t>(year + 100);
  dt.day = day;
  dt.month = static_cast<uint16_t>(month);
  dt.year = year;
  dt.hour = hour;
  dt.minute = minute;
  dt.second = second;
  return true;
}

bool Parse_Date_Expr(std::string_view s, uint16_t& pos, DateTimeRec& dt) {
  PString word;
  // Both words land in the same variable and are dropped; an "@" inside the address is passed over
  // with it.
  if (!Get_Word(s, pos, word, 255) || !Get_Word(s, pos, word, 255)) return false;
  if (!Skip_Blanks(s, pos)) return false;
  if (s[pos - 1] != '@') return false;
  ++pos;

  uint16_t start = pos;
  // If no "." follows the eight or six digits, pos runs past the end; the time loop then finds
  // nothing and its count of 0 is refused.
  while (pos <= s.size() && s[pos - 1] != '.') {
    if (!Is_Digit(static_cast<unsigned char>(s[pos - 1]))) return false;
    ++pos;
  }
  uint16_t count = static_cast<uint16_t>(pos - start);
  if (count != 8 && count != 6) return false;
  // `at` counts from 1 like pos. The loops have checked the characters before any call, so
  // subtracting '0' is enough.
  auto digits = [&](uint16_t at, int n) {
    uint16_t value = 0;
    for (int i = 0; i < n; ++i) value = static_cast<uint16_t>(value * 10 + (s[at - 1 + i] - '0'));
    return value;
  };
  uint16_t year;
  uint16_t at = start;
  if (count == 8) {
    year = digits(at, 4);
    at += 4;
  } else {
    year = digits(at, 2);
    year = static_cast<uint16_t>(year < 80 ? 2000 + year : 1900 + year);
    at += 2;
  }
  uint16_t month = digits(at, 2);
  uint16_t day = digits(at + 2, 2);
  ++pos;  // over the "."

  start = pos;
  while (pos <= s.size() && s[pos - 1] != '.' && s[pos - 1] != ' ') {
    if (!Is_Digit(static_cast<unsigned char>(s[pos - 1]))) return false;
    ++pos;
  }
  count = static_cast<uint16_t>(pos - start);
  if (count != 6 && count != 8) return false;  // eight carry the hundredths, not used

  dt.year = year;
  dt.month = month;
  dt.day = day;
  dt.hour = digits(start, 2);
  dt.minute = digits(start + 2, 2);
  dt.second = digits(start + 4, 2);
  return true;
}

}  // namespace zelnor
