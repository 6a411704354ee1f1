// Date and time texts, and reading dates back.
//
// The texts of the log's time, the template values SYSTEMTIME, LOCALTIME and
// LOCALDATE and this system's Via stamp; the readers of a FidoNet message
// header date and of a Via stamp.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/pstring.h"
#include "base/types.h"
#include "platform/clock.h"

namespace zelnor {

// "Jan".."Dec" at index 1-12 (index 0 is empty).
extern const char* const MonthNames[13];
// "Sun".."Sat" at index 0-6.
extern const char* const DayNames[7];

// Local time as hh:mm:ss (now, or of a clock reading).
PString Time_Text();
PString Time_Text(const ClockReading& now);
// Local date as "Tue 7 Jan 1997": no leading zero on the day.
PString Date_Text();
// The current time shifted by TimeZoneOffset, with hundredths and, when set,
// the zone name: "Tue 7 Jan 1997 14:05:09.37 UTC".
PString Date_Time_Text();
// The same shifted time as a Via stamp: YYYYMMDD.hhmmss.cc, then "." and the
// zone name when it is set.
PString Via_Time_Stamp();

// Reads a message header date from `pos`: "07 Jan 97  14:05:09" or
// "Tue  7 Jan 97 14:05" (seconds optional). Two-digit years 80-99 are 19xx,
// 00-79 are 20xx. On success sets day, month, year, hour, minute and second
// of `dt` and leaves `pos` behind what it read; on failure `dt` may have
// been changed and is not to be used.
bool Parse_Msg_Date(std::string_view s, uint16_t& pos, DateTimeRec& dt);

// Reads the stamp of a Via line from `pos`: skips the kludge word and the
// address, then "@" followed by YYYYMMDD or YYMMDD, "." and hhmmss or
// hhmmsscc. The values are taken as they stand, without range checks. On
// failure `dt` is not to be used.
bool Parse_Date_Expr(std::string_view s, uint16_t& pos, DateTimeRec& dt);

}  // namespace zelnor
