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

}  // namespace zelnor
