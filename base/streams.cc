#include "base/streams.h"

#include <sanitizer/asan_interface.h>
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

// The place of the first CR, LF or NUL among the n bytes at p, or n. Eight
// bytes are looked at in one step; the step that holds a line end is then
// gone through byte by byte.
std::size_t Line_End_At(const uint8_t* p, std::size_t n) {
  constexpr uint64_t kOnes = 0x0101010101010101ULL;
  constexpr uint64_t kHigh = 0x8080808080808080ULL;
  auto has_zero = [](uint64_t x) { return (x - kOnes) & ~x & kHigh; };
  std::size_t k = 0;
  for (; k + 8 <= n; k += 8) {
    uint64_t w;
    std::memcpy(&w, p + k, 8);
    if ((has_zero(w) | has_zero(w ^ (kOnes * 10)) | has_zero(w ^ (kOnes * 13))) != 0) break;
  }
  while (k < n && !Is_Line_End(p[k])) ++k;  // a NUL counts as a line end here
  return k;
}

}  // namespace

// ---------------------------------------------------------------- the base

namespace {

// Buffers of streams that ended, kept for the next streams of the same
// size: a walk opens two streams for every message it rewrites, and a
// buffer taken from the heap and given back each time costs more than the
// message's own text. A kept buffer is closed to the address checker, so a
// use of it after its stream ended is still caught.
struct SpareBuffer {
  std::unique_ptr<uint8_t[]> bytes;
  uint16_t size = 0;
};
thread_local SpareBuffer spare_buffers[2];

std::unique_ptr<uint8_t[]> Take_Spare(uint16_t bufsize) {
  for (SpareBuffer& spare : spare_buffers)
    if (spare.bytes && spare.size == bufsize) {
      ASAN_UNPOISON_MEMORY_REGION(spare.bytes.get(), bufsize);
      return std::move(spare.bytes);
    }
  return nullptr;
}

void Give_Back(std::unique_ptr<uint8_t[]>& bytes, uint16_t bufsize) {
  if (!bytes) return;
  for (SpareBuffer& spare : spare_buffers)
    if (!spare.bytes) {
      ASAN_POISON_MEMORY_REGION(bytes.get(), bufsize);
      spare.bytes = std::move(bytes);
      spare.size = bufsize;
      return;
    }
  bytes.reset();
}

}  // namespace

BufferedStream::~BufferedStream() { Give_Back(io_buffer, size); }

bool BufferedStream::Buffered_Init(uint16_t bufsize) {
  // A stream without room would never move its data.
  if (bufsize == 0) return false;
  Give_Back(io_buffer, size);
  io_buffer = Take_Spare(bufsize);
  if (!io_buffer) io_buffer.reset(new (std::nothrow) uint8_t[bufsize]);
  if (!io_buffer) return false;
  size = bufsize;
  start = 0;
  valid = 0;
  index = 0;
  return true;
}

void BufferedStream::Buffered_Done() {
  Give_Back(io_buffer, size);
  size = valid = index = 0;
}

int BufferedStream::Next_Byte() {
  if (index == valid) {
    if (!Fill() || valid == 0) {
      index = 0;
      valid = 0;
      return -1;
    }
  }
  return io_buffer[index++];
}

