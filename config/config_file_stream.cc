#include "config/config_file_stream.h"

#include <cstring>

#include "base/log.h"
#include "platform/file_io.h"

namespace zelnor {

bool ConfigFileStream::Open(std::string_view name, int32_t position, bool plain_only) {
  Close();
  file_name = name;
  uint16_t mode = OpenReadDenyNone;
  if (plain_only) mode |= kOpenPlainOnly;
  if (!File_Open_Wait(file, name, mode)) return false;
  if (File_Seek(file, position) != 0) {
    File_Close(file, file_name);
    return false;
  }
  read_buffer.reset(new uint8_t[kSize]);
  read_failed = false;
  start = position;
  valid = 0;
  index = 0;
  return true;
}

void ConfigFileStream::Close() {
  if (file.Is_Open()) File_Close(file, file_name);
  read_buffer.reset();
}

bool ConfigFileStream::Fill() {
  start += valid;
  index = 0;
  valid = 0;
  uint32_t done = 0;
  uint16_t result = Block_Read(file, read_buffer.get(), kSize, done);
  if (result != 0) {
    read_failed = true;
    Report_Error(result, " In Buffered Read ");
    return false;
  }
  valid = static_cast<uint16_t>(done);
  return done > 0;
}

bool ConfigFileStream::Read_Text_Line(PString& line) {
  line.clear();
  if (!file.Is_Open()) return false;
  while (line.size() < 254) {
    if (index >= valid && !Fill()) return !line.empty();
    uint8_t c = read_buffer[index++];
    switch (c) {
      case 0:
        return !line.empty();
      case 13:
        // CR LF is one line end: the LF goes with the CR, so that a reader
        // resumed at this position does not see an empty line.
        if ((index < valid || Fill()) && read_buffer[index] == 10) ++index;
        return true;
      case 10:
        // A lone LF ends a line of its own, also an empty one, so that line
        // numbers of LF-only files stay right.
        return true;
      default:
        line += static_cast<char>(c);
    }
  }
  return true;
}

bool ConfigFileStream::Read(void* buffer, uint16_t count, uint16_t& done) {
  done = 0;
  if (!file.Is_Open()) return false;
  auto* out = static_cast<uint8_t*>(buffer);
  while (done < count) {
    if (index >= valid) {
      if (!Fill()) return !read_failed;
    }
    uint16_t n = static_cast<uint16_t>(valid - index);
    if (n > count - done) n = static_cast<uint16_t>(count - done);
    std::memcpy(out + done, read_buffer.get() + index, n);
    index = static_cast<uint16_t>(index + n);
    done = static_cast<uint16_t>(done + n);
  }
  return true;
}

}  // namespace zelnor
