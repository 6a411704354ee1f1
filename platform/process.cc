#include "platform/process.h"

#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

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
  if (in_word) args.push_back(current);
  return args;
}

namespace {

// OS/2's "Invalid Format" for a file that is no program.
constexpr uint16_t kInvalidFormat = 11;

}  // namespace

bool Program_File_Confirm(const std::string& found, bool executable) {
  struct stat st;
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
    std::string_view entry = rest.substr(0, colon);
    dirs.emplace_back(entry.empty() ? "." : entry);
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return dirs;
}

namespace {

// The signals 1-64 as the kernel's masks hold them: bit n-1 for signal n.
constexpr uint64_t kAllSignals = ~uint64_t{0};

// What the child of Start_Child needs; it shares our memory until it has
// started the program.
struct ChildStart {
  const char* program;
  char* const* argv;
  char* const* envp;
  const char* directory;  // nullptr: ours
  uint64_t to_default;    // the signals to set back to their default
  int error;              // set by the child when it could not start the program
};

// The kernel's form of a signal action (rt_sigaction), for SIG_DFL.
struct KernelSigaction {
  void (*handler)(int);
  unsigned long flags;
  void (*restorer)();
  uint64_t mask;
};

// The child runs in our memory, on a stack of its own, until the program
// replaces it: only system calls here, none through the C library's
// wrappers that keep state (or the sanitizers' interceptors).
__attribute__((no_sanitize("address", "undefined"))) int Child_Main(void* arg) {
  auto* start = static_cast<ChildStart*>(arg);
  // Every handler and every ignored signal goes back to its default, so
  // that no handler of ours runs in the child once its signals are let in,
  // and the program starts as it would from a shell.
  KernelSigaction action = {SIG_DFL, 0, nullptr, 0};
  for (int sig = 1; sig <= 64; ++sig)
    if ((start->to_default >> (sig - 1)) & 1)
      syscall(SYS_rt_sigaction, sig, &action, nullptr, sizeof(uint64_t));
  const uint64_t none = 0;
  syscall(SYS_rt_sigprocmask, SIG_SETMASK, &none, nullptr, sizeof none);
  long rc = 0;
  if (start->directory != nullptr) rc = syscall(SYS_chdir, start->directory);
  if (rc == 0) syscall(SYS_execve, start->program, start->argv, start->envp);
  start->error = errno != 0 ? errno : ENOEXEC;
  syscall(SYS_exit_group, 127);
  return 127;
}

uint64_t Hex_Mask(const char* text) {
  uint64_t mask = 0;
  for (; *text != '\0' && *text != '\n'; ++text) {
    const char c = *text;
    const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (digit < 0) return kAllSignals;
    mask = mask << 4 | static_cast<uint64_t>(digit);
  }
  return mask;
}

// The signals this process ignores or catches, as the kernel reports them
// (one read instead of a question per signal); every signal when the
// report cannot be had.
uint64_t Signals_Not_At_Default() {
  int fd = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return kAllSignals;
  char text[4096];
  ssize_t n = read(fd, text, sizeof text - 1);
  close(fd);
  if (n <= 0) return kAllSignals;
  text[n] = '\0';
  const char* ignored = std::strstr(text, "\nSigIgn:\t");
  const char* caught = std::strstr(text, "\nSigCgt:\t");
  if (ignored == nullptr || caught == nullptr) return kAllSignals;
  return Hex_Mask(ignored + 9) | Hex_Mask(caught + 9);
}

// Starts the program as a child that shares our memory until it has
// started it (as the C library's posix_spawn does), on a stack kept from
// one start to the next: unmapping a fresh stack each time costs the
// machine more than the start itself. The child's signals are all at their
// default and none is blocked. Returns the child's id, or -1 with `error`.
pid_t Start_Child(ChildStart& start, int& error) {
  constexpr std::size_t kStackSize = 64 * 1024;
  static std::mutex stack_lock;
  static char* stack = nullptr;
  std::lock_guard<std::mutex> hold(stack_lock);
  if (stack == nullptr) {
    void* mapped =
        mmap(nullptr, kStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (mapped == MAP_FAILED) {
      error = errno;
      return -1;
    }
    stack = static_cast<char*>(mapped);
  }
  start.to_default = Signals_Not_At_Default();
  start.error = 0;
  // Nothing reaches a handler of ours in the child before it has set them
  // back: it starts with every signal blocked.
  uint64_t old_mask = 0;
  syscall(SYS_rt_sigprocmask, SIG_BLOCK, &kAllSignals, &old_mask, sizeof old_mask);
  const pid_t pid = clone(Child_Main, stack + kStackSize, CLONE_VM | CLONE_VFORK | SIGCHLD, &start);
  const int clone_error = errno;
  syscall(SYS_rt_sigprocmask, SIG_SETMASK, &old_mask, nullptr, sizeof old_mask);
  if (pid < 0) {
    error = clone_error;
    return -1;
  }
  if (start.error != 0) {
    // The child has ended without the program.
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    error = start.error;
    return -1;
  }
  return pid;
}

}  // namespace

ProcessResult Process_Run(const std::string& program, const std::vector<std::string>& arguments,
                          const std::string& working_directory) {
  ProcessResult result;
  Console_Flush();
  std::fflush(nullptr);

  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  ChildStart start = {program.c_str(),
                      argv.data(),
                      environ,
                      working_directory.empty() ? nullptr : working_directory.c_str(),
                      0,
                      0};
  int rc = 0;
  const pid_t pid = Start_Child(start, rc);
  if (pid < 0) {
    // ENOEXEC: neither a binary of this machine nor a script with "#!".
    result.error = rc == ENOEXEC ? kInvalidFormat : Os2_Code_From_Errno(rc);
    return result;
  }
  int status = 0;
  for (;;) {
    pid_t w = waitpid(pid, &status, 0);
    if (w == pid) break;
    if (w < 0 && errno != EINTR) {
      result.error = Os2_Code_From_Errno(errno);
      return result;
    }
  }
  if (WIFEXITED(status)) {
    result.exit_code = static_cast<uint16_t>(WEXITSTATUS(status));
  } else if (WIFSIGNALED(status)) {
    result.exit_code = static_cast<uint16_t>(0x100 + WTERMSIG(status));
  }
  return result;
}

}  // namespace zelnor
