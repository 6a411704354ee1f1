// External programs: finding a program file, splitting its arguments and
// running it as a child that we wait for.
//
// The command text is never handed to a shell: it is split into arguments
// here (blanks separate, double quotes group), so characters such as & | < >
// ; $ reach the program as plain characters.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zelnor {

// Splits a command text into arguments. Blanks and tabs separate them; a
// double quote starts or ends a quoted run in which blanks and tabs are
// ordinary, and is itself dropped. Quoted and unquoted runs that touch form
// one argument (a"b c"d is `ab cd`); "" alone is an empty argument. An
// unclosed quote runs to the end of the text.
std::vector<std::string> Split_Command_Arguments(std::string_view text);

// The path of the plain file `path` names, found without regard to case
// (each component: an exact match first, else the first case-insensitive one
// in byte order), or the empty text when there is none. With `executable`
// only a file with an execute bit counts. A relative path is taken from the
// current directory.
std::string Program_File_Find(std::string_view path, bool executable);

// Whether the file Program_File_Find gave is still a plain file (with an
// execute bit, with `executable`): one look at it.
bool Program_File_Confirm(const std::string& found, bool executable);

// The directories that PATH lists, in order (split on ':'); an empty entry
// stands for the current directory, as it does for every POSIX program.
// No PATH gives no directories.
std::vector<std::string> Program_Search_Directories();

struct ProcessResult {
  // 0 when the program ran; otherwise the OS/2 code of the failed start
  // (2 not found, 5 not executable or access denied, 8 out of memory ...).
  uint16_t error = 0;
  // The program's exit status, 0-255; a program ended by a signal gives
  // 0x100 + the signal number.
  uint16_t exit_code = 0;
};

// Runs `program` with `arguments` (arguments[0] is what the program sees as
// its name) as a child of this process, with our environment, terminal and
// current directory (or `working_directory` when one is given), and waits
// until it has ended. Console output is flushed first. A working directory
// that cannot be entered fails the start with its code. Our own descriptors are all close-on-exec, so the
// child inherits only the standard ones.
ProcessResult Process_Run(const std::string& program, const std::vector<std::string>& arguments,
                          const std::string& working_directory = std::string());

}  // namespace zelnor
