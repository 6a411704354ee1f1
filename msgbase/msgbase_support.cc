/*
 * Converts short texts, dates and network addresses for the message-base formats. The functions
 * keep no state between calls and hand results back as new strings, plain values or through a
 * reference argument. Wall-clock times become seconds by way of a day count from 1970, and a
 * matching inverse splits seconds into calendar fields. The address reader builds on the case and
 * trimming helpers and on a strict 16-bit number parser. Text that is no number gives 0 or false,
 * depending on the function.
 */
#include "msgbase/msgbase_support.h"

#include <string>

#include "base/date_time.h"

namespace zelnor {

namespace {

bool Is_Sep(char c) { return c == '/' || c == '\\'; }

// Keeps the last two decimal digits with a leading zero: 7 gives "07", 123 gives "23".
PString Two_Digits(uint32_t v) {
  PString s;
  s += static_cast<char>('0' + (v / 10) % 10);
  s += static_cast<char>('0' + v % 10);
  return s;
}

// Days from 1 January 1970 to the civil date (proleptic Gregorian).
int64_t Days_From_Civil(int64_t y, unsigned m, unsigned d) {
  // January and February count as the end of the year before, which puts the leap day last in the
  // shifted year.
  y -= m <= 2 ? 1 : 0;
  // Division truncates toward zero, so a negative year is moved down by 399 first to get the
  // floor.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Months run from March as 0 to February as 11. For 1 March the month term is (153 * 0 + 2) / 5
  // = 0, so the day of the year is 0.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era of 400 years has 146097 days; 719468 is the distance from 1 March of year 0 to 1
  // January 1970.
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

}  // namespace

// --- Texts ---

char Msgbase_Lower_Char(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// Changes ASCII letters only and keeps the length, so a position found in the result also fits the
// original text; Msgbase_Format_Date relies on that.
PString Msgbase_Upper(std::string_view text) {
  PString out(text);
  for (std::size_t i = 0; i < out.size(); ++i)
    if (out[i] >= 'a' && out[i] <= 'z') out[i] = static_cast<char>(out[i] - 32);
  return out;
}

PString Msgbase_Lower(std::string_view text) {
  PString out(text);
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = Msgbase_Lower_Char(out[i]);
  return out;
}

void Msgbase_Add_Backslash(PString& path) {
  if (!path.empty() && !Is_Sep(path[path.size() - 1])) path += '/';
}

PString Msgbase_With_Backslash(std::string_view path) {
  PString out(path);
  Msgbase_Add_Backslash(out);
  return out;
}

PString Msgbase_Trim_Left_Char(std::string_view text, char c) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == c) ++i;
  return PString(text.substr(i));
}

PString Msgbase_Trim_Right_Char(std::string_view text, char c) {
  std::size_t n = text.size();
  while (n > 0 && text[n - 1] == c) --n;
  return PString(text.substr(0, n));
}

PString Msgbase_Trim_Char(std::string_view text, char c) {
  // The inner result is a temporary that lives until the end of this statement, long enough for
  // the outer call to copy from its view.
  return Msgbase_Trim_Right_Char(Msgbase_Trim_Left_Char(text, c).view(), c);
}

PString Msgbase_Pad_Left(std::string_view text, char fill, uint8_t width) {
  if (text.size() >= width) return PString(text.substr(0, width));
  PString out;
  for (std::size_t i = text.size(); i < width; ++i) out += fill;
  out += text;
  return out;
}

PString Msgbase_Long_To_Str(int32_t value) { return PString(std::to_string(value)); }

int32_t Msgbase_Str_To_Long(std::string_view text) {
  // The trimmed copy must outlive s, which is a view into it.
  PString t = Msgbase_Trim_Char(text, ' ');
  std::string_view s = t.view();
  bool negative = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  // Ten digits at most keep v far inside 64 bits. Leading zeros count too, so an eleven-digit
  // "00000000001" gives 0.
  if (s.empty() || s.size() > 10) return 0;
  int64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return 0;
    v = v * 10 + (c - '0');
  }
  if (negative) v = -v;
  // Tested after the sign is applied: "-2147483648" is accepted, "2147483648" gives 0.
  if (v > INT32_MAX || v < INT32_MIN) return 0;
  return static_cast<int32_t>(v);
}

