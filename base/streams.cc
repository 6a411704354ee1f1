#include "base/streams.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "base/builtin_templates.h"
#include "base/log.h"
#include "base/strings.h"
#include "platform/file_io.h"
#include "platform/result_codes.h"

namespace zelnor {
namespace {

constexpr std::size_t kMaxLine = 254;
constexpr uint16_t kDiskFull = 112;

}  // namespace

// ---------------------------------------------------------------- the base

bool BufferedStream::Buffered_Init(uint16_t bufsize) {
  // A stream without room would never move its data.
  if (bufsize == 0) return false;
  buffer_.reset(new (std::nothrow) uint8_t[bufsize]);
  if (!buffer_) return false;
  size_ = bufsize;
  start_ = 0;
  valid_ = 0;
  index_ = 0;
  return true;
}

void BufferedStream::Buffered_Done() {
  buffer_.reset();
  size_ = valid_ = index_ = 0;
}

int BufferedStream::Next_Byte() {
  if (index_ == valid_) {
    if (!Fill() || valid_ == 0) {
      index_ = 0;
      valid_ = 0;
      return -1;
    }
  }
  return buffer_[index_++];
}

bool BufferedStream::Buffered_Read_Line(PString& s, bool& saw_nul) {
  s.clear();
  saw_nul = false;
  // The bytes up to the next line end or NUL are taken from the buffer in
  // one piece: every message's text passes through here.
  while (s.size() < kMaxLine) {
    if (index_ == valid_) {
      if (!Fill() || valid_ == 0) {
        index_ = 0;
        valid_ = 0;
        return !s.empty();
      }
    }
    const uint8_t* p = buffer_.get() + index_;
    const std::size_t n = std::min<std::size_t>(valid_ - index_, kMaxLine - s.size());
    std::size_t k = 0;
    while (k < n && !Is_Line_End(p[k])) ++k;  // a NUL counts as a line end here
    s += std::string_view(reinterpret_cast<const char*>(p), k);
    index_ += static_cast<uint16_t>(k);
    if (k == n) continue;
    const uint8_t b = p[k];
    ++index_;
    if (b == 0) {
      saw_nul = true;
      return !s.empty();
    }
    s += static_cast<char>(b);
    return true;
  }
  return true;
}

bool BufferedStream::Buffered_Read_Text_Line(PString& s) {
  s.clear();
  while (s.size() < kMaxLine) {
    int b = Next_Byte();
    if (b < 0 || b == 0) return !s.empty();
    if (b == 13) return true;
    if (b != 10)
      s += static_cast<char>(b);
    else if (!s.empty())
      return true;
  }
  return true;
}

bool BufferedStream::Buffered_Read(void* buffer, uint16_t count, uint16_t& done) {
  uint8_t* out = static_cast<uint8_t*>(buffer);
  done = 0;
  while (count - done > valid_ - index_) {
    uint16_t n = static_cast<uint16_t>(valid_ - index_);
    if (n > 0) std::memcpy(out + done, buffer_.get() + index_, n);
    done = static_cast<uint16_t>(done + n);
    index_ = valid_;
    if (!Fill() || valid_ == 0) {
      index_ = 0;
      valid_ = 0;
      return false;
    }
  }
  uint16_t rest = static_cast<uint16_t>(count - done);
  if (rest > 0) std::memcpy(out + done, buffer_.get() + index_, rest);
  index_ = static_cast<uint16_t>(index_ + rest);
  done = count;
  return true;
}

bool BufferedStream::Buffered_Write(const void* buffer, uint16_t count, uint16_t& done) {
  const uint8_t* in = static_cast<const uint8_t*>(buffer);
  done = 0;
  while (count - done > size_ - index_) {
    uint16_t n = static_cast<uint16_t>(size_ - index_);
    if (n > 0) std::memcpy(buffer_.get() + index_, in + done, n);
    done = static_cast<uint16_t>(done + n);
    valid_ = size_;
    index_ = size_;
    bool ok = Flush();
    valid_ = 0;
    index_ = 0;
    if (!ok) return false;
  }
  uint16_t rest = static_cast<uint16_t>(count - done);
  if (rest > 0) std::memcpy(buffer_.get() + index_, in + done, rest);
  index_ = static_cast<uint16_t>(index_ + rest);
  if (index_ > valid_) valid_ = index_;
  done = count;
  return true;
}

bool BufferedStream::Buffered_Seek(int32_t position) {
  if (start_ <= position && position <= start_ + valid_) {
    // Inside the buffer: nothing is read or written, and a write buffer
    // keeps its valid bytes (later writes overwrite from here).
    index_ = static_cast<uint16_t>(position - start_);
    return true;
  }
  if (Holds_Write_Data() && !Flush()) return false;
  bool reached = Reposition(position);
  start_ = position;
  valid_ = 0;
  index_ = 0;
  return reached;
}

// ----------------------------------------------------------- file streams

bool FileStream::FileStream_Init(uint16_t bufsize, FileRec& f, bool keep_time, int64_t position) {
  if (!Buffered_Init(bufsize)) return false;
  file_ = &f;
  int64_t here = position;
  if (here < 0 && Platform_Seek(f.handle, 0, SEEK_CUR, here) != 0) here = 0;
  start_ = static_cast<int32_t>(here);
  // Only a stream that sets the time back at its close needs it.
  uint32_t stamp = 0;
  if (keep_time && Platform_File_Time(f.handle, stamp) != 0) stamp = 0;
  saved_time_ = stamp;
  keep_time_ = keep_time;
  return true;
}

void FileStream::Abandon() {
  if (own_file_.Is_Open()) File_Close(own_file_, name_.view());
  file_ = nullptr;
  Dispose_Str(name_);
  Buffered_Done();
}

bool FileStream::Seek_File(int32_t position) {
  int64_t reached = -1;
  return Platform_Seek(file_->handle, position, SEEK_SET, reached) == 0 && reached == position;
}

bool FileStream::FileStream_Open(uint16_t bufsize, std::string_view name, uint16_t mode, int32_t position,
                                 bool keep_time, bool* not_plain) {
  read_buffer_ = true;
  name_ = New_Str(name);
  if (!File_Open_Wait(own_file_, name, mode, not_plain)) {
    Dispose_Str(name_);
    return false;
  }
  file_ = &own_file_;
  // Linux lets a file be positioned past its end; the place only counts as
  // reached when the system puts the file exactly there.
  // A file just opened stands at its start.
  if (position < 0 || (position != 0 && !Seek_File(position)) ||
      !FileStream_Init(bufsize, own_file_, keep_time, position)) {
    Abandon();
    return false;
  }
  return true;
}

bool FileStream::FileStream_Attach(uint16_t bufsize, FileRec& f, std::string_view name, bool keep_time,
                                   int64_t position) {
  read_buffer_ = true;
  if (!FileStream_Init(bufsize, f, keep_time, position)) {
    file_ = nullptr;
    return false;
  }
  name_ = New_Str(name);
  return true;
}

bool FileStream::FileStream_Create(uint16_t bufsize, std::string_view name, uint16_t mode) {
  read_buffer_ = false;
  name_ = New_Str(name);
  if (!File_Create_Wait(own_file_, name, mode)) {
    Dispose_Str(name_);
    return false;
  }
  file_ = &own_file_;
  if (!FileStream_Init(bufsize, own_file_, false, 0)) {
    Abandon();
    return false;
  }
  return true;
}

bool FileStream::FileStream_Create_Temp(uint16_t bufsize, std::string_view dir, PString& name, uint16_t mode,
                                        bool keep_time) {
  read_buffer_ = false;
  if (!Temp_File_Create(own_file_, dir, name, mode)) return false;
  file_ = &own_file_;
  name_ = New_Str(PString(dir) + name);
  if (!FileStream_Init(bufsize, own_file_, keep_time, 0)) {
    Abandon();
    // The file was made for this stream alone: it goes with it.
    File_Delete_Wait((PString(dir) + name).view());
    return false;
  }
  start_ = 0;
  return true;
}

bool FileStream::FileStream_Create_Unnamed(uint16_t bufsize, std::string_view dir, uint16_t mode,
                                           bool keep_time, bool& unsupported) {
  unsupported = false;
  read_buffer_ = false;
  if (own_file_.Is_Open()) File_Close(own_file_, own_file_.name.view());
  int fd = -1;
  uint16_t code = Platform_Create_Unnamed(dir, mode, fd);
  if (code == os2::kNotSupported) {
    unsupported = true;
    return false;
  }
  if (code != 0) {
    Report_Error(code, dir);
    return false;
  }
  own_file_.handle = fd;
  own_file_.name = dir;
  file_ = &own_file_;
  name_ = New_Str(dir);
  if (!FileStream_Init(bufsize, own_file_, keep_time, 0)) {
    // Closing the file is all it takes to drop it.
    Abandon();
    return false;
  }
  start_ = 0;
  return true;
}

bool FileStream::Fill() {
  if (!read_buffer_) {
    if (!Flush()) return false;
    read_buffer_ = true;
  }
  start_ += valid_;
  valid_ = 0;
  index_ = 0;
  uint32_t got = 0;
  uint16_t code = Platform_Read(file_->handle, buffer_.get(), size_, got);
  if (code != 0) {
    Report_Error(code, " In Buffered Read ");
    return false;
  }
  valid_ = static_cast<uint16_t>(got);
  return true;
}

bool FileStream::Flush() {
  if (read_buffer_) {
    Drop_Read_Data();
    return true;
  }
  uint16_t code = 0;
  if (valid_ > 0) {
    uint32_t written = 0;
    code = Platform_Write(file_->handle, buffer_.get(), valid_, written);
    // A short write is a failure, never a silent loss.
    if (code == 0 && written != valid_) code = kDiskFull;
  }
  start_ += valid_;
  valid_ = 0;
  index_ = 0;
  if (code != 0) {
    Report_Error(code, " In Buffered Write ");
    return false;
  }
  return true;
}

void FileStream::Drop_Read_Data() {
  if (!read_buffer_) return;
  start_ += index_;
  valid_ = 0;
  index_ = 0;
  Seek_File(start_);
  read_buffer_ = false;
}

bool FileStream::Reposition(int32_t position) { return Seek_File(position); }

uint16_t FileStream::Complete() {
  if (file_ == nullptr || !file_->Is_Open()) return 6;
  if (!Flush()) return 18;
  // As at Done, a stamp the system refuses is no failure of the write.
  if (keep_time_) Platform_Set_File_Time(file_->handle, saved_time_);
  keep_time_ = false;
  return 0;
}

int FileStream::Handle() const { return file_ != nullptr && file_->Is_Open() ? file_->handle : -1; }

void FileStream::Close_File() {
  if (file_ != nullptr && file_->Is_Open()) {
    // The time stamp is set back before the close.
    if (keep_time_) Platform_Set_File_Time(file_->handle, saved_time_);
    File_Close(*file_, name_.view());
  }
  file_ = nullptr;
  Dispose_Str(name_);
  Buffered_Done();
}

void FileReadStream::Done(uint16_t& err) { Close_File(); }

void FileWriteStream::Done(uint16_t& err) {
  err = Flush() ? 0 : 18;
  Close_File();
}

// ---------------------------------------------------------- memory streams

bool MemoryReadStream::MemoryStream_Init(uint16_t bufsize, std::string_view data, int32_t position) {
  if (!Buffered_Init(bufsize)) return false;
  data_ = data;
  return Buffered_Seek(position);
}

bool MemoryReadStream::Fill() {
  start_ += valid_;
  const std::size_t count = next_ < data_.size() ? std::min<std::size_t>(size_, data_.size() - next_) : 0;
  if (count > 0) std::memcpy(buffer_.get(), data_.data() + next_, count);
  next_ += count;
  valid_ = static_cast<uint16_t>(count);
  index_ = 0;
  return true;
}

bool MemoryReadStream::Flush() {
  valid_ = 0;
  index_ = 0;
  return false;
}

void MemoryReadStream::Done(uint16_t&) { Buffered_Done(); }

bool MemoryReadStream::Reposition(int32_t position) {
  if (position < 0) return false;
  next_ = static_cast<std::size_t>(position);
  return true;
}

// ------------------------------------------------------- template streams

bool TemplateStream::TemplateStream_Init(uint16_t bufsize, uint16_t kind) {
  return MemoryStream_Init(bufsize, Default_Template_Text(kind), 0);
}

bool TemplateStream::Reposition(int32_t position) {
  return position <= static_cast<int32_t>(data_.size()) && MemoryReadStream::Reposition(position);
}

}  // namespace zelnor
