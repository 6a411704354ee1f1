#include "platform/fatal_signals.h"

#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <initializer_list>

namespace zelnor {

namespace {

const char* Signal_Name(int signal_number) {
  switch (signal_number) {
    case SIGSEGV:
      return "SIGSEGV (invalid memory access)";
    case SIGBUS:
      return "SIGBUS (bus error)";
    case SIGFPE:
      return "SIGFPE (arithmetic fault)";
    case SIGILL:
      return "SIGILL (illegal instruction)";
    case SIGABRT:
      return "SIGABRT (aborted)";
    default:
      return "fatal signal";
  }
}

void Write_All(const char* text) {
  std::size_t left = std::strlen(text);
  while (left > 0) {
    ssize_t n = write(STDOUT_FILENO, text, left);
    if (n <= 0) return;
    text += n;
    left -= static_cast<std::size_t>(n);
  }
}

void Fatal_Signal(int signal_number) {
  // Only async-signal-safe calls here: write(2), then the default action.
  Write_All("\nException occured: ");
  Write_All(Signal_Name(signal_number));
  Write_All("\nProgram is terminated.\n");
  // SA_RESETHAND restored the default action; raising again ends the
  // process by the signal once this handler returns.
  raise(signal_number);
}

}  // namespace

void Install_Fatal_Signal_Handlers() {
  // A stack overflow leaves no stack for the handler: it runs on a stack of
  // its own, so the report is still written.
  static char* alternate = nullptr;
  if (alternate == nullptr) {
    const std::size_t size = 64 * 1024;
    alternate = new char[size];
    stack_t stack;
    std::memset(&stack, 0, sizeof stack);
    stack.ss_sp = alternate;
    stack.ss_size = size;
    sigaltstack(&stack, nullptr);
  }
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = Fatal_Signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND | SA_ONSTACK;
  for (int signal_number : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
    sigaction(signal_number, &action, nullptr);
}

}  // namespace zelnor
