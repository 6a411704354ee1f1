/*
 * Thin wrappers over getenv, getpid and kill that keep no state.
 */
#include "platform/environment.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace zelnor {

std::optional<std::string> Env_Get(std::string_view name) {
  const char* v = std::getenv(std::string(name).c_str());
  if (v == nullptr) return std::nullopt;
  return std::string(v);
}

long Process_Id() { return static_cast<long>(::getpid()); }

bool Process_Alive(long pid) {
  if (pid <= 0) return false;
  // Signal 0 delivers nothing and only tests the target; EPERM still proves it exists.
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

}  // namespace zelnor
