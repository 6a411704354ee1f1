// Loading the configuration and the configuration module's exit procedure.
//
// Load_Configuration finds the configuration file and the home directory,
// decides between reading the compiled form of an earlier run and compiling
// the text, and leaves current_reader before the first statement. Its fatal
// conditions end the program: no configuration (10), compiled files that
// cannot be created, read or closed (3), compiled files held by another copy
// that is compiling (11).
//
// The exit procedure, at the end of the program by any path, reports a
// configuration that was not read to its end with its file and line,
// removes a compiled form that cannot be trusted, and sets the exit code.
#pragma once

#include <cstdint>

namespace zelnor {

// The module's initialiser: clears the reader state and chains the exit
// procedure.
void Config_Init();

void Load_Configuration();

void Config_Exit_Procedure();

// Frees every reader of the configuration still on the stack (an included
// file's and the files that include it, or the compiled reader) and makes
// dummy_reader current.
void Free_Configuration_Readers();

}  // namespace zelnor