bool BufferedStream::Buffered_Read_Line(PString& s, bool& saw_nul) {
  s.clear();
  saw_nul = false;
  // The bytes up to the next line end or NUL are taken from the buffer in
  // one piece: every message's text passes through here.
  while (s.size() < kMaxLine) {
    if (index == valid) {
      if (!Fill() || valid == 0) {
        index = 0;
        valid = 0;
        return !s.empty();
      }
    }
    const uint8_t* p = io_buffer.get() + index;
    const std::size_t n = std::min<std::size_t>(valid - index, kMaxLine - s.size());
    const std::size_t k = Line_End_At(p, n);
    s += std::string_view(reinterpret_cast<const char*>(p), k);
    index += static_cast<uint16_t>(k);
    if (k == n) continue;
    const uint8_t b = p[k];
    ++index;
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
  while (count - done > valid - index) {
    uint16_t n = static_cast<uint16_t>(valid - index);
    if (n > 0) std::memcpy(out + done, io_buffer.get() + index, n);
    done = static_cast<uint16_t>(done + n);
    index = valid;
    if (!Fill() || valid == 0) {
      index = 0;
      valid = 0;
      return false;
    }
  }
  uint16_t rest = static_cast<uint16_t>(count - done);
  if (rest > 0) std::memcpy(out + done, io_buffer.get() + index, rest);
  index = static_cast<uint16_t>(index + rest);
  done = count;
  return true;
}

bool BufferedStream::Buffered_Write(const void* buffer, uint16_t count, uint16_t& done) {
  const uint8_t* in = static_cast<const uint8_t*>(buffer);
  done = 0;
  while (count - done > size - index) {
    uint16_t n = static_cast<uint16_t>(size - index);
    if (n > 0) std::memcpy(io_buffer.get() + index, in + done, n);
    done = static_cast<uint16_t>(done + n);
    valid = size;
    index = size;
    bool ok = Flush();
    valid = 0;
    index = 0;
    if (!ok) return false;
  }
  uint16_t rest = static_cast<uint16_t>(count - done);
  if (rest > 0) std::memcpy(io_buffer.get() + index, in + done, rest);
  index = static_cast<uint16_t>(index + rest);
  if (index > valid) valid = index;
  done = count;
  return true;
}

bool BufferedStream::Buffered_Seek(int32_t position) {
  if (start <= position && position <= start + valid) {
    // Inside the buffer: nothing is read or written, and a write buffer
    // keeps its valid bytes (later writes overwrite from here).
    index = static_cast<uint16_t>(position - start);
    return true;
  }
  if (Holds_Write_Data() && !Flush()) return false;
  bool reached = Reposition(position);
  start = position;
  valid = 0;
  index = 0;
  return reached;
}

// ----------------------------------------------------------- file streams

bool FileStream::FileStream_Init(uint16_t bufsize, FileRec& f, bool keep_time, int64_t position) {
  if (!Buffered_Init(bufsize)) return false;
  file = &f;
  int64_t here = position;
  if (here < 0 && Platform_Seek(f.handle, 0, SEEK_CUR, here) != 0) here = 0;
  start = static_cast<int32_t>(here);
  // Only a stream that sets the time back at its close needs it.
  uint32_t stamp = 0;
  if (keep_time && Platform_File_Time(f.handle, stamp) != 0) stamp = 0;
  saved_time = stamp;
  keeps_time = keep_time;
  return true;
}

void FileStream::Abandon() {
  if (own_file.Is_Open()) File_Close(own_file, file_name.view());
  file = nullptr;
  Dispose_Str(file_name);
  Buffered_Done();
}

bool FileStream::Seek_File(int32_t position) {
  int64_t reached = -1;
  return Platform_Seek(file->handle, position, SEEK_SET, reached) == 0 && reached == position;
}

bool FileStream::FileStream_Open(uint16_t bufsize, std::string_view name, uint16_t mode, int32_t position,
                                 bool keep_time, bool* not_plain) {
  read_buffer = true;
  file_name = New_Str(name);
  if (!File_Open_Wait(own_file, name, mode, not_plain)) {
    Dispose_Str(file_name);
    return false;
  }
  file = &own_file;
  // Linux lets a file be positioned past its end; the place only counts as
  // reached when the system puts the file exactly there.
  // A file just opened stands at its start.
  if (position < 0 || (position != 0 && !Seek_File(position)) ||
      !FileStream_Init(bufsize, own_file, keep_time, position)) {
    Abandon();
    return false;
  }
  return true;
}

bool FileStream::FileStream_Attach(uint16_t bufsize, FileRec& f, std::string_view name, bool keep_time,
                                   int64_t position) {
  read_buffer = true;
  if (!FileStream_Init(bufsize, f, keep_time, position)) {
    file = nullptr;
    return false;
  }
  file_name = New_Str(name);
  return true;
}

bool FileStream::FileStream_Create(uint16_t bufsize, std::string_view name, uint16_t mode) {
  read_buffer = false;
  file_name = New_Str(name);
  if (!File_Create_Wait(own_file, name, mode)) {
    Dispose_Str(file_name);
    return false;
  }
  file = &own_file;
  if (!FileStream_Init(bufsize, own_file, false, 0)) {
    Abandon();
    return false;
  }
  return true;
}

bool FileStream::FileStream_Create_Temp(uint16_t bufsize, std::string_view dir, PString& name, uint16_t mode,
                                        bool keep_time) {
  read_buffer = false;
  if (!Temp_File_Create(own_file, dir, name, mode)) return false;
  file = &own_file;
  file_name = New_Str(PString(dir) + name);
  if (!FileStream_Init(bufsize, own_file, keep_time, 0)) {
    Abandon();
    // The file was made for this stream alone: it goes with it.
    File_Delete_Wait((PString(dir) + name).view());
    return false;
  }
  start = 0;
  return true;
}

bool FileStream::FileStream_Create_Unnamed(uint16_t bufsize, std::string_view dir, uint16_t mode,
                                           bool keep_time, bool& unsupported) {
  unsupported = false;
  read_buffer = false;
  if (own_file.Is_Open()) File_Close(own_file, own_file.name.view());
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
  own_file.handle = fd;
  own_file.name = dir;
  file = &own_file;
  file_name = New_Str(dir);
  if (!FileStream_Init(bufsize, own_file, keep_time, 0)) {
    // Closing the file is all it takes to drop it.
    Abandon();
    return false;
  }
  start = 0;
  return true;
}

bool FileStream::Fill() {
  if (!read_buffer) {
    if (!Flush()) return false;
    read_buffer = true;
  }
  start += valid;
  valid = 0;
  index = 0;
  uint32_t got = 0;
  uint16_t code = Platform_Read(file->handle, io_buffer.get(), size, got);
  if (code != 0) {
    Report_Error(code, " In Buffered Read ");
    return false;
  }
  valid = static_cast<uint16_t>(got);
  return true;
}

bool FileStream::Flush() {
  if (read_buffer) {
    Drop_Read_Data();
    return true;
  }
  uint16_t code = 0;
  if (valid > 0) {
    uint32_t written = 0;
    code = Platform_Write(file->handle, io_buffer.get(), valid, written);
    // A short write is a failure, never a silent loss.
    if (code == 0 && written != valid) code = kDiskFull;
  }
  start += valid;
  valid = 0;
  index = 0;
  if (code != 0) {
    Report_Error(code, " In Buffered Write ");
    return false;
  }
  return true;
}

void FileStream::Drop_Read_Data() {
  if (!read_buffer) return;
  start += index;
  valid = 0;
  index = 0;
  Seek_File(start);
  read_buffer = false;
}

bool FileStream::Reposition(int32_t position) { return Seek_File(position); }

uint16_t FileStream::Complete() {
  if (file == nullptr || !file->Is_Open()) return 6;
  if (!Flush()) return 18;
  // As at Done, a stamp the system refuses is no failure of the write.
  if (keeps_time) Platform_Set_File_Time(file->handle, saved_time);
  keeps_time = false;
  return 0;
}

int FileStream::Handle() const { return file != nullptr && file->Is_Open() ? file->handle : -1; }

void FileStream::Close_File() {
  if (file != nullptr && file->Is_Open()) {
    // The time stamp is set back before the close.
    if (keeps_time) Platform_Set_File_Time(file->handle, saved_time);
    File_Close(*file, file_name.view());
  }
  file = nullptr;
  Dispose_Str(file_name);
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
  contents = data;
  return Buffered_Seek(position);
}

bool MemoryReadStream::Fill() {
  start += valid;
  const std::size_t count = next < contents.size() ? std::min<std::size_t>(size, contents.size() - next) : 0;
  if (count > 0) std::memcpy(io_buffer.get(), contents.data() + next, count);
  next += count;
  valid = static_cast<uint16_t>(count);
  index = 0;
  return true;
}

bool MemoryReadStream::Flush() {
  valid = 0;
  index = 0;
  return false;
}

void MemoryReadStream::Done(uint16_t&) { Buffered_Done(); }

bool MemoryReadStream::Reposition(int32_t position) {
  if (position < 0) return false;
  next = static_cast<std::size_t>(position);
  return true;
}

// ------------------------------------------------------- template streams

bool TemplateStream::TemplateStream_Init(uint16_t bufsize, uint16_t kind) {
  return MemoryStream_Init(bufsize, Default_Template_Text(kind), 0);
}

bool TemplateStream::Reposition(int32_t position) {
  return position <= static_cast<int32_t>(contents.size()) && MemoryReadStream::Reposition(position);
}

}  // namespace zelnor
