/*
 * Asks getcwd with a buffer that starts at 4096 bytes and doubles while ERANGE reports it too
 * short, ending after a try with 2 MiB.
 */
#include "platform/current_directory.h"

#include <unistd.h>

#include <cerrno>
#include <vector>

namespace zelnor {

std::string Current_Directory() {
  std::vector<char> buffer(4096);
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE || buffer.size() > (1u << 20)) return std::string();
    buffer.resize(buffer.size() * 2);
  }
  return std::string(buffer.data());
}

}  // namespace zelnor
