#include "platform/environment.h"

#include <unistd.h>

#include <cstdlib>

namespace zelnor {

std::optional<std::string> Env_Get(std::string_view name) {
  const char* v = std::getenv(std::string(name).c_str());
  if (v == nullptr) return std::nullopt;
  return std::string(v);
}

long Process_Id() { return static_cast<long>(::getpid()); }

}  // namespace zelnor
