/*
 * Defines the shared run state; a reset assigns in place, so references to its fields stay bound.
 */
#include "core/run_state.h"

namespace zelnor {

RunState TheRun;

void Run_State_Reset() { TheRun = RunState{}; }

}  // namespace zelnor
