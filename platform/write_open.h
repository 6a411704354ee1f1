// Opens of names the program writes or creates. A symbolic link placed
// where the program writes is never followed: whatever it points at, a file
// elsewhere or nothing yet, stays as it is.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/file_io.h"

namespace zelnor {

// Platform_Open for writing or creating, which never follows a symbolic
// link in the last part of the name (O_NOFOLLOW); a new file is made only
// where no entry of that name exists (kCreateNew: O_EXCL). A link gives
// kNotPlainFile and is left as it is, whether it points at a file or at
// nothing. (Platform_Open keeps this rule for every writing open; this name
// says so where the program writes.) A name the sysop wrote out, opened
// with kOpenFollowLink, goes through his link, unless it must be new.
uint16_t Platform_Open_For_Write(std::string_view name, uint16_t mode, OpenAction action, int& fd);

// True when the name (found without regard to case) is a symbolic link,
// whether what it points at exists or not: such a name is never free for a
// file the program makes.
bool Platform_Is_Link(std::string_view name);

}  // namespace zelnor
