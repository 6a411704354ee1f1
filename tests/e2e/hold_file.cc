// Tests only: a cooperating process that holds a file open with an OS/2
// open-mode word while an end-to-end case runs, as another copy of the
// program would.
//
//   hold_file <mode word, hex> <file>
//
// Writes "held" (or "failed <code>") on a line of its own once the file is
// open, then keeps it open until its standard input ends.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/file_io.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: hold_file <mode-hex> <file>\n");
    return 2;
  }
  const auto mode = static_cast<uint16_t>(std::strtoul(argv[1], nullptr, 16));
  int fd = -1;
  uint16_t code = zelnor::Platform_Open(argv[2], mode, zelnor::OpenAction::kOpenExisting, fd);
  if (code != 0) {
    std::printf("failed %u\n", code);
    return 1;
  }
  std::printf("held\n");
  std::fflush(stdout);
  char c;
  while (read(0, &c, 1) > 0) {
  }
  zelnor::Platform_Close(fd);
  return 0;
}
