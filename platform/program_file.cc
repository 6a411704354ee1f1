/*
 * Reads the link /proc/self/exe, through which the kernel names the running executable.
 */
#include "platform/program_file.h"

#include <unistd.h>

#include <climits>

namespace zelnor {

std::string Program_File_Path() {
  char buffer[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return std::string();
  // readlink adds no closing NUL, so the count sets the length.
  return std::string(buffer, static_cast<std::size_t>(n));
}

}  // namespace zelnor
