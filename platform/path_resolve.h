// Paths as the program writes them, turned into the names on disk.
//
// The configuration reader upper-cases paths, while the files on disk are
// usually lower case; the system this program was made for found names
// without regard to case and kept the case they were created with. Every
// component of a path is therefore looked up case-insensitively, from the
// root down: an exact match first, else the first case-insensitive match in
// byte order (a directory may hold both FOO and foo). Components that do not
// exist keep the case they were given, so a new file gets the name the
// caller wrote.
//
// Both `/` and `\` separate components; a trailing dot of a name is dropped
// ("LASTREAD." is the file LASTREAD). Case folding is a-z only.
//
// Directory listings used for the case-insensitive lookup come from the
// listing cache (dir_cache.h), which reads a directory again whenever its
// change time says that another program changed it. Directories once
// resolved are remembered (relative ones too: the program never changes its
// working directory; whatever did would call Path_Cache_Forget_Directories),
// so a name in a known folder costs one stat,
// or none when the caller's own system call on the name as written
// (Resolve_Known_Exact) finds it.
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>

#include "platform/dir_cache.h"

namespace zelnor {

struct ResolvedPath {
  std::string path;            // the name to hand to the system
  bool exists = false;         // the whole path names an existing entry
  bool parent_exists = false;  // every directory above the last component exists
  bool is_directory = false;   // it exists and is a directory
  // The directory of the last component as the lookup found it, when the
  // lookup had to stat it (a name not found as written): a change the
  // program makes right after can take it as the directory's state before.
  DirStamp parent;
};

// A name holding a NUL byte names nothing (the system would read a shorter
// name): it is missing, and so is every directory above it.
ResolvedPath Resolve_Path(std::string_view path);

// The quick way to a name in a directory resolved before (a path whose
// directory an earlier lookup found): the name as written, in the
// directory as found on disk, without a system call. The caller's own
// system call on it (an open, a rename) then finds out whether it exists;
// when it does not, Resolve_Path looks for it in another case. False when
// the directory is not known.
bool Resolve_Known_Exact(std::string_view path, std::string& full);

// For a name about to be created exclusively (O_CREAT|O_EXCL decides in the
// end): as Resolve_Path, but in a known directory one stat of the directory
// and its listing tell whether the name exists in any case, without a look
// at the name itself. `parent` is set when the name is free.
ResolvedPath Resolve_Path_For_Create(std::string_view path);

// Resolves a directory and takes its stat: true when it exists and is a
// directory (`real` the name on disk), in one stat when it is known.
bool Resolve_Directory(std::string_view dir, std::string& real, struct stat& st);

// For the fuzz targets, which run on names that strangers' bytes make: every
// name outside the absolute folder `root` (taken as written, after "." and
// ".." of the name itself) but the directories above it is missing to the
// lookups above. "" lifts it.
void Path_Confine_For_Test(std::string_view root);

// Both separators become `/`; nothing is looked up.
std::string Native_Separators(std::string_view path);

// The directory part of a system path ("" for a bare name, "/" for a
// name in the root) and its last component.
std::string Path_Directory_Of(std::string_view native_path);
std::string Path_Name_Of(std::string_view native_path);

// Forgets the cached listing of the directory that holds this system path.
void Path_Cache_Forget_Parent(std::string_view native_path);

// Forgets every remembered directory; called when the program renames or
// removes a directory.
void Path_Cache_Forget_Directories();

}  // namespace zelnor
