// The exit-procedure chain.
//
// Modules push exit procedures while they start; `Halt` runs them last-pushed
// first. A procedure may change `ExitCode` (base/globals.h); the process
// then ends with it.
// A `Halt` called while the procedures run (from inside one) only sets the
// code and returns to that procedure.
#pragma once

#include <functional>

#include "base/globals.h"

namespace zelnor {

void Exit_Chain_Push(std::function<void()> procedure);

// Ends the program through the exit procedures with `code` as the starting
// exit code. Inside an exit procedure it only sets ExitCode.
void Halt(int code);

// Ends the program at once, without exit procedures (the help screen).
[[noreturn]] void Halt_Now(int code);

// Tests only: forget every chained procedure and reset ExitCode.
void Exit_Chain_Reset_For_Test();

}  // namespace zelnor
