#include "platform/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/dir_cache.h"
#include "platform/dos_time.h"
#include "platform/path_resolve.h"
#include "platform/result_codes.h"
#include "platform/share_lock.h"

namespace zelnor {

namespace {

struct Fault {
  uint32_t countdown = 0;
  int err = 0;
};
Fault g_faults[4];

// True (with errno set) when the armed fault of this point fires now.
bool FaultFires(FaultPoint point) {
  Fault& f = g_faults[static_cast<int>(point)];
  if (f.countdown == 0) return false;
  if (--f.countdown != 0) return false;
  errno = f.err;
  return true;
}

uint16_t FromErrno() { return Os2_Code_From_Errno(errno); }

}  // namespace

void Fault_Arm(FaultPoint point, uint32_t nth, int err) {
  g_faults[static_cast<int>(point)] = Fault{nth, err};
}

void Fault_Disarm_All() {
  for (auto& f : g_faults) f = Fault{};
}

uint16_t Platform_Open(std::string_view name, uint16_t mode, OpenAction action, int& fd) {
  fd = -1;
  ResolvedPath rp = Resolve_Path(name);
  if (rp.path.empty()) return os2::kFileNotFound;
  if (!rp.parent_exists) return os2::kPathNotFound;
  if (!rp.exists && action == OpenAction::kOpenExisting) return os2::kFileNotFound;
  if (rp.exists && action == OpenAction::kCreateNew) return os2::kFileExists;
  if (rp.is_directory) return os2::kAccessDenied;

  // A replacing create needs write access to empty the file, whatever the
  // mode's own access; it is refused on read-only files like a writing open.
  bool writing = (mode & 3) != 0 || action == OpenAction::kCreateReplace;
  int flags = O_CLOEXEC | (writing ? O_RDWR : O_RDONLY);
  if (action != OpenAction::kOpenExisting) flags |= O_CREAT;
  if (action == OpenAction::kCreateNew) flags |= O_EXCL | O_NOFOLLOW;
  // A create changes the directory: its cached listing follows the change.
  DirStamp before;
  if (!rp.exists && (flags & O_CREAT) != 0)
    before = rp.parent.ok ? rp.parent : Dir_Stamp(Path_Directory_Of(rp.path));
  // Never O_TRUNC: the share check must come before anything is emptied.
  int h = open(rp.path.c_str(), flags, 0666);
  if (h < 0 && errno == EACCES && (mode & 7) == 1) {
    // Write-only access to a file we may not read: open it write-only.
    flags = (flags & ~O_RDWR) | O_WRONLY;
    h = open(rp.path.c_str(), flags, 0666);
  }
  if (h < 0) return FromErrno();

  struct stat st {};
  if (fstat(h, &st) != 0) {
    uint16_t code = FromErrno();
    close(h);
    return code;
  }
  if (!rp.exists) {
    Dir_Cache_Apply(
        Path_Directory_Of(rp.path), before,
        {{Path_Name_Of(rp.path), true, S_ISREG(st.st_mode) ? DirKind::kFile : DirKind::kUnknown}});
  }
  if (S_ISDIR(st.st_mode)) {
    close(h);
    return os2::kAccessDenied;
  }
  // Read-only files refuse writing opens; root would ignore the mode bits.
  if (writing && S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) == 0) {
    close(h);
    return os2::kAccessDenied;
  }
  uint16_t code = Share_Acquire(h, Share_Request_From_Mode(mode), flags);
  if (code != os2::kOk) {
    close(h);
    return code;
  }
  if (action == OpenAction::kCreateReplace) {
    code = Platform_Truncate(h, 0);
    if (code != os2::kOk) {
      close(h);
      return code;
    }
  }
  fd = h;
  return os2::kOk;
}

uint16_t Platform_Read(int fd, void* buffer, uint32_t count, uint32_t& done) {
  done = 0;
  if (FaultFires(FaultPoint::kRead)) return FromErrno();
  auto* p = static_cast<char*>(buffer);
  while (done < count) {
    ssize_t n = read(fd, p + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return FromErrno();
    }
    if (n == 0) break;
    done += static_cast<uint32_t>(n);
  }
  return os2::kOk;
}

uint16_t Platform_Write(int fd, const void* buffer, uint32_t count, uint32_t& done) {
  done = 0;
  if (FaultFires(FaultPoint::kWrite)) return FromErrno();
  auto* p = static_cast<const char*>(buffer);
  while (done < count) {
    ssize_t n = write(fd, p + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return FromErrno();
    }
    if (n == 0) return os2::kDiskFull;
    done += static_cast<uint32_t>(n);
  }
  return os2::kOk;
}

uint16_t Platform_Seek(int fd, int64_t offset, int whence, int64_t& position) {
  off_t r = lseek(fd, static_cast<off_t>(offset), whence);
  if (r < 0) return FromErrno();
  position = r;
  return os2::kOk;
}

uint16_t Platform_Truncate(int fd, int64_t size) {
  if (FaultFires(FaultPoint::kTruncate)) return FromErrno();
  while (ftruncate(fd, static_cast<off_t>(size)) != 0) {
    if (errno != EINTR) return FromErrno();
  }
  return os2::kOk;
}

uint16_t Platform_File_Size(int fd, int64_t& size) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return FromErrno();
  size = st.st_size;
  return os2::kOk;
}

uint16_t Platform_Flush(int fd) {
  if (fsync(fd) != 0 && errno != EINVAL && errno != EROFS) return FromErrno();
  return os2::kOk;
}

uint16_t Platform_Close(int fd) {
  if (FaultFires(FaultPoint::kClose)) {
    int err = errno;
    close(fd);  // the descriptor is gone either way
    errno = err;
    return FromErrno();
  }
  // After EINTR the descriptor is closed on Linux; retrying could close
  // another file's descriptor.
  if (close(fd) != 0 && errno != EINTR) return FromErrno();
  return os2::kOk;
}

uint16_t Platform_Lock_Range(int fd, int64_t start, int64_t length, bool lock) {
  if (start < 0 || length <= 0 || start >= kShareMarkerBase || length > kShareMarkerBase - start)
    return os2::kInvalidParameter;
  struct flock fl {};
  int acc = fcntl(fd, F_GETFL) & O_ACCMODE;
  // A read-only descriptor can only hold a read lock; it still keeps every
  // writer's lock out.
  fl.l_type = !lock ? F_UNLCK : (acc == O_RDONLY ? F_RDLCK : F_WRLCK);
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(start);
  fl.l_len = static_cast<off_t>(length);
  fl.l_pid = 0;
  if (fcntl(fd, F_OFD_SETLK, &fl) == 0) return os2::kOk;
  if (errno == EAGAIN || errno == EACCES) return os2::kLockViolation;
  return FromErrno();
}

uint16_t Platform_Set_File_Time(int fd, uint32_t stamp) {
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_NOW;
  times[1].tv_sec = Dos_Time_To_Unix(stamp);
  times[1].tv_nsec = 0;
  if (futimens(fd, times) != 0) return FromErrno();
  return os2::kOk;
}

uint16_t Platform_File_Time(int fd, uint32_t& stamp) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return FromErrno();
  stamp = Dos_Time_From_Unix(st.st_mtime);
  return os2::kOk;
}

}  // namespace zelnor