uint16_t Msgbase_Last_Pos(std::string_view text, char c) {
  std::size_t p = text.rfind(c);
  return p == std::string_view::npos ? 0 : static_cast<uint16_t>(p + 1);
}

// --- Dates ---

uint32_t Msgbase_Packed_Now() {
  DateTimeRec now;
  DateTime_Now(now);
  return DateTime_Pack(now);
}

PString Msgbase_Packed_Date_Text(uint32_t packed) {
  DateTimeRec dt;
  DateTime_Unpack(packed, dt);
  return Two_Digits(dt.month) + "-" + Two_Digits(dt.day) + "-" + Two_Digits(dt.year % 100);
}

PString Msgbase_Packed_Time_Text(uint32_t packed) {
  DateTimeRec dt;
  DateTime_Unpack(packed, dt);
  return Two_Digits(dt.hour) + ":" + Two_Digits(dt.minute) + ":" + Two_Digits(dt.second);
}

PString Msgbase_Month_Abbrev(uint16_t month) {
  static const char* const kNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  return month >= 1 && month <= 12 ? PString(kNames[month - 1]) : PString("???");
}

PString Msgbase_Format_Date(std::string_view pattern, const DateTimeRec& dt) {
  const PString upper = Msgbase_Upper(pattern);
  // Decided before the table is built, because YY and YYYY share the one "YY" entry and differ
  // only in the length of its value.
  const bool long_year = upper.view().find("YYYY") != std::string_view::npos;
  PString year;
  {
    PString digits(std::to_string(dt.year % 10000));
    year = Msgbase_Pad_Left(digits.view(), '0', 4);
    if (!long_year) year = year.substr1(3, 2);
  }
  PString hour = Two_Digits(dt.hour);
  // Hour 7 becomes " 7" and midnight " 0"; 10 keeps both digits.
  if (hour[0] == '0') hour[0] = ' ';
  struct Place {
    const char* key;
    PString value;
  };
  const Place places[] = {
      {"DD", Two_Digits(dt.day)},
      {"YY", year},
      {"MM", Two_Digits(dt.month)},
      {"HH", hour},
      {"SS", Two_Digits(dt.second)},
      {"II", Two_Digits(dt.minute)},
      {"NNN", Msgbase_Month_Abbrev(dt.month)},
  };
  PString out(pattern);
  for (const Place& p : places) {
    // The search runs in the upper-case copy, which is never written to, so letters of a value
    // already placed, such as the M of "Mar", are not taken for a placeholder.
    std::size_t at = upper.view().find(p.key);
    if (at == std::string_view::npos) continue;
    for (std::size_t i = 0; i < p.value.size() && at + i < out.size(); ++i) out[at + i] = p.value[i];
  }
  return out;
}

uint32_t Msgbase_Wall_To_Seconds(uint16_t second, uint16_t minute, uint16_t hour, uint16_t day,
                                 uint16_t month, uint16_t year) {
  // Days_From_Civil needs a month from 1 to 12, so 0 counts as January and 13 as December.
  if (month < 1) month = 1;
  if (month > 12) month = 12;
  // The day is added to the first of the month without a range check: 31 April becomes 1 May, and
  // day 0 the last day of the month before.
  int64_t days = Days_From_Civil(year, month, 1) + (static_cast<int64_t>(day) - 1);
  int64_t t = days * 86400 + hour * 3600 + minute * 60 + second;
  // Times outside the unsigned 32-bit range stick to its nearest end instead of wrapping.
  if (t < 0) t = 0;
  if (t > UINT32_MAX) t = UINT32_MAX;
  return static_cast<uint32_t>(t);
}

