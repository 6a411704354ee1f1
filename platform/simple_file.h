// The simplest file access that keeps the log: open or create, find the end
// of the text, write a line at a time.
//
// Results are OS/2 result codes (0 success, 2 file not found, 3 path not
// found, 5 access denied, 32 sharing violation, 112 disk full ...). Names
// are found without regard to case. The file is held read-write, denying
// others the writing; they may read it. The shared-file layer's
// File_Open_Wait, with its lock waits, takes the log over later.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zelnor {

using SimpleHandle = int;
inline constexpr SimpleHandle kNoHandle = -1;

// Opens an existing file for reading and writing at its start. 2 when it is
// missing; 5 when it is a read-only file (also for root) or a directory; 32
// when another open denies writing or holds it.
uint16_t Simple_Open_Read_Write(std::string_view name, SimpleHandle& handle);

// Creates the file empty when it is missing; an existing file is left as it
// is. 3 when its directory is missing.
uint16_t Simple_Create(std::string_view name);

// The offset just behind the last byte that is not ^Z (26); 0 for an empty
// file or one of only ^Z bytes. A read error ends the search where it got to.
// The next write starts there; the file is not shortened.
uint64_t Simple_Seek_Text_End(SimpleHandle handle);

// Writes `data` in one write call at the current position. 0, or the code of
// the failure (a short write counts as a full disk, 112).
uint16_t Simple_Write(SimpleHandle handle, std::string_view data);

void Simple_Close(SimpleHandle& handle);

// The name as an absolute path: `\` turned into `/`, relative names put
// under the current directory, "." and ".." and doubled separators removed.
std::string Simple_Full_Path(std::string_view name);

}  // namespace zelnor
