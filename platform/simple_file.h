// The simplest file access that keeps the log once it is open: find the end
// of the text, write a line at a time, close.
//
// Results are OS/2 result codes (0 success, 112 disk full ...).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zelnor {

using SimpleHandle = int;
inline constexpr SimpleHandle kNoHandle = -1;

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
