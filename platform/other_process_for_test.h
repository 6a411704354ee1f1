// Tests only: runs a piece of code in another process and waits for it, so
// a test can change a folder the way another program would.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace zelnor {

// True when the child ran `f` and ended normally.
inline bool In_Other_Process_For_Test(const std::function<void()>& f) {
  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    f();
    _exit(0);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace zelnor
