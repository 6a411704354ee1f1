// A last word on fatal signals.
//
// The handler writes "Exception occured: " with the signal's name and
// "Program is terminated." to the screen with write(2), then lets the
// signal end the process as it would have without the handler. It runs on
// a stack of its own, so a stack overflow is reported too. It runs no
// exit procedure (nothing else is safe inside a signal handler), so such a
// run never ends with exit code 0. Sanitizer builds install no handler and
// leave the report to the sanitizer.
#pragma once

namespace zelnor {

// Installs the handler for SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT.
void Install_Fatal_Signal_Handlers();

}  // namespace zelnor
