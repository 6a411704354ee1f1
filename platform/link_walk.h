// Names that a value of mail from elsewhere helped to build: such a name
// follows no symbolic link in a part the value wrote, nor in any part
// after it. The parts the configuration wrote before it may be links the
// sysop made (a spool folder linked elsewhere), and are followed.
#pragma once

#include <cstddef>
#include <string_view>

namespace zelnor {

// True when a part of `name` (found without regard to case, `/` and `\`
// separating) that ends after byte `from` is a symbolic link, dangling or
// not. The walk looks at each such part in turn, from the root down, and
// stops at the first one that does not exist: nothing below it does.
bool Platform_Path_Has_Link(std::string_view name, std::size_t from);

}  // namespace zelnor
