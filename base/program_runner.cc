#include "base/program_runner.h"

#include <string>
#include <vector>

#include "base/log.h"
#include "base/numbers.h"
#include "base/program_runner_for_test.h"
#include "base/pstring.h"
#include "base/strings.h"
#include "base/tokeniser.h"
#include "platform/console.h"
#include "platform/current_directory.h"
#include "platform/environment.h"
#include "platform/process.h"

namespace zelnor {
namespace {

constexpr const char* kExtensions[] = {".COM", ".EXE", ".BAT", ".BTM", ".CMD"};

bool Is_Path_Separator(char c) { return c == '/' || c == '\\'; }

// The extension of the last name of a path, with its dot; empty when none.
std::string_view Extension_Of(std::string_view path) {
  std::size_t name_start = 0;
  for (std::size_t i = 0; i < path.size(); ++i)
    if (Is_Path_Separator(path[i])) name_start = i + 1;
  std::size_t dot = path.rfind('.');
  if (dot == std::string_view::npos || dot < name_start) return std::string_view();
  return path.substr(dot);
}

// Batch and command files are run by the command interpreter.
bool Is_Batch(std::string_view path) {
  PString ext = Str_Upper(Extension_Of(path));
  return (ext.size() >= 2 && ext[1] == 'B') || ext == ".CMD";
}

// The file the program word names; empty when there is none. A bare name
// (the word as given, or the name alone in a PATH directory) counts only when
// it may be executed, or when it is a batch file, which the interpreter reads;
// a name with one of the extensions tried counts when it is a plain file, and
// one that cannot be executed fails when it is started, with its own error.
// `executable` tells how the file found was checked.
std::string Search_Program(std::string_view word, bool& executable) {
  executable = !Is_Batch(word);
  std::string found = Program_File_Find(word, executable);
  if (!found.empty()) return found;
  executable = false;

  bool has_dir = false;
  for (char c : word) has_dir = has_dir || Is_Path_Separator(c);
  bool has_ext = !Extension_Of(word).empty();

  if (has_dir) {
    if (has_ext) return std::string();
    for (const char* ext : kExtensions) {
      found = Program_File_Find(std::string(word) + ext, false);
      if (!found.empty()) return found;
    }
    return std::string();
  }

  for (std::string dir : Program_Search_Directories()) {
    if (!Is_Path_Separator(dir.back())) dir += '/';
    std::string base = dir + std::string(word);
    if (has_ext) {
      found = Program_File_Find(base, false);
    } else {
      found = Program_File_Find(base, true);
      executable = !found.empty();
      for (const char* ext : kExtensions) {
        if (!found.empty()) break;
        found = Program_File_Find(base + ext, false);
      }
    }
    if (!found.empty()) return found;
  }
  return std::string();
}

// The search is made once a run for each word, PATH and current directory:
// a packer started for every packet would otherwise look through every PATH
// directory with every extension each time. One look at the file found
// confirms it; a file gone since searches again.
struct FoundProgram {
  std::string word, path, here, file;
  bool executable = false;
};

std::vector<FoundProgram>& Found_Programs() {
  static std::vector<FoundProgram> found;
  return found;
}

std::string Find_Program(std::string_view word) {
  auto& cache = Found_Programs();
  std::string path = Env_Get("PATH").value_or("");
  std::string here = Current_Directory();
  for (auto it = cache.begin(); it != cache.end(); ++it) {
    if (it->word != word || it->path != path || it->here != here) continue;
    if (Program_File_Confirm(it->file, it->executable)) return it->file;
    cache.erase(it);
    break;
  }
  FoundProgram f{std::string(word), std::move(path), std::move(here), std::string(), false};
  f.file = Search_Program(word, f.executable);
  if (f.file.empty()) return f.file;
  if (cache.size() >= 16) cache.erase(cache.begin());
  cache.push_back(f);
  return f.file;
}

}  // namespace

namespace {

// Starts the program found for `word` with the arguments; batch files run
// through COMSPEC.
uint16_t Start_Program(std::string_view word, std::vector<std::string> arguments,
                       const std::string& working_directory = std::string()) {
  std::string program = Find_Program(word);
  if (program.empty()) {
    Report_Error(512, word);
    return kProgramNotStarted;
  }
  // A program found from here stays the same file when it runs elsewhere.
  if (!working_directory.empty() && !program.empty() && program.front() != '/') {
    std::string here = Current_Directory();
    if (!here.empty()) program = here + (here.back() == '/' ? "" : "/") + program;
  }
  std::vector<std::string> argv;
  if (Is_Batch(program)) {
    // The interpreter gets the file and the arguments as separate arguments;
    // "/C" would hand them to a shell to parse again.
    PString shown = PString("/C ") + std::string_view(program);
    std::string comspec = Env_Get("COMSPEC").value_or("");
    if (comspec.empty()) {
      Report_Error(516, shown.view());
      return kProgramNotStarted;
    }
    std::string interpreter = Program_File_Find(comspec, false);
    if (interpreter.empty()) {
      Report_Error(517, (PString(comspec) + " " + shown).view());
      return kProgramNotStarted;
    }
    argv = {interpreter, program};
    program = interpreter;
  } else {
    argv = {program};
  }
  for (std::string& a : arguments) argv.push_back(std::move(a));

  ProcessResult result = Process_Run(program, argv, working_directory);
  if (result.error != 0) {
    Report_Error(result.error, program);
    return kProgramNotStarted;
  }
  if (result.exit_code != 0) {
    Console_Write("Errorlevel : ");
    Console_Write(Int_To_Hex(result.exit_code).view());
    Console_Line_End();
  }
  return result.exit_code;
}

}  // namespace

void Forget_Found_Programs() { Found_Programs().clear(); }

uint16_t Run_Program(std::string_view cmdline) {
  uint16_t pos = 1;
  PString word;
  if (!Get_Word_Upper(cmdline, pos, word, 255)) return 0;

  // The argument text begins with the character right behind the word.
  std::string_view rest = pos <= cmdline.size() ? cmdline.substr(pos - 1) : std::string_view();
  // The whole argument text holds at most 255 characters; for a batch file
  // "/C " and the path count too.
  std::size_t room = PString::kMax;
  std::string found = Find_Program(word.view());
  if (!found.empty() && Is_Batch(found)) {
    std::size_t shown = 3 + found.size();
    room = shown >= PString::kMax ? 0 : PString::kMax - shown;
  }
  rest = rest.substr(0, room);
  return Start_Program(word.view(), Split_Command_Arguments(rest));
}

uint16_t Run_Program_Words(const std::vector<std::string>& words, const std::string& working_directory) {
  if (words.empty() || words.front().empty()) return 0;
  return Start_Program(words.front(), std::vector<std::string>(words.begin() + 1, words.end()),
                       working_directory);
}

}  // namespace zelnor
