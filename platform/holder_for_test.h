// Tests only: another process that holds a file open with an open-mode word
// until told to let go, so share modes can be tested between processes.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/file_io.h"

namespace zelnor {

class HolderProcessForTest {
 public:
  // Starts the child and waits until it holds the file (or failed to).
  HolderProcessForTest(const std::string& name, uint16_t mode) {
    int ready[2], release[2];
    if (pipe(ready) != 0 || pipe(release) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      CloseAllBut(ready[1], release[0]);
      int fd = -1;
      uint16_t code = Platform_Open(name, mode, OpenAction::kOpenOrCreate, fd);
      char c = code == 0 ? 'y' : 'n';
      (void)!write(ready[1], &c, 1);
      (void)!read(release[0], &c, 1);  // returns when the parent lets go
      _exit(0);
    }
    close(ready[1]);
    close(release[0]);
    release_ = release[1];
    char c = 'n';
    held_ = read(ready[0], &c, 1) == 1 && c == 'y';
    close(ready[0]);
  }
  ~HolderProcessForTest() {
    Release();
    if (timer_ > 0) waitpid(timer_, nullptr, 0);
  }

  bool held() const { return held_; }

  // Lets the file go and waits for the child to end.
  void Release() {
    if (release_ >= 0) {
      close(release_);
      release_ = -1;
    }
    if (pid_ > 0) {
      int status = 0;
      waitpid(pid_, &status, 0);
      pid_ = -1;
    }
  }

  // Lets go after `ms` milliseconds, without waiting here.
  void ReleaseAfter(unsigned ms) {
    pid_t timer = fork();
    if (timer == 0) {
      CloseAllBut(release_, release_);
      usleep(ms * 1000);
      _exit(0);  // closing our copy of the pipe end is what lets go
    }
    int fd = release_;
    release_ = -1;
    close(fd);  // now only the timer process keeps the pipe open
    timer_ = timer;
  }

 private:
  // A child must not keep the parent's descriptors: they would keep the
  // parent's share markers alive after the parent closes them.
  static void CloseAllBut(int a, int b) {
    for (int fd = 3; fd < 1024; ++fd)
      if (fd != a && fd != b) close(fd);
  }

  pid_t pid_ = -1;
  pid_t timer_ = -1;
  int release_ = -1;
  bool held_ = false;
};

}  // namespace zelnor
