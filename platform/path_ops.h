// Operations on names: delete, rename, directories, attributes, disk space.
// Every call returns an OS/2 result code (0 = success); names are found
// without regard to case (path_resolve.h).
#pragma once

#include <cstdint>
#include <string_view>

namespace zelnor {

// Deletes a file. Like the system this program was made for, a file that
// another open holds (any share mode, this process included) is not
// deleted: 32. A read-only file or a directory gives 5; a missing one 2 (3).
uint16_t Platform_Delete(std::string_view name);

// Deletes a file this run made for itself and that no other program keeps
// open (a busy flag, a record of its own), by the name as written: without
// the deny-all test of Platform_Delete. 0, or the code of the unlink.
uint16_t Platform_Delete_Own(std::string_view name);

// Makes a new file of this run's own (a record beside a file it made) with
// `content`, by the name as written (O_EXCL, no link followed), without
// asking the folder for the name in another case: a folder another program
// keeps changing is not read for it. 0, or the code of the failing call
// (80 when an entry of that name exists); a failed write removes the file.
uint16_t Platform_Create_Own(std::string_view name, std::string_view content);

// Renames a file or directory. An existing destination, in any case of its
// name (8.MSG blocks 8.msg), gives 5 and leaves both entries as they were;
// only a change of case of the source's own name is allowed onto itself.
// A file that another open holds gives 32. Different file systems give 17.
uint16_t Platform_Rename(std::string_view from, std::string_view to);

// Renames the file that `fd` holds open, a deny-all open of this process
// (a new file written under a temporary name), to `to` without replacing:
// an existing destination in any case of its name gives 5, as for
// Platform_Rename. The open is the hold that Platform_Rename takes itself;
// the caller closes it after. In a folder looked up before, the folder's
// stat and listing tell whether `to` is taken, and the rename itself
// decides about the name as written.
uint16_t Platform_Rename_Held(int fd, std::string_view from, std::string_view to);

// Gives the unnamed file `fd` (Platform_Create_Unnamed, file_io.h) the name
// `to` in the folder it was made in, without replacing: an existing entry in
// any case of the name gives 5, as for Platform_Rename_Held. The file
// appears whole and with the share markers of its open. 50 when the system
// refuses to name such a file: the file stays without a name, and no more
// are made (Platform_Create_Unnamed gives 50).
uint16_t Platform_Link_Unnamed(int fd, std::string_view to);

// Renames a file and replaces an existing destination file, for the places
// that mean to replace. The destination must pass the test a delete makes
// (not held open: 32; not read-only, not a directory: 5).
uint16_t Platform_Rename_Replace(std::string_view from, std::string_view to);

// Puts `temp`, a new file that the caller made in the same folder, in the
// place of the plain file `old` in one step, for rewriting a file: the old
// file is held with a deny-all open (a file that another open holds gives
// 32 and is left as it is; a link or anything but a plain file gives
// kNotPlainFile; a missing one 2 or 3) and, while held, replaced by a
// rename. A read-only old file is replaced as well. The new file gets the
// old one's owner (where the system lets us) and permission bits, made
// writable, or read-only when `read_only`, and the modification time
// `stamp` (packed DOS local time; 0 leaves it). `stage` tells where a
// failure came from. On failure `old` is unchanged and `temp` stays, the
// caller's to remove.
enum class ReplaceStage {
  kHold,        // finding, opening or holding the old file
  kProtection,  // another open denies writing the old file: its protection cannot change
  kRename,      // the rename itself
};
uint16_t Platform_Replace_File(std::string_view temp, std::string_view old, bool read_only, uint32_t stamp,
                               ReplaceStage& stage);
// Takes deny-all on `held`, the open old file a replace works under. When
// another open denies writing it, `stage` says its protection cannot change.
uint16_t Platform_Hold_For_Replace(int held, ReplaceStage& stage);

// Makes `to` a second name (a hard link) of the plain file `from`; an
// existing entry of that name in any case gives 5.
uint16_t Platform_Hard_Link(std::string_view from, std::string_view to);

// Creates one directory (its parent must exist: 3). An existing entry of
// that name in any case gives 5.
uint16_t Platform_Make_Dir(std::string_view name);
// True when the name (found without regard to case) is a regular file
// itself, not a symbolic link or anything else.
bool Platform_Is_Plain_File(std::string_view name);
// What one look at exactly the name as written finds, without a search in
// other cases: for names this program made, or handed to a program it runs,
// where a look in other cases would read a folder another program changed.
struct ExactEntry {
  bool exists = false;      // an entry of that name, of any kind
  bool plain = false;       // a regular file itself, not a link
  int64_t size = 0;         // of a regular file
  int64_t modified_ns = 0;  // its last write
};
ExactEntry Platform_Exact_Entry(std::string_view name);
// Removes an empty directory.
uint16_t Platform_Remove_Dir(std::string_view name);

// Sets a file's attribute byte. Only read-only has an effect on the disk
// (the owner's write bit); hidden, system and archive follow from the name
// and the kind of entry and stay as they are. A file that another open
// denies writing gives 32. A symbolic link of that name gives kNotPlainFile:
// neither it nor what it points at changes.
uint16_t Platform_Set_Attributes(std::string_view name, uint16_t attributes);

// The size and free space in bytes of the file system that holds `path` (an
// empty path: the current directory).
uint16_t Platform_Disk_Space(std::string_view path, uint64_t& total, uint64_t& free);

}  // namespace zelnor
