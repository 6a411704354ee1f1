#include "base/file_access.h"

#include <cstdlib>
#include <string>

#include "base/date_time.h"
#include "base/globals.h"
#include "base/log.h"
#include "base/numbers.h"
#include "base/statistics.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/dir_search.h"
#include "platform/environment.h"
#include "platform/file_io.h"
#include "platform/path_ops.h"
#include "platform/result_codes.h"
#include "platform/write_open.h"

namespace zelnor {

namespace {

constexpr uint16_t kShareValues[8] = {0x40, 0x20, 0x11, 0x12, 0x22, 0x42, 0x41, 0x21};
constexpr uint16_t kBareValues[8] = {0, 0, 1, 2, 2, 2, 1, 1};

// Milliseconds of one lock-wait tick: 1000/18, or the test setting. Read at
// each wait, not kept: a test sets it where it needs it, after others ran.
int32_t TestTickMs() {
  auto v = Env_Get("ZELNOR_TEST_LOCK_TICK_MS");
  if (!v || v->empty()) return -1;
  return static_cast<int32_t>(std::atoi(v->c_str()));
}

}  // namespace

FileRec& FileRec::operator=(FileRec&& other) noexcept {
  if (this != &other) {
    if (handle >= 0) Platform_Close(handle);
    handle = other.handle;
    name = other.name;
    other.handle = -1;
  }
  return *this;
}

FileRec::~FileRec() {
  if (handle >= 0) Platform_Close(handle);
}

void Sharing_On() {
  for (int i = 0; i < 8; ++i) OpenModeTable[i] = kShareValues[i];
}

void Sharing_Off() {
  for (int i = 0; i < 8; ++i) OpenModeTable[i] = kBareValues[i];
}

uint16_t Result_Code(uint16_t raw) {
  if (raw == 110) return 2;
  if (raw == 132) return 0;
  return raw & 0x7FFF;
}

bool Is_Locked_Code(uint16_t code) { return code == 32 || code == 33 || code == 36 || code == 183; }

bool Is_Busy_Code(uint16_t code) { return code == 4 || code == 21 || code == 31 || code == 54; }

namespace {

// The retry loop of every wait: makes `attempt` until it gives a code that
// `retried` does not take, at most `tries` attempts, with `pause(n)` after
// the nth attempt that failed but the last. `gave_up` tells that the last
// attempt still gave a retried code.
template <typename Retried, typename Pause>
uint16_t Retry_Loop(const std::function<uint16_t()>& attempt, Retried retried, uint16_t tries, Pause pause,
                    bool& gave_up) {
  gave_up = false;
  uint16_t made = 0;
  for (;;) {
    uint16_t code = attempt();
    if (code == 0) return 0;
    if (!retried(code)) return code;
    ++made;
    if (made >= tries) {
      gave_up = true;
      return code;
    }
    pause(made);
  }
}

}  // namespace

uint16_t Lock_Wait_Loop(const std::function<uint16_t()>& attempt, bool busy_too, std::string_view notice_name,
                        bool& gave_up) {
  auto retried = [&](uint16_t code) { return Is_Locked_Code(code) || (busy_too && Is_Busy_Code(code)); };
  auto notice = [&](uint16_t made) {
    std::string text = " ";
    text += Int_To_Str(made).view();
    text += " Waiting for locked file ";
    // The name may come from outside (a message's attached file): no control
    // character of it reaches the terminal.
    text += Screen_Safe_Text(notice_name);
    Show_Wait_Line(text);
  };
  return Retry_Loop(attempt, retried, LockRetryLimit, notice, gave_up);
}

uint16_t Held_File_Wait(const std::function<uint16_t()>& attempt) {
  bool gave_up = false;
  return Retry_Loop(
      attempt, Is_Locked_Code, BaseLockTries, [](uint16_t) { Platform_Sleep(BaseLockPauseMs); }, gave_up);
}

bool File_Open_Wait(FileRec& f, std::string_view name, uint16_t mode, bool* not_plain) {
  if (not_plain != nullptr) *not_plain = false;
  if (f.Is_Open()) {
    Platform_Close(f.handle);
    f.handle = -1;
  }
  f.name = name;
  bool writing = (mode & 3) != 0;
  // A writing open creates a missing file: from then on it opens with
  // create-if-missing, which never empties a file that another process
  // created in between. This extra open is not counted as a try.
  OpenAction action = OpenAction::kOpenExisting;
  int fd = -1;
  // What is written is never reached through a symbolic link.
  auto open = [&]() -> uint16_t {
    return writing ? Platform_Open_For_Write(name, mode, action, fd) : Platform_Open(name, mode, action, fd);
  };
  auto attempt = [&]() -> uint16_t {
    uint16_t code = open();
    if ((code == 2 || code == 3) && writing && action == OpenAction::kOpenExisting) {
      action = OpenAction::kOpenOrCreate;
      code = open();
    }
    return Result_Code(code);
  };
  bool gave_up = false;
  uint16_t code = Lock_Wait_Loop(attempt, false, name, gave_up);
  if (code == 0) {
    f.handle = fd;
    return true;
  }
  // A link, pipe or device where only a plain file is taken: access denied.
  if (code == os2::kNotPlainFile) {
    code = os2::kAccessDenied;
    if (not_plain != nullptr) {
      *not_plain = true;
      return false;
    }
  }
  PString code_text = Int_To_Str(code);
  if (gave_up) {
    Show_Error(code, (code_text + " " + " Opening " + name).view());
  } else {
    Report_Error(code, name);
  }
  return false;
}

bool File_Exists(std::string_view name, uint16_t allowed, uint16_t required) {
  DirSearch search;
  if (search.First(name, 0x37) != 0) return false;
  allowed |= required;
  for (const FoundEntry& e : search.Entries()) {
    uint16_t a = e.attributes & 0x37;
    if ((a & ~allowed) == 0 && (a & required) == required) return true;
  }
  return false;
}

uint16_t Block_Read(FileRec& f, void* buffer, uint32_t count, uint32_t& done) {
  done = 0;
  return Result_Code(f.Is_Open() ? Platform_Read(f.handle, buffer, count, done) : 103);
}

uint16_t Block_Write(FileRec& f, const void* buffer, uint32_t count) {
  uint32_t done = 0;
  return Result_Code(f.Is_Open() ? Platform_Write(f.handle, buffer, count, done) : 103);
}

uint16_t Block_Write_At(FileRec& f, int64_t position, const void* buffer, uint32_t count) {
  uint32_t done = 0;
  return Result_Code(f.Is_Open() ? Platform_Write_At(f.handle, position, buffer, count, done) : 103);
}

uint16_t Block_Read_At(FileRec& f, int64_t position, void* buffer, uint32_t count, uint32_t& done) {
  done = 0;
  const uint16_t code = File_Seek(f, position);
  return code != 0 ? code : Block_Read(f, buffer, count, done);
}

uint16_t File_Seek(FileRec& f, int64_t position) {
  int64_t pos = 0;
  return Result_Code(f.Is_Open() ? Platform_Seek(f.handle, position, SEEK_SET, pos) : 103);
}

int64_t File_Size(FileRec& f) {
  int64_t size = 0;
  File_Size(f, size);
  return size;
}

uint16_t File_Size(FileRec& f, int64_t& size) {
  size = 0;
  return Result_Code(f.Is_Open() ? Platform_File_Size(f.handle, size) : 103);
}

uint16_t File_Truncate(FileRec& f) {
  if (!f.Is_Open()) return Result_Code(103);
  int64_t pos = 0;
  uint16_t code = Platform_Seek(f.handle, 0, SEEK_CUR, pos);
  if (code == 0) code = Platform_Truncate(f.handle, pos);
  return Result_Code(code);
}

uint16_t File_Truncate_At(FileRec& f, int64_t size) {
  return Result_Code(f.Is_Open() ? Platform_Truncate(f.handle, size) : 103);
}

bool File_Create_New(std::string_view name, uint16_t mode) {
  int fd = -1;
  uint16_t code = Platform_Open_For_Write(name, mode, OpenAction::kCreateNew, fd);
  if (code != 0) return false;
  Platform_Close(fd);
  return true;
}

bool File_Create_New_With(std::string_view name, std::string_view content) {
  int fd = -1;
  uint16_t code = Platform_Open_For_Write(name, OpenWriteDenyAll, OpenAction::kCreateNew, fd);
  if (code != 0) return false;
  uint32_t done = 0;
  code = Platform_Write(fd, content.data(), static_cast<uint32_t>(content.size()), done);
  if (code == 0 && done != content.size()) code = 112;
  uint16_t closed = Platform_Close(fd);
  if (code == 0) code = closed;
  if (code != 0) {
    Platform_Delete(name);
    return false;
  }
  return true;
}

void Show_Wait_Line(std::string_view text) {
  std::string on = "\x1b[s\x1b[1;10H\x1b[41;33;5;1m";
  on += text;
  on += "\x1b[u";
  Console_Write(on);
  Console_Flush();
  int32_t tick_ms = TestTickMs();
  if (tick_ms >= 0)
    Platform_Sleep(static_cast<uint32_t>(LockWaitTicks) * static_cast<uint32_t>(tick_ms));
  else
    Wait_Ticks(LockWaitTicks);
  Console_Write("\x1b[s\x1b[0m\x1b[1;10H\x1b[K\x1b[u");
  Console_Flush();
}

void Wait_Ticks(uint16_t ticks) {
  uint32_t ms = static_cast<uint32_t>(ticks) * 1000u / 18u;
  if (ms > 0) Platform_Sleep(ms);
}

void Utilities_Init() {
  DefaultAddress = NetAddress{};
  DateTimeRec now;
  DateTime_Now(now);
  PacketCounter = DateTime_Pack(now);
  if (SharingEnabled) Sharing_On();
  Statistics_Init();
}

}  // namespace zelnor
