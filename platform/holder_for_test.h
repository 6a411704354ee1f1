// Tests only: another process that holds a file (open with an open-mode
// word, or a byte locked) until told to let go, so share modes and locks
// can be tested between processes.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "platform/file_io.h"

namespace zelnor {

// Holds for HolderProcessForTest. The file opened with an open-mode word
// (made when missing):
inline std::function<bool()> Open_For_Test(const std::string& name, uint16_t mode) {
  return [name, mode] {
    int fd = -1;
    return Platform_Open(name, mode, OpenAction::kOpenOrCreate, fd) == 0;
  };
}

// A plain fcntl write lock on one byte of an existing file, as other
// software locks a message base:
inline std::function<bool()> Byte_Lock_For_Test(const std::string& name, off_t offset) {
  return [name, offset] {
    int fd = open(name.c_str(), O_RDWR);
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = offset;
    fl.l_len = 1;
    return fd >= 0 && fcntl(fd, F_SETLK, &fl) == 0;
  };
}

class HolderProcessForTest {
 public:
  // Starts the child and waits until it holds the file (or failed to).
  HolderProcessForTest(const std::string& name, uint16_t mode) : HolderProcessForTest(Open_For_Test(name, mode)) {}

  // The same for any hold: `hold` runs in the child and tells whether it
  // holds what it was to hold.
  explicit HolderProcessForTest(const std::function<bool()>& hold) {
    int ready[2], release[2];
    if (pipe(ready) != 0 || pipe(release) != 0) return;
    pid = fork();
    if (pid == 0) {
      CloseAllBut(ready[1], release[0]);
      char c = hold() ? 'y' : 'n';
      (void)!write(ready[1], &c, 1);
      (void)!read(release[0], &c, 1);  // returns when the parent lets go
      _exit(0);
    }
    close(ready[1]);
    close(release[0]);
    release_fd = release[1];
    char c = 'n';
    is_held = read(ready[0], &c, 1) == 1 && c == 'y';
    close(ready[0]);
  }
  ~HolderProcessForTest() {
    Release();
    if (timer_pid > 0) waitpid(timer_pid, nullptr, 0);
  }

  bool held() const { return is_held; }

  // Lets the file go and waits for the child to end.
  void Release() {
    if (release_fd >= 0) {
      close(release_fd);
      release_fd = -1;
    }
    if (pid > 0) {
      int status = 0;
      waitpid(pid, &status, 0);
      pid = -1;
    }
  }

  // Lets go after `ms` milliseconds, without waiting here.
  void ReleaseAfter(unsigned ms) {
    pid_t timer = fork();
    if (timer == 0) {
      CloseAllBut(release_fd, release_fd);
      usleep(ms * 1000);
      _exit(0);  // closing our copy of the pipe end is what lets go
    }
    int fd = release_fd;
    release_fd = -1;
    close(fd);  // now only the timer process keeps the pipe open
    timer_pid = timer;
  }

 private:
  // A child must not keep the parent's descriptors: they would keep the
  // parent's share markers alive after the parent closes them.
  static void CloseAllBut(int a, int b) {
    for (int fd = 3; fd < 1024; ++fd)
      if (fd != a && fd != b) close(fd);
  }

  pid_t pid = -1;
  pid_t timer_pid = -1;
  int release_fd = -1;
  bool is_held = false;
};

}  // namespace zelnor
