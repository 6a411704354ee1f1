// The running program's own file.
#pragma once

#include <string>

namespace zelnor {

// The full path of the running executable; empty when it cannot be found.
std::string Program_File_Path();

}  // namespace zelnor
