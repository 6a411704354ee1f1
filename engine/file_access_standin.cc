/*
 * Carries out file operations over stdio and std::filesystem and turns their outcomes into numeric
 * codes. Operations on a FileRecord leave their code in last_result, which IO_Result returns until
 * a later one overwrites it; the existence, time and delete calls do not touch it. Apart from
 * File_Close, the calls that work on an open file use fp unchecked, so a successful open or create
 * must come first.
 */
#include "engine/file_access_standin.h"

#include <filesystem>
#include <system_error>

#include "base/log.h"

namespace zelnor {
namespace standin {

namespace fs = std::filesystem;

namespace {
uint16_t last_result = 0;
}

uint16_t IO_Result() { return last_result; }

bool File_Exists(std::string_view name, uint16_t, uint16_t) {
  std::error_code ec;
  return fs::is_regular_file(fs::path(std::string(name)), ec);
}

uint32_t File_Time(std::string_view name) {
  std::error_code ec;
  auto t = fs::last_write_time(fs::path(std::string(name)), ec);
  if (ec) return 0;
  auto secs = std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
  // Halving gives 2-second steps: 100 and 101 seconds both become 50.
  return static_cast<uint32_t>(secs / 2);
}

bool File_Open_Wait(FileRecord& f, std::string_view name, uint16_t mode) {
  f.name = name;
  // The low two bits choose write access: 0x40 gives "rb", 0x11 gives "r+b". Neither creates a
  // missing file.
  f.fp = std::fopen(std::string(name).c_str(), (mode & 3) ? "r+b" : "rb");
  if (f.fp == nullptr) {
    last_result = 2;
    Report_Error(2, name);
    return false;
  }
  last_result = 0;
  return true;
}

bool File_Create_Wait(FileRecord& f, std::string_view name, uint16_t) {
  f.name = name;
  f.fp = std::fopen(std::string(name).c_str(), "w+b");
  if (f.fp == nullptr) {
    last_result = 5;
    Report_Error(5, name);
    return false;
  }
  last_result = 0;
  return true;
}

void Block_Read(FileRecord& f, void* buffer, uint16_t count, uint16_t& done) {
  done = static_cast<uint16_t>(std::fread(buffer, 1, count, f.fp));
  // A short read at the end of the file is no error; done tells how much arrived.
  last_result = std::ferror(f.fp) ? 5 : 0;
}

void Block_Write(FileRecord& f, const void* buffer, uint16_t count) {
  size_t n = std::fwrite(buffer, 1, count, f.fp);
  last_result = n == count ? 0 : 112;
}

bool File_Seek(FileRecord& f, int32_t position) {
  last_result = std::fseek(f.fp, position, SEEK_SET) == 0 ? 0 : 25;
  return last_result == 0;
}

bool File_Truncate(FileRecord& f) {
  std::error_code ec;
  // Flushed first, so buffered bytes cannot reach the file after the cut.
  std::fflush(f.fp);
  fs::resize_file(fs::path(f.name.str()), 0, ec);
  last_result = ec ? 5 : 0;
  return !ec;
}

bool File_Close(FileRecord& f, std::string_view) {
  if (f.fp == nullptr) return true;
  int rc = std::fclose(f.fp);
  // Cleared even when fclose fails, since the stream may not be used again.
  f.fp = nullptr;
  last_result = rc == 0 ? 0 : 5;
  return rc == 0;
}

bool File_Delete_Wait(std::string_view name) {
  std::error_code ec;
  // remove also returns false for a file that was not there, so that is reported too.
  if (!fs::remove(fs::path(std::string(name)), ec)) {
    Show_Error(2, PString("2  Deleting") + name);
    return false;
  }
  return true;
}

PString Program_File_Path() {
  std::error_code ec;
  return PString(fs::read_symlink("/proc/self/exe", ec).string());
}

}  // namespace standin
}  // namespace zelnor
