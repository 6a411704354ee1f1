// Open modes, lock waits and basic file access.
//
// Every open of the system outside the message bases goes through
// File_Open_Wait (or the create of file_ops.h) with one of the eight words of
// OpenModeTable. An open that finds its file held by another process shows a
// blinking notice at row 1, column 10, sleeps LockWaitTicks ticks of 1/18 s
// and tries again, up to LockRetryLimit attempts (globals.h); then it gives
// up with Show_Error. Every file operation either answers its OS/2 result
// code or reports its own failure and answers whether it succeeded.
//
// For tests only, ZELNOR_TEST_LOCK_TICK_MS=<n> makes a tick of the lock wait
// last n milliseconds, so a test of the waits takes milliseconds.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "base/pstring.h"

namespace zelnor {

// The eight DosOpen mode words: access in bits 0-2 (0 read, 1 write, 2
// read-write), sharing in bits 4-6 (0x10 deny all, 0x20 deny write, 0x40
// deny none). Sharing_Off puts the bare access values in their place.
inline uint16_t OpenModeTable[8] = {0x40, 0x20, 0x11, 0x12, 0x22, 0x42, 0x41, 0x21};
inline uint16_t& OpenReadDenyNone = OpenModeTable[0];        // sources, configuration, packets
inline uint16_t& OpenReadDenyWrite = OpenModeTable[1];       // nodelist index lookups
inline uint16_t& OpenWriteDenyAll = OpenModeTable[2];        // files written new
inline uint16_t& OpenReadWriteDenyAll = OpenModeTable[3];    // the delete test, files changed
inline uint16_t& OpenReadWriteDenyWrite = OpenModeTable[4];  // the log, appending
inline uint16_t& OpenReadWriteDenyNone = OpenModeTable[5];   // setting a time stamp
inline uint16_t& OpenWriteDenyNone = OpenModeTable[6];
inline uint16_t& OpenWriteDenyWrite = OpenModeTable[7];

void Sharing_On();
void Sharing_Off();

// An open file: the platform descriptor and the name it was opened by. It
// closes itself (silently) when it ends still open; callers close it with
// File_Close (file_ops.h) to learn the result.
class FileRec {
 public:
  FileRec() = default;
  FileRec(FileRec&& other) noexcept : handle(other.handle), name(other.name) { other.handle = -1; }
  FileRec& operator=(FileRec&& other) noexcept;
  FileRec(const FileRec&) = delete;
  FileRec& operator=(const FileRec&) = delete;
  ~FileRec();

  bool Is_Open() const { return handle >= 0; }

  int handle = -1;
  PString name;
};

// The result code a file operation answers for the platform's `raw` one:
// 0 success; 110 is given as 2 and 132 as 0; other values masked with 0x7FFF.
uint16_t Result_Code(uint16_t raw);

// Result codes on which open, create, move and attribute changes retry
// (32, 33, 36, 183), and those on which deletes also retry (4, 21, 31, 54).
// A refused permission (5, 65) or a read-only file system (19) is no held
// file: it is reported at once, never waited on.
bool Is_Locked_Code(uint16_t code);
bool Is_Busy_Code(uint16_t code);

// The lock-wait loop the waiting operations share: makes `attempt` until it
// gives a code outside the retry set (locked codes, plus the busy codes when
// `busy_too`), showing the notice " <n> Waiting for locked file <name>" and
// sleeping between attempts. The attempt that reaches LockRetryLimit gives
// up: `gave_up` is then true. Returns the last code.
uint16_t Lock_Wait_Loop(const std::function<uint16_t()>& attempt, bool busy_too, std::string_view notice_name,
                        bool& gave_up);
// The same loop for files shared with programs that show no notice (the
// message bases, shared_file.h): `attempt` is made again while it gives a
// locked code, up to BaseLockTries attempts with BaseLockPauseMs of sleep
// between them (the clock the tests set), and nothing is shown. Returns
// the last code.
uint16_t Held_File_Wait(const std::function<uint16_t()>& attempt);

// Opens an existing file in `mode`, waiting while it is locked. A writing
// mode creates a missing file (never emptying one that appeared meanwhile).
// Failures are reported: giving up on a lock with Show_Error(code, code " "
// " Opening " name); a missing file for reading, or anything else, with
// Report_Error(code, name). True when f is open.
// With kOpenPlainOnly in mode (platform/file_io.h) a link, pipe or device
// is refused as access denied, and a writing open refuses a link so; when
// `not_plain` is given, that refusal is not reported but answered there
// (true), for callers that skip such files.
bool File_Open_Wait(FileRec& f, std::string_view name, uint16_t mode, bool* not_plain = nullptr);

// True when a directory search for `name` (wildcards allowed) finds an entry
// with no attribute bit of 0x37 outside allowed|required and with every bit
// of required. (0x27, 0): a file; (0x37, 0): a file or directory; (0x20,
// 0x10): a directory; (0x20, 0): a plain file.
bool File_Exists(std::string_view name, uint16_t allowed, uint16_t required);

// The operations below answer their result code (0 = success) and report
// nothing; callers take the answer.
// Reads up to `count` bytes at the file position; `done` the number read.
uint16_t Block_Read(FileRec& f, void* buffer, uint32_t count, uint32_t& done);
// Writes `count` bytes at the file position.
uint16_t Block_Write(FileRec& f, const void* buffer, uint32_t count);
// Writes `count` bytes at `position`; the file position stays where it was.
uint16_t Block_Write_At(FileRec& f, int64_t position, const void* buffer, uint32_t count);
// Positions at `position` and reads as Block_Read; a failed positioning
// answers its code and reads nothing.
uint16_t Block_Read_At(FileRec& f, int64_t position, void* buffer, uint32_t count, uint32_t& done);

// The runtime's positioning, size and cut. The one-argument File_Size
// answers 0 where the call fails; the two-argument File_Size
// answers the code and leaves the size in `size`.
uint16_t File_Seek(FileRec& f, int64_t position);
int64_t File_Size(FileRec& f);
uint16_t File_Size(FileRec& f, int64_t& size);
// Cuts the file at the current position.
uint16_t File_Truncate(FileRec& f);
// Cuts (or extends) the file to `size` bytes, wherever the position stands.
uint16_t File_Truncate_At(FileRec& f, int64_t size);

// Creates the file in `mode` only when no entry of that name exists and
// closes it at once. True when this call created it; nothing is reported.
// Of several processes that race for one name exactly one gets true.
bool File_Create_New(std::string_view name, uint16_t mode);
// File_Create_New, then `content` written into the new file; a failed write
// removes the file again.
bool File_Create_New_With(std::string_view name, std::string_view content);

// The locked-file notice: saved cursor, row 1 column 10, blinking yellow on
// red, the text, restored cursor; then the wait, then the notice erased.
void Show_Wait_Line(std::string_view text);

// Sleeps ticks * 1000 / 18 milliseconds (36 ticks = 2 s).
void Wait_Ticks(uint16_t ticks);

// Start-up of the module: DefaultAddress 0:0/0.0, PacketCounter the packed
// start date and time, the share values when sharing is on, and the run
// statistics chained as exit procedure.
void Utilities_Init();

}  // namespace zelnor
