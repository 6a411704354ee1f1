// Files that hold secrets (the compiled configuration keeps every word of
// the configuration, passwords included).
#pragma once

#include <cstdint>

namespace zelnor {

// Sets the permission bits of the open file `handle` to owner read and
// write alone. The owner always keeps both: a file he may not read back
// would look to every later run like one another process holds. Returns an
// OS/2 result code.
uint16_t Platform_Make_Private(int handle);

}  // namespace zelnor
