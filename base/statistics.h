// Run statistics: the foundation's exit procedure.
//
// At the end of every run it shows how long the program ran, logs that with
// the counts of messages read and written, writes the log's end line,
// closes the log and draws the closing double rule. It leaves the exit code
// alone.
#pragma once

#include <cstdint>

#include "platform/clock.h"

namespace zelnor {

// The exit procedure itself.
void Exit_Statistics();

// Chains Exit_Statistics onto the exit procedures; call once at start-up,
// before the modules whose exit procedures must run ahead of it.
void Statistics_Init();

// Hundredths of a second from StartTime to the time of day `now`; a time of
// day before the start hour counts as the next day (one midnight).
int32_t Run_Time_Hundredths(const ClockReading& now);

}  // namespace zelnor
