/*
 * Gives a log its descriptor-level operations: the name is made absolute, the end of the text is
 * found, lines are written and the handle is closed. The only state between the calls is the
 * descriptor with its file position, so the seek has to come before the first write.
 */
#include "platform/simple_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/current_directory.h"
#include "platform/file_io.h"
#include "platform/path_resolve.h"

namespace zelnor {

uint64_t Simple_Seek_Text_End(SimpleHandle handle) {
  struct stat st;
  uint64_t size = 0;
  if (::fstat(handle, &st) == 0 && st.st_size > 0) size = static_cast<uint64_t>(st.st_size);
  std::vector<char> block(4096);
  bool done = false;
  // Blocks are read from the end backwards with pread, which leaves the file position alone. Of
  // 5000 bytes ending in 4096 ^Z, the first round cuts size to 904 and the second reads those 904
  // from offset 0.
  while (size > 0 && !done) {
    uint64_t chunk = size < block.size() ? size : block.size();
    ssize_t got = ::pread(handle, block.data(), chunk, static_cast<off_t>(size - chunk));
    if (got != static_cast<ssize_t>(chunk)) {
      if (got < 0 && errno == EINTR) continue;
      break;
    }
    while (chunk > 0) {
      if (block[chunk - 1] != 26) {
        done = true;
        break;
      }
      --chunk;
      --size;
    }
  }
  int64_t position = 0;
  Platform_Seek(handle, static_cast<int64_t>(size), SEEK_SET, position);
  return size;
}

uint16_t Simple_Write(SimpleHandle handle, std::string_view data) {
  uint32_t done = 0;
  return Platform_Write(handle, data.data(), static_cast<uint32_t>(data.size()), done);
}

void Simple_Close(SimpleHandle& handle) {
  if (handle != kNoHandle) Platform_Close(handle);
  handle = kNoHandle;
}

std::string Simple_Full_Path(std::string_view name) {
  std::string path = Native_Separators(name);
  if (path.empty() || path[0] != '/') {
    std::string dir = Current_Directory();
    path = dir + "/" + path;
  }
  std::vector<std::string> parts;
  std::size_t i = 0;
  while (i <= path.size()) {
    std::size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    std::string part = path.substr(i, j - i);
    if (part == "..") {
      // A ".." at the root drops nothing, so "/a/../../b" becomes "/b".
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    i = j + 1;
  }
  std::string full;
  for (const std::string& part : parts) full += "/" + part;
  return full.empty() ? "/" : full;
}

}  // namespace zelnor
