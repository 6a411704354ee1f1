/*
 * Keeps exit procedures on one process-wide stack, which Halt empties from the back before it
 * flushes the output and exits with the low byte of ExitCode.
 */
#include "base/exit_chain.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace zelnor {

namespace {
std::vector<std::function<void()>>& Chain() {
  static std::vector<std::function<void()>> chain;
  return chain;
}
bool running = false;
}  // namespace

void Exit_Chain_Push(std::function<void()> procedure) { Chain().push_back(std::move(procedure)); }

void Halt(int code) {
  ExitCode = code;
  if (running) return;
  running = true;
  auto& chain = Chain();
  while (!chain.empty()) {
    // Removed before it runs, so a procedure can push another, which then runs next.
    auto procedure = std::move(chain.back());
    chain.pop_back();
    procedure();
  }
  std::fflush(stdout);
  std::fflush(stderr);
  std::exit(ExitCode & 0xFF);
}

void Halt_Now(int code) {
  std::fflush(stdout);
  std::fflush(stderr);
  std::exit(code & 0xFF);
}

void Exit_Chain_Reset_For_Test() {
  Chain().clear();
  running = false;
  ExitCode = 0;
}

}  // namespace zelnor
