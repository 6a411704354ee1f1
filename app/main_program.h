// The main program: one run from start to end.
//
// It brings the modules up in their fixed order, loads the configuration,
// builds the statement tree, logs the memory figures, runs the tree once
// (unless /D), and ends with exit code 0 through the exit procedures, which
// decide the final code.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/pstring.h"

namespace zelnor {

// Sets HomeDirectory from the environment variable `Zelnor`, or to the
// current directory when that is unset or empty, and appends the separator.
void Home_Directory_Init();

// The text of the memory log line: "Max: ", the largest free block,
// "  Mem: ", the free memory, " Pointnet: ", the point net (each right-
// aligned in 6 columns) and "  Configuration Read  ".
PString Memory_Line_Text(int32_t largest_block, int32_t total_free, uint16_t point_net);

// Runs `body`. An exception that escapes it is shown ("Exception occured: ",
// its text, "Program is terminated.") and ends the program through the exit
// procedures with exit code 6: a run that broke down never reports success.
void Run_Guarded(const std::function<void()>& body);

// The whole run; never returns. `parameters` excludes the program name.
[[noreturn]] void Main_Program(const std::vector<std::string>& parameters);

}  // namespace zelnor
