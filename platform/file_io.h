// Open files: open and create with share modes, read, write, seek, cut,
// close and time stamps. Every call returns an OS/2 result code (0 =
// success). Every descriptor is opened close-on-exec, so programs that the
// system starts inherit neither files nor share markers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/fault_seam.h"  // tests arm faults of these calls

namespace zelnor {

enum class OpenAction {
  kOpenExisting,   // fails with 2 (3) when the file is missing
  kCreateReplace,  // creates a missing file; an existing one is emptied
                   // after its share check, so a refused create empties nothing
  kOpenOrCreate,   // creates a missing file; an existing one is kept as it is
  kCreateNew,      // creates the file only when no entry of that name exists
                   // in any case (80 otherwise); a link of that name is
                   // never followed
};

// A bit of the open-mode word for files that someone else may have placed
// in one of the program's folders (messages, included configuration,
// packets): the open takes only a plain file, never follows a symbolic link
// of that name, and never waits on a pipe or device. Anything else gives
// kNotPlainFile and is left as it is. The check is made on the open file
// itself, so nothing can be swapped in between a check and the open.
constexpr uint16_t kOpenPlainOnly = 0x0800;
// A bit of the open-mode word: a symbolic link of that name is never
// followed (kNotPlainFile); anything else is opened as without it.
constexpr uint16_t kOpenNoFollow = 0x2000;
// A bit of the open-mode word for a name the sysop wrote out in the
// configuration (the log, a message base's files, a fixed file word): a
// symbolic link of that name is one he made, and a writing open goes
// through it too. An exclusive create never does. Platform_Is_File_Named
// then asks about the file the name leads to.
constexpr uint16_t kOpenFollowLink = 0x1000;
// A bit of the open-mode word for a new temporary file that the caller
// renames over another file of the same folder right after writing it: the
// folder's cached listing takes the create without a look at the folder
// afterwards, and the rename's look counts for both (dir_cache.h).
constexpr uint16_t kOpenRenamedAtOnce = 0x4000;

// Opens `name` with the OS/2 open-mode word `mode` (see share_lock.h). A
// writing mode (mode & 3 not 0) on a read-only file gives 5, also for root.
// A writing open and every create never follow a symbolic link of that
// name (unless kOpenFollowLink): the link gives kNotPlainFile and it and
// what it points at stay as they are. A reading open follows one (unless
// kOpenNoFollow).
// A directory gives 5. The name is found without regard to case; a created
// file keeps the case given and gets 0666 less the umask. On success `fd` is the open descriptor.
uint16_t Platform_Open(std::string_view name, uint16_t mode, OpenAction action, int& fd);

// What Platform_Open_Claimed found: the file's path as on disk and its
// look after the claim.
struct ClaimedFile {
  std::string path;
  uint64_t dev = 0;
  uint64_t ino = 0;
  uint32_t mode = 0;
  uint32_t uid = 0;
  uint32_t gid = 0;
  int64_t size = 0;
  // Set with 2: the file was opened but had lost its name by the time it
  // was claimed (another copy replaced or removed it); open it again.
  bool gone = false;
};

// Opens the plain file `name` (found in any case; a link is never
// followed) for reading, denying nothing, and claims it among the copies
// of the program on the same descriptor (share_lock.h, folder_lock.h).
// The look at the file comes after the claim, so a file that another copy
// replaced or removed before letting go of it is seen to have no name.
// 0 with `fd`; 2/3 when missing; 5 for a directory; kNotPlainFile; 32 when
// another open denies reading or another copy holds the claim.
uint16_t Platform_Open_Claimed(std::string_view name, int& fd, ClaimedFile& file);

// Opens a new file without a name in the folder `dir`, for reading and
// writing: nobody can see or open it, and it is gone when closed, until
// Platform_Link_Unnamed (path_ops.h) gives it a name. The share of `mode`
// is not taken (nothing can open the file to be kept out), so the file
// must be whole when it is named. A file that must never be seen half
// written (a new message) is made so. 50 when
// the file system or the system cannot make or later name such a file: the
// caller then writes under a temporary name.
uint16_t Platform_Create_Unnamed(std::string_view dir, uint16_t mode, int& fd);
// After Platform_Link_Unnamed was refused: no more unnamed files are made.
void Unnamed_Files_Refused();
// Lets unnamed files be made again (tests).
void Unnamed_Files_Reset_For_Test();

// The attribute bits of an open file: 0x01 read-only (a plain file without
// the owner's write bit), 0x10 directory, 0x20 archive (every other entry),
// and its size when asked for. Right after Platform_Open this costs no
// second look at the file: the open's own is used.
uint16_t Platform_File_Attributes(int fd, uint16_t& attributes, int64_t* size = nullptr);

// Reads up to `count` bytes; `done` is the number read (less at the end).
uint16_t Platform_Read(int fd, void* buffer, uint32_t count, uint32_t& done);
// Writes all `count` bytes; `done` is the number written before a failure.
uint16_t Platform_Write(int fd, const void* buffer, uint32_t count, uint32_t& done);
// Writes all `count` bytes at `offset`, leaving the file position where it
// was.
uint16_t Platform_Write_At(int fd, int64_t offset, const void* buffer, uint32_t count, uint32_t& done);
// Moves the file position; whence as lseek. `position` receives the new one.
// A plain file's position is only noted (the next read or write goes there).
uint16_t Platform_Seek(int fd, int64_t offset, int whence, int64_t& position);
// Cuts (or extends) the file to `size` bytes.
uint16_t Platform_Truncate(int fd, int64_t size);
uint16_t Platform_File_Size(int fd, int64_t& size);
// Whether the open file is still the one the name (found in any case)
// leads to: false once it was removed or another file, or a symbolic
// link, took its name. A file opened with kOpenFollowLink is asked about
// through the link.
bool Platform_Is_File_Named(int fd, std::string_view name);
// Writes the file's buffers to the disk.
uint16_t Platform_Flush(int fd);
// Closes the descriptor; its share markers go with it.
uint16_t Platform_Close(int fd);
// Sets the modification time to the packed DOS local time `stamp`.
uint16_t Platform_Set_File_Time(int fd, uint32_t stamp);
// The packed DOS local modification time of an open file.
uint16_t Platform_File_Time(int fd, uint32_t& stamp);

// Locks (lock = true) or unlocks a byte range of an open file against every
// other open of it, this process's included, without waiting: 0, or 33
// (lock violation) while another open holds a lock that overlaps. The locks
// are open-file-description locks and end with the descriptor. Ranges must
// lie below kShareMarkerBase (share_lock.h). The message bases build their
// timed waits on this.
uint16_t Platform_Lock_Range(int fd, int64_t start, int64_t length, bool lock);

}  // namespace zelnor
