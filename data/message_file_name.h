// Files that a message names (the subject of a file attach or request, a
// word of it) looked up in a directory the configuration names.
//
// A message made on this system (Message::made_here) may name a file
// anywhere: its name part is looked up in the directory. Mail from
// elsewhere names a file only by its bare name, or by a path whose directory
// is that very directory once both are resolved (a tosser may write the
// inbound's path into the subject); a drive, "..", a leading `-` or a
// wildcard never names a file, and the file must be a plain file, not a
// symbolic link.
#pragma once

#include <string_view>

#include "base/pstring.h"

namespace zelnor {

// The name part of a path: what follows its last `/` or `\`.
std::string_view Path_Name_Part(std::string_view path);
// The directory part, with its last separator; empty for a bare name.
std::string_view Path_Directory_Part(std::string_view path);

// True when `text` names a file of `directory` (which ends with a
// separator) as the rules above allow; `path` then holds directory + name.
// An empty name names nothing.
bool Message_File_In_Directory(std::string_view text, std::string_view directory, bool made_here,
                               PString& path);

}  // namespace zelnor
