// The clock and sleeping.
//
// For tests only, ZELNOR_TEST_CLOCK=YYYYMMDDhhmmss fixes the local time at
// which the run starts; the clock then moves only when the program sleeps
// (Platform_Sleep advances it by the time asked for). Runs whose output
// carries the time (Via stamps, message dates, packet names) become
// repeatable this way. Normal use never sets it.
#pragma once

#include <cstdint>

namespace zelnor {

struct ClockReading {
  uint16_t year = 0;   // four digits
  uint16_t month = 0;  // 1..12
  uint16_t day = 0;    // 1..31
  uint16_t hour = 0;
  uint16_t minute = 0;
  uint16_t second = 0;
  uint16_t hundredths = 0;
  uint16_t weekday = 0;      // 0 = Sunday
  int64_t unix_seconds = 0;  // seconds since 1970-01-01 UTC
};

// The current local date and time.
ClockReading Clock_Now();

// The current time as nanoseconds since 1970-01-01 UTC, by the same clock
// as Clock_Now (under the test clock: the test clock's time).
int64_t Clock_Now_Ns();

// Sleeps for `ms` milliseconds (under the test clock: advances it, and
// sleeps for real only as long as ZELNOR_TEST_SLEEP_SCALE allows).
void Platform_Sleep(uint32_t ms);

// Tests only: puts the test clock in force at `unix_seconds` from now on, as
// ZELNOR_TEST_CLOCK does for a whole run (called again, it sets the clock
// anew); Clock_Release_For_Test brings back the clock that was in force
// before the first of them.
void Clock_Fix_For_Test(int64_t unix_seconds);
void Clock_Release_For_Test();

}  // namespace zelnor
