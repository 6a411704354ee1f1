#include "platform/simple_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/current_directory.h"

namespace zelnor {

namespace {

std::string System_Name(std::string_view name) {
  std::string s(name);
  for (char& c : s)
    if (c == '\\') c = '/';
  return s;
}

uint16_t Code_Of(int error) {
  switch (error) {
    case 0:
      return 0;
    case ENOENT:
      return 2;
    case ENOTDIR:
      return 3;
    case EMFILE:
    case ENFILE:
      return 4;
    case EACCES:
    case EPERM:
    case EISDIR:
      return 5;
    case EBADF:
      return 6;
    case ENOMEM:
      return 8;
    case EROFS:
      return 19;
    case EIO:
      return 31;
    case EEXIST:
      return 80;
    case ENOSPC:
      return 112;
    case EINVAL:
      return 87;
    case ENAMETOOLONG:
      return 206;
    default:
      return 31;
  }
}

}  // namespace

uint16_t Simple_Open_Read_Write(std::string_view name, SimpleHandle& handle) {
  handle = kNoHandle;
  std::string path = System_Name(name);
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return Code_Of(errno);
  struct stat st;
  // Root ignores permission bits; a read-only file refuses writing here as
  // it does under OS/2.
  if (::fstat(fd, &st) != 0 || (S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) == 0)) {
    ::close(fd);
    return 5;
  }
  handle = fd;
  return 0;
}

uint16_t Simple_Create(std::string_view name) {
  std::string path = System_Name(name);
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno == ENOENT ? 3 : Code_Of(errno);
  ::close(fd);
  return 0;
}

uint64_t Simple_Seek_Text_End(SimpleHandle handle) {
  struct stat st;
  uint64_t size = 0;
  if (::fstat(handle, &st) == 0 && st.st_size > 0) size = static_cast<uint64_t>(st.st_size);
  std::vector<char> block(4096);
  bool done = false;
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
  ::lseek(handle, static_cast<off_t>(size), SEEK_SET);
  return size;
}

uint16_t Simple_Write(SimpleHandle handle, std::string_view data) {
  ssize_t done;
  do {
    done = ::write(handle, data.data(), data.size());
  } while (done < 0 && errno == EINTR);
  if (done < 0) return Code_Of(errno);
  if (static_cast<size_t>(done) != data.size()) return 112;
  return 0;
}

void Simple_Close(SimpleHandle& handle) {
  if (handle != kNoHandle) ::close(handle);
  handle = kNoHandle;
}

std::string Simple_Full_Path(std::string_view name) {
  std::string path = System_Name(name);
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
