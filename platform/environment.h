// The process environment. Names are looked up exactly as written.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zelnor {

// The value of the variable, or nullopt when it is not set.
std::optional<std::string> Env_Get(std::string_view name);

// This process's id.
long Process_Id();
// True when a process of this id runs (and may be signalled by us, or
// exists but belongs to another user).
bool Process_Alive(long pid);

}  // namespace zelnor
