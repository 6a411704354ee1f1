/*
 * Thin calls over the platform layer that work through a FileRec. Shared_Open fills the record,
 * the read, write, size, cut and lock calls use its handle, and Shared_Close sets the handle back
 * to -1. Reads and writes share one file position, so a call at an offset also decides where the
 * next plain one goes on. The calls by name at the end need no record from the caller.
 */
#include "base/shared_file.h"

#include <cstdio>

#include "platform/dir_search.h"
#include "platform/file_io.h"
#include "platform/result_codes.h"

namespace zelnor {

namespace {

// Read-write, deny-none: the files stay open to every other program.
constexpr uint16_t kReadWriteDenyNone = 0x42;

}  // namespace

uint16_t Shared_Open(FileRec& f, std::string_view name, uint16_t mode, OpenAction action) {
  // Closing first puts the handle at -1, so a failed open leaves f closed, though already carrying
  // the new name. The result of this close is dropped.
  Shared_Close(f);
  f.name = name;
  int fd = -1;
  // Opened by the name as given: the one kept in f may be cut short. A
  // message base's files are named in the configuration alone, so a link
  // there is the sysop's and is followed (never by an exclusive create).
  const uint16_t code = Platform_Open(name, static_cast<uint16_t>(mode | kOpenFollowLink), action, fd);
  if (code == 0) f.handle = fd;
  return code;
}

uint16_t Shared_Read(FileRec& f, void* buffer, uint32_t count, uint32_t& done) {
  done = 0;
  return Platform_Read(f.handle, buffer, count, done);
}

uint16_t Shared_Write(FileRec& f, const void* buffer, uint32_t count) {
  // Through Shared_Write_At a count of 0 still moves the position, since the seek comes first.
  if (count == 0) return 0;
  uint32_t done = 0;
  return Platform_Write(f.handle, buffer, count, done);
}

uint16_t Shared_Read_At(FileRec& f, int64_t offset, void* buffer, uint32_t count, uint32_t& done) {
  // Set here as well because a failed seek returns without reaching Shared_Read.
  done = 0;
  const uint16_t code = Shared_Seek(f, offset);
  return code != 0 ? code : Shared_Read(f, buffer, count, done);
}

uint16_t Shared_Write_At(FileRec& f, int64_t offset, const void* buffer, uint32_t count) {
  const uint16_t code = Shared_Seek(f, offset);
  return code != 0 ? code : Shared_Write(f, buffer, count);
}

uint16_t Shared_Seek(FileRec& f, int64_t offset) {
  int64_t at = 0;
  return Platform_Seek(f.handle, offset, SEEK_SET, at);
}

uint16_t Shared_Size(FileRec& f, int64_t& size) { return Platform_File_Size(f.handle, size); }

uint16_t Shared_Cut(FileRec& f, int64_t size) { return Platform_Truncate(f.handle, size); }

uint16_t Shared_Close(FileRec& f) {
  if (!f.Is_Open()) return 0;
  const uint16_t code = Platform_Close(f.handle);
  // Reset whatever the close answered, so a second Shared_Close returns 0 and never passes on the
  // old descriptor.
  f.handle = -1;
  return code;
}

bool Shared_Is_Same_File(FileRec& f) {
  return f.Is_Open() && Platform_Is_File_Named(f.handle, f.name.view());
}

uint16_t Shared_Lock_Range(FileRec& f, int64_t offset, int64_t length) {
  return Held_File_Wait([&] { return Platform_Lock_Range(f.handle, offset, length, true); });
}

uint16_t Shared_Unlock_Range(FileRec& f, int64_t offset, int64_t length) {
  return Platform_Lock_Range(f.handle, offset, length, false);
}

uint16_t Shared_Write_Named(std::string_view name, const void* buffer, uint32_t count, int64_t offset) {
  FileRec f;
  const OpenAction action = Shared_File_Exists(name) ? OpenAction::kOpenExisting : OpenAction::kOpenOrCreate;
  uint16_t code = Shared_Open(f, name, kReadWriteDenyNone, action);
  if (code != 0) return code;
  code = Shared_Write_At(f, offset, buffer, count);
  const uint16_t closed = Shared_Close(f);
  // The file is closed even after a failed write, and the write's code then wins over that of the
  // close.
  return code != 0 ? code : closed;
}

int32_t Shared_File_Size(std::string_view name) {
  DirSearch search;
  if (search.First(name, 0x37) != 0) return -1;
  const int64_t size = search.Entry().size;
  // Held at the top of the range: 3000000000 bytes answer 2147483647, where a plain cast could
  // turn negative and pass for a missing file.
  return size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(size);
}

bool Shared_File_Exists(std::string_view name) {
  DirSearch search;
  return search.First(name, attr::kReadOnly | attr::kHidden | attr::kArchive) == 0;
}

}  // namespace zelnor
