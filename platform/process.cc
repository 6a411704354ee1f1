/*
 * Splits command text into arguments, finds program files and runs a program as a child.
 * Splitting, finding and running do not call one another; the caller joins them. A run flushes
 * pending output, starts the child with clean signal settings, waits for it to end, and keeps a
 * failed start apart from the program's own exit status.
 */
#include "platform/process.h"

#include <errno.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/console.h"
#include "platform/path_resolve.h"
#include "platform/result_codes.h"

extern char** environ;

namespace zelnor {

std::vector<std::string> Split_Command_Arguments(std::string_view text) {
  std::vector<std::string> args;
  std::string current;
  bool in_word = false;  // an argument has begun (perhaps with "")
  bool quoted = false;
  for (char c : text) {
    if (c == '"') {
      quoted = !quoted;
      // The quote itself begins an argument. In `"" x` the blank therefore pushes an empty
      // argument, and x follows as the second.
      in_word = true;
    } else if (!quoted && (c == ' ' || c == '\t')) {
      if (in_word) args.push_back(current);
      current.clear();
      in_word = false;
    } else {
      current += c;
      in_word = true;
    }
  }
  // No blank follows the last argument, so it is still pending here, as is one whose quote was
  // left open.
  if (in_word) args.push_back(current);
  return args;
}

namespace {

// OS/2's "Invalid Format" for a file that is no program.
constexpr uint16_t kInvalidFormat = 11;

}  // namespace

bool Program_File_Confirm(const std::string& found, bool executable) {
  struct stat st;
  // stat follows links, so a link to a plain file counts as one.
  if (stat(found.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  return !executable || (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
}

std::string Program_File_Find(std::string_view path, bool executable) {
  ResolvedPath resolved = Resolve_Path(path);
  if (!resolved.exists) return std::string();
  if (!Program_File_Confirm(resolved.path, executable)) return std::string();
  return resolved.path;
}

std::vector<std::string> Program_Search_Directories() {
  std::vector<std::string> dirs;
  const char* path = std::getenv("PATH");
  if (path == nullptr) return dirs;
  std::string_view rest(path);
  for (;;) {
    std::size_t colon = rest.find(':');
    // Without a further colon, `colon` is npos and the entry is all that remains. A PATH that is
    // set but empty thus gives one entry, ".".
    std::string_view entry = rest.substr(0, colon);
    dirs.emplace_back(entry.empty() ? "." : entry);
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return dirs;
}

ProcessResult Process_Run(const std::string& program, const std::vector<std::string>& arguments,
                          const std::string& working_directory) {
  ProcessResult result;
  // Output still buffered here would otherwise appear after the child's.
  Console_Flush();
  std::fflush(nullptr);

  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  // The pointers lead into the strings of `arguments`, which outlive the call; the list must end
  // with a null pointer.
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  // The child starts with every signal at its default and none blocked,
  // whatever this process ignores or blocks.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The change of directory happens in the child, so this process stays where it is.
  if (!working_directory.empty()) posix_spawn_file_actions_addchdir_np(&actions, working_directory.c_str());

  pid_t pid = 0;
  // posix_spawn returns the error number itself, so `rc` is read below and not errno.
  int rc = posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    // ENOEXEC: neither a binary of this machine nor a script with "#!".
    result.error = rc == ENOEXEC ? kInvalidFormat : Os2_Code_From_Errno(rc);
    return result;
  }
  int status = 0;
  for (;;) {
    pid_t w = waitpid(pid, &status, 0);
    if (w == pid) break;
    // A wait cut short by a signal (EINTR) is repeated; giving up there would leave the child
    // unwaited for.
    if (w < 0 && errno != EINTR) {
      result.error = Os2_Code_From_Errno(errno);
      return result;
    }
  }
  if (WIFEXITED(status)) {
    result.exit_code = static_cast<uint16_t>(WEXITSTATUS(status));
  } else if (WIFSIGNALED(status)) {
    // SIGTERM is 15 and gives 0x10F, above any exit status, so the two cannot be confused.
    result.exit_code = static_cast<uint16_t>(0x100 + WTERMSIG(status));
  }
  return result;
}

}  // namespace zelnor
