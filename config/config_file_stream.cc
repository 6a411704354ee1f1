#include "config/config_file_stream.h"

#include <cstring>

#include "base/log.h"
#include "platform/file_io.h"

namespace zelnor {

bool ConfigFileStream::Open(std::string_view name, int32_t position, bool plain_only) {
  Close();
  name_ = name;
  uint16_t mode = OpenReadDenyNone;
  if (plain_only) mode |= kOpenPlainOnly;
  if (!File_Open_Wait(file_, name, mode)) return false;
  if (File_Seek(file_, position) != 0) {
    File_Close(file_, name_);
    return false;
  }
  buffer_.reset(new uint8_t[kSize]);
  read_failed_ = false;
  start_ = position;
  valid_ = 0;
  index_ = 0;
  return true;
}

void ConfigFileStream::Close() {
  if (file_.Is_Open()) File_Close(file_, name_);
  buffer_.reset();
}

bool ConfigFileStream::Fill() {
  start_ += valid_;
  index_ = 0;
  valid_ = 0;
  uint32_t done = 0;
  uint16_t result = Block_Read(file_, buffer_.get(), kSize, done);
  if (result != 0) {
    read_failed_ = true;
    Report_Error(result, " In Buffered Read ");
    return false;
  }
  valid_ = static_cast<uint16_t>(done);
  return done > 0;
}

bool ConfigFileStream::Read_Text_Line(PString& line) {
  line.clear();
  if (!file_.Is_Open()) return false;
  while (line.size() < 254) {
    if (index_ >= valid_ && !Fill()) return !line.empty();
    uint8_t c = buffer_[index_++];
    switch (c) {
      case 0:
        return !line.empty();
      case 13:
        // CR LF is one line end: the LF goes with the CR, so that a reader
        // resumed at this position does not see an empty line.
        if ((index_ < valid_ || Fill()) && buffer_[index_] == 10) ++index_;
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
  if (!file_.Is_Open()) return false;
  auto* out = static_cast<uint8_t*>(buffer);
  while (done < count) {
    if (index_ >= valid_) {
      if (!Fill()) return !read_failed_;
    }
    uint16_t n = static_cast<uint16_t>(valid_ - index_);
    if (n > count - done) n = static_cast<uint16_t>(count - done);
    std::memcpy(out + done, buffer_.get() + index_, n);
    index_ = static_cast<uint16_t>(index_ + n);
    done = static_cast<uint16_t>(done + n);
  }
  return true;
}

}  // namespace zelnor
