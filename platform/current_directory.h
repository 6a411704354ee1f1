// The current directory of the process.
#pragma once

#include <string>

namespace zelnor {

// The full path of the current directory, without a trailing separator
// (except for the root "/"); the empty text when the system cannot tell.
std::string Current_Directory();

}  // namespace zelnor
