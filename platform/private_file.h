// Files that hold secrets (the compiled configuration keeps every word of
// the configuration, passwords included).
#pragma once

#include <cstdint>
#include <string_view>

namespace zelnor {

// Sets the permission bits of the open file `handle` to owner read and
// write, further limited by the read bits of the file `like` (its owner read
// bit), the owner's write bit always kept. Returns an OS/2 result code.
uint16_t Platform_Make_Private_Like(int handle, std::string_view like);

}  // namespace zelnor