void Msgbase_Seconds_To_Wall(uint32_t t, DateTimeRec& dt) {
  int64_t days = t / 86400;
  uint32_t rest = t % 86400;
  dt.hour = static_cast<uint16_t>(rest / 3600);
  dt.minute = static_cast<uint16_t>(rest / 60 % 60);
  dt.second = static_cast<uint16_t>(rest % 60);
  // Day 0 was a Thursday, which gives 4 when Sunday is 0.
  dt.weekday = static_cast<uint16_t>((days + 4) % 7);
  // Civil from days.
  days += 719468;
  const int64_t era = days / 146097;
  const unsigned doe = static_cast<unsigned>(days - era * 146097);
  // Leap days are taken out before dividing by 365. For 29 February 2000 doe is 146096, yoe
  // (146096 - 100 + 4 - 1) / 365 = 399, doy 365 and mp 11, which leads to day 29, month 2 and year
  // 399 + 1600 + 1.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  dt.year = static_cast<uint16_t>(static_cast<int64_t>(yoe) + era * 400 + (m <= 2 ? 1 : 0));
  dt.month = static_cast<uint16_t>(m);
  dt.day = static_cast<uint16_t>(d);
}

// --- Addresses ---

PString Msgbase_Address_Text(const NetAddress& a) {
  PString out(std::to_string(a.zone));
  out += ':';
  out += std::string_view(std::to_string(a.net));
  out += '/';
  out += std::string_view(std::to_string(a.node));
  if (a.point != 0) {
    out += '.';
    out += std::string_view(std::to_string(a.point));
  }
  return out;
}

namespace {

// Accepts one to five digits with blanks around them, up to 65535; on failure value is left
// untouched.
bool Word_Value(std::string_view text, uint16_t& value) {
  PString t = Msgbase_Trim_Char(text, ' ');
  if (t.empty() || t.size() > 5) return false;
  uint32_t v = 0;
  for (char c : t.view()) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint32_t>(c - '0');
  }
  if (v > 0xFFFF) return false;
  value = static_cast<uint16_t>(v);
  return true;
}

}  // namespace

bool Msgbase_Text_To_Address(std::string_view text, const NetAddress& fallback, NetAddress& address) {
  PString all = Msgbase_Trim_Char(Msgbase_Upper(text).view(), ' ');
  std::string_view rest = all.view();
  if (std::size_t at = rest.find('@'); at != std::string_view::npos) rest = rest.substr(0, at);

  std::string_view zone_text, net_text, point_text;
  bool has_zone = false, has_net = false, has_point = false;
  if (std::size_t c = rest.find(':'); c != std::string_view::npos) {
    zone_text = rest.substr(0, c);
    rest = rest.substr(c + 1);
    has_zone = true;
  }
  if (std::size_t s = rest.find('/'); s != std::string_view::npos) {
    net_text = rest.substr(0, s);
    rest = rest.substr(s + 1);
    has_net = true;
  }
  if (std::size_t d = rest.find('.'); d != std::string_view::npos) {
    point_text = rest.substr(d + 1);
    rest = rest.substr(0, d);
    has_point = true;
  }

  if (has_zone) {
    // Parts are stored as they are read, so a later failure leaves the earlier ones changed in
    // address.
    if (!Word_Value(zone_text, address.zone)) return false;
  } else {
    address.zone = fallback.zone;
  }
  if (has_net) {
    if (!Word_Value(net_text, address.net)) return false;
  } else {
    address.net = fallback.net;
  }
  address.point = 0;
  if (has_point && !Word_Value(point_text, address.point)) address.point = 0;
  PString node = Msgbase_Trim_Char(rest, ' ');
  // An empty node is no error: ".5" takes zone, net and node from fallback and sets point 5.
  if (node.empty()) {
    address.node = fallback.node;
    return true;
  }
  return Word_Value(node.view(), address.node);
}

}  // namespace zelnor
