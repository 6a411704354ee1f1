#include "platform/dos_time.h"

#include <time.h>

namespace zelnor {

static time_t Dos_Time_To_Unix_Uncached(uint32_t packed);

uint32_t Dos_Time_Pack(int year, int month, int day, int hour, int minute, int second) {
  uint32_t date = (static_cast<uint32_t>(year - 1980) << 9) | (static_cast<uint32_t>(month) << 5) |
                  static_cast<uint32_t>(day);
  uint32_t time = (static_cast<uint32_t>(hour) << 11) | (static_cast<uint32_t>(minute) << 5) |
                  static_cast<uint32_t>(second / 2);
  return (date << 16) | (time & 0xFFFFu);
}

uint32_t Dos_Time_From_Unix(time_t t) {
  struct tm lt {};
  if (localtime_r(&t, &lt) == nullptr) return Dos_Time_Pack(1980, 1, 1, 0, 0, 0);
  int year = lt.tm_year + 1900;
  if (year < 1980) return Dos_Time_Pack(1980, 1, 1, 0, 0, 0);
  if (year > 2107) return Dos_Time_Pack(2107, 12, 31, 23, 59, 58);
  return Dos_Time_Pack(year, lt.tm_mon + 1, lt.tm_mday, lt.tm_hour, lt.tm_min, lt.tm_sec);
}

time_t Dos_Time_To_Unix(uint32_t packed) {
  // The last answer is kept: messages written one after the other carry
  // the same stamp, and mktime looks at the zone every time. The answer
  // depends on the stamp and the zone alone; a zone set anew (tzset, which
  // mktime also does) gives other zone names or offsets.
  thread_local uint32_t last_packed = 0;
  thread_local time_t last_result = 0;
  thread_local long last_offset = 0;
  thread_local const char* last_names[2] = {nullptr, nullptr};
  thread_local bool have_last = false;
  if (have_last && packed == last_packed && last_offset == timezone && last_names[0] == tzname[0] &&
      last_names[1] == tzname[1])
    return last_result;
  time_t result = Dos_Time_To_Unix_Uncached(packed);
  last_packed = packed;
  last_result = result;
  last_offset = timezone;
  last_names[0] = tzname[0];
  last_names[1] = tzname[1];
  have_last = true;
  return result;
}

time_t Dos_Time_To_Unix_Uncached(uint32_t packed) {
  struct tm lt {};
  uint32_t date = packed >> 16, time = packed & 0xFFFFu;
  lt.tm_year = static_cast<int>((date >> 9) & 0x7F) + 80;
  lt.tm_mon = static_cast<int>((date >> 5) & 0x0F) - 1;
  lt.tm_mday = static_cast<int>(date & 0x1F);
  lt.tm_hour = static_cast<int>((time >> 11) & 0x1F);
  lt.tm_min = static_cast<int>((time >> 5) & 0x3F);
  lt.tm_sec = static_cast<int>(time & 0x1F) * 2;
  lt.tm_isdst = -1;
  return mktime(&lt);
}

}  // namespace zelnor
