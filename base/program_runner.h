// Running an external program from a command text (EXEC, EXECONCE and the
// archivers of PACKPKT).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zelnor {

// The result of a program that could not be started.
inline constexpr uint16_t kProgramNotStarted = 0xFFFE;

// Runs the program that the first word of `cmdline` names and waits until it
// has ended; the rest of the line, split into arguments (blanks separate,
// double quotes group; never through a shell), is passed on.
//
// The word is upper-cased and found without regard to case: as given, when
// it names an executable plain file (or a batch file); otherwise, without a
// directory, in the PATH directories in order, each tried for the name alone
// (when executable) and then with .COM, .EXE, .BAT, .BTM and .CMD (or only
// with the extension the word carries); with a directory, that directory is
// tried with the five extensions. Batch files (.BAT, .BTM, any extension
// beginning with B, and .CMD) run as COMSPEC with the file and the arguments
// as separate arguments.
//
// Returns the program's exit code (0x100 + signal for a program ended by a
// signal) and shows "Errorlevel : <hex>" when it is not 0. An empty line runs
// nothing and gives 0. A program that cannot be found or started is reported
// with Report_Error (512, 516, 517, or the start's own code and the path)
// and gives kProgramNotStarted.
uint16_t Run_Program(std::string_view cmdline);

// Run_Program for a command already split into words: the first names the
// program (found as above), each further word is one argument as it stands.
// No words, or an empty program word, run nothing and give 0. With a
// working directory the program runs there (the program word itself is
// still found from ours).
uint16_t Run_Program_Words(const std::vector<std::string>& words, const std::string& working_directory = {});

// The file found for a word is remembered for the run (with PATH and the
// current directory) and only confirmed by one look at it the next time: a
// file that is gone, or no longer plain or executable, is searched for
// again; one added in an earlier place is not seen until then.

}  // namespace zelnor
