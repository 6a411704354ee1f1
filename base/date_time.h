// Dates, times and the time zone.
//
// Three forms of a moment: the broken-down `DateTimeRec` (base/types.h); the
// packed 32-bit DOS stamp (file times, the *.MSG header, packet names); and a
// signed 32-bit count of seconds since 1 January 1970, computed modulo 2^32
// and shifted by the time zone, used to measure ages.
#pragma once

#include <cstdint>
#include <functional>

#include "base/globals.h"
#include "base/pstring.h"
#include "base/types.h"
#include "platform/clock.h"

namespace zelnor {

// TimeZoneOffset and TimeZoneName live in base/globals.h.

// Month lengths of a common year and the days before each month, index 1-12
// (index 0 is unused).
extern const uint16_t MonthLengths[13];
extern const uint16_t DaysBeforeMonth[13];

// The clock all dates and times of the system read (platform Clock_Now).
ClockReading Read_Clock();
// Tests only: read `source` in place of the real clock; an empty function
// brings the real clock back.
void Set_Clock_For_Test(std::function<ClockReading()> source);

// Sets hour, minute, second, day, month and year from the local clock;
// hundredths, zone and weekday keep their values.
void DateTime_Now(DateTimeRec& dt);

// Packed stamp, normal order: date word high, time word low (file times).
// Fields are packed without range checks, so one out of range spills into
// its neighbour; hundredths, zone and weekday are not stored.
uint32_t DateTime_Pack(const DateTimeRec& dt);
inline void DateTime_Pack(const DateTimeRec& dt, uint32_t& packed) { packed = DateTime_Pack(dt); }
// Packed stamp, swapped order: date word low, time word high (*.MSG header).
uint32_t DateTime_Pack_Swapped(const DateTimeRec& dt);
// The inverse of DateTime_Pack; hundredths, zone and weekday become 0.
void DateTime_Unpack(uint32_t packed, DateTimeRec& dt);

// Local date and time to seconds since 1970, shifted by TimeZoneOffset,
// modulo 2^32. Years fold into 1980-2079 ((year - 80) mod 65536 mod 100).
// A month outside 1-12 counts as the nearest of 1 and 12.
int32_t Date_To_Unix(uint16_t second, uint16_t minute, uint16_t hour, uint16_t day, uint16_t month,
                     uint16_t year);
// The inverse of Date_To_Unix, exact from 1980 to 2079 (the 32-bit value
// counted on from 1 January 1980 as unsigned).
void Unix_To_Date(int32_t t, uint16_t& second, uint16_t& minute, uint16_t& hour, uint16_t& day,
                  uint16_t& month, uint16_t& year);

// Day number of dt's date, 1 January 1980 being day 0; only the date fields
// are read. A month outside 1-12 counts as the nearest of 1 and 12.
int32_t Days_Since_1980(const DateTimeRec& dt);

// Reads TZ once at start-up: the zone name up to the first '+', '-' or
// digit (first three characters), then an offset in whole hours. Any offset
// text sets the name to "UTC"; one that is not a number counts as 0 hours.
void Timezone_Init();

}  // namespace zelnor
