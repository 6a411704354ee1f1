// Packed DOS time stamps: the date word in the high half (years since 1980
// in bits 9-15, month 5-8, day 0-4), the time word in the low half (hour
// 11-15, minute 5-10, seconds/2 0-4). File times are local times; the
// conversion goes through the local time zone.
#pragma once

#include <cstdint>
#include <ctime>

namespace zelnor {

// Packs the fields; the caller gives a four-digit year.
uint32_t Dos_Time_Pack(int year, int month, int day, int hour, int minute, int second);

// The packed local time of a Unix time. Times before 1980 give 1980-01-01
// 00:00:00, times after 2107 give 2107-12-31 23:59:58.
uint32_t Dos_Time_From_Unix(time_t t);

// The Unix time of a packed local time (through mktime, daylight saving time
// decided by the zone rules).
time_t Dos_Time_To_Unix(uint32_t packed);

}  // namespace zelnor
