/*
 * Defines the shared groups; the reset assigns in place, so references bound to their members stay
 * valid.
 */
#include "base/globals.h"

namespace zelnor {

CommandLineSettings CommandLine;
ConfigurationSettings Configuration;
RunCounters Counters;
ErrorState Errors;
LockWaitSettings LockWaits;

void Globals_Reset() {
  CommandLine = CommandLineSettings{};
  Configuration = ConfigurationSettings{};
  Counters = RunCounters{};
  Errors = ErrorState{};
  LockWaits = LockWaitSettings{};
}

}  // namespace zelnor
