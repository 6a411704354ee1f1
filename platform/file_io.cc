#include "platform/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <bitset>
#include <cerrno>
#include <cstdint>
#include <string>

#include "platform/dir_cache.h"
#include "platform/dos_time.h"
#include "platform/path_resolve.h"
#include "platform/result_codes.h"
#include "platform/share_lock.h"

namespace zelnor {

namespace {

uint16_t FromErrno() { return Os2_Code_From_Errno(errno); }

}  // namespace

namespace {

// The last file Platform_Open opened and its mode, for Platform_File_Attributes
// right after the open (no second look at the file).
int g_last_fd = -1;
mode_t g_last_mode = 0;
int64_t g_last_size = 0;

// Descriptors that Platform_Open opened on plain files. A read of a plain
// file that returns less than asked has met the file's end, so the read
// ends there without asking again; anything else (a pipe, a device, a
// descriptor from elsewhere) is read until it reports the end.
constexpr int kTrackedFds = 4096;
std::bitset<kTrackedFds> g_plain_fds;

// The file position of a plain file, kept here once a seek named it: the
// seek costs no call, and each read or write goes to it in one positioned
// call and moves it on. -1: the system's own position counts. Every use of
// a plain descriptor's position goes through the functions below.
std::array<int64_t, kTrackedFds>& Positions() {
  static std::array<int64_t, kTrackedFds> positions = [] {
    std::array<int64_t, kTrackedFds> a;
    a.fill(-1);
    return a;
  }();
  return positions;
}

// The kept position of fd, or nullptr.
int64_t* Kept_Position(int fd) {
  if (fd < 0 || fd >= kTrackedFds) return nullptr;
  int64_t& at = Positions()[static_cast<std::size_t>(fd)];
  return at >= 0 ? &at : nullptr;
}

// The file a plain descriptor that Platform_Open opened refers to, from
// the open's own look at it (a descriptor's file never changes); ino 0 when
// not known.
struct FileIdentity {
  dev_t dev = 0;
  ino_t ino = 0;
};
std::array<FileIdentity, kTrackedFds> g_identities;

// Descriptors opened with kOpenFollowLink: their name may be a link.
std::bitset<kTrackedFds> g_followed_fds;

void Mark_Plain(int fd, bool plain) {
  if (fd >= 0 && fd < kTrackedFds) {
    g_plain_fds[static_cast<std::size_t>(fd)] = plain;
    Positions()[static_cast<std::size_t>(fd)] = -1;
    g_identities[static_cast<std::size_t>(fd)] = FileIdentity{};
    g_followed_fds[static_cast<std::size_t>(fd)] = false;
  }
}

bool Is_Marked_Plain(int fd) {
  return fd >= 0 && fd < kTrackedFds && g_plain_fds[static_cast<std::size_t>(fd)];
}

uint16_t AttributesOfMode(mode_t m) {
  if (S_ISDIR(m)) return 0x10;
  return static_cast<uint16_t>(0x20 | ((m & S_IWUSR) == 0 ? 0x01 : 0));
}

// The open itself. A write-only access to a file we may not read opens it
// write-only (flags then tell).
int OpenFile(const std::string& path, int& flags, mode_t create_mode, uint16_t mode) {
  int h = open(path.c_str(), flags, create_mode);
  if (h < 0 && errno == EACCES && (mode & 7) == 1) {
    flags = (flags & ~O_RDWR) | O_WRONLY;
    h = open(path.c_str(), flags, create_mode);
  }
  return h;
}

}  // namespace

uint16_t Platform_Open(std::string_view name, uint16_t mode, OpenAction action, int& fd) {
  fd = -1;
  if (Fault_Fires(FaultPoint::kOpen)) return FromErrno();

  // A replacing create needs write access to empty the file, whatever the
  // mode's own access; it is refused on read-only files like a writing open.
  const bool writing = (mode & 3) != 0 || action == OpenAction::kCreateReplace;
  int flags = O_CLOEXEC | (writing ? O_RDWR : O_RDONLY);
  if (action != OpenAction::kOpenExisting) flags |= O_CREAT;
  if (action == OpenAction::kCreateNew) flags |= O_EXCL;
  const bool plain_only = (mode & kOpenPlainOnly) != 0;
  // What is written or created is never reached through a symbolic link:
  // whatever the link points at stays as it is. A reading open follows one
  // (a sysop may link a nodelist or a configuration file), unless asked
  // not to. A pipe or device does not block the open; what was opened is
  // tested below.
  // A name the sysop wrote out may be his own link, also for writing;
  // an exclusive create still makes a new entry of its own.
  const bool follow_asked =
      (mode & kOpenFollowLink) != 0 && (mode & kOpenNoFollow) == 0 && action != OpenAction::kCreateNew;
  const bool no_follow = !follow_asked && (writing || action != OpenAction::kOpenExisting || plain_only ||
                                           (mode & kOpenNoFollow) != 0);
  if (no_follow) flags |= O_NOFOLLOW;
  // A pipe never holds the open itself; the flag is taken back below.
  flags |= O_NONBLOCK;
  // Never O_TRUNC: the share check must come before anything is emptied.
  // Every new file takes 0666 less the umask, as the sysop set it, so that
  // a mailer or editor of his group reads what the run makes; a rewritten
  // file gets the old file's bits. Only the compiled configuration narrows
  // its own (private_file.h).
  constexpr mode_t create_mode = 0666;

  int h = -1;
  std::string path;
  bool created = false;  // an exclusive create made the file
  bool entered = false;  // the name was not there before the open
  DirStamp before;       // the directory just before a create
  std::string exact;
  if (action == OpenAction::kOpenExisting && Resolve_Known_Exact(name, exact)) {
    // A file in a folder looked up before: the open itself looks for the
    // name as written; only a name it does not find is looked for in
    // another case.
    const int given_flags = flags;
    h = OpenFile(exact, flags, create_mode, mode);
    if (h < 0 && errno != ENOENT) {
      if (no_follow && errno == ELOOP) return os2::kNotPlainFile;
      return FromErrno();
    }
    if (h < 0) flags = given_flags;
    path = std::move(exact);
  }
  if (h < 0) {
    // An exclusive create asks the folder's listing whether the name exists
    // in any case; O_EXCL decides about the name as written.
    ResolvedPath rp = action == OpenAction::kCreateNew ? Resolve_Path_For_Create(name) : Resolve_Path(name);
    if (rp.path.empty()) return os2::kFileNotFound;
    if (!rp.parent_exists) return os2::kPathNotFound;
    if (!rp.exists && action == OpenAction::kOpenExisting) return os2::kFileNotFound;
    if (rp.exists && action == OpenAction::kCreateNew) return os2::kFileExists;
    if (rp.is_directory) return os2::kAccessDenied;
    // A create changes the directory: its cached listing follows the change.
    if (!rp.exists && (flags & O_CREAT) != 0)
      before = rp.parent.ok ? rp.parent : Dir_Stamp(Path_Directory_Of(rp.path));
    h = OpenFile(rp.path, flags, create_mode, mode);
    if (h < 0 && no_follow && errno == ELOOP) return os2::kNotPlainFile;
    if (h < 0) return FromErrno();
    path = std::move(rp.path);
    entered = !rp.exists;
    // O_EXCL made a new plain file; a create without it may have found one
    // that another program made meanwhile, which the stat below tells.
    created = entered && action == OpenAction::kCreateNew;
  }

  // What was opened: a file that this open made is a new plain file.
  struct stat st {};
  if (created) {
    st.st_mode = S_IFREG | S_IRUSR | S_IWUSR;
  } else if (fstat(h, &st) != 0) {
    uint16_t code = FromErrno();
    close(h);
    return code;
  }
  if (entered) {
    const std::string entry = Path_Name_Of(path);
    const DirEdit made{entry, true, S_ISREG(st.st_mode) ? DirKind::kFile : DirKind::kUnknown};
    if ((mode & kOpenRenamedAtOnce) != 0)
      Dir_Cache_Apply_Unstamped(Path_Directory_Of(path), before, {made});
    else
      Dir_Cache_Apply(Path_Directory_Of(path), before, {made});
  }
  if (S_ISDIR(st.st_mode)) {
    close(h);
    return os2::kAccessDenied;
  }
  if (plain_only && !S_ISREG(st.st_mode)) {
    close(h);
    return os2::kNotPlainFile;
  }
  // O_NONBLOCK means nothing to a plain file; anything else gets its
  // blocking reads and writes back (only the status flags count here, and
  // they are the ones just given).
  if (!S_ISREG(st.st_mode)) fcntl(h, F_SETFL, flags & ~O_NONBLOCK);
  // Read-only files refuse writing opens; root would ignore the mode bits.
  if (writing && !created && S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) == 0) {
    close(h);
    return os2::kAccessDenied;
  }
  uint16_t code = Share_Acquire(h, Share_Request_From_Mode(mode), flags);
  if (code != os2::kOk) {
    close(h);
    // A refused exclusive create leaves no file behind: it made the file.
    if (created && unlink(path.c_str()) == 0) Path_Cache_Forget_Parent(path);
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
  Mark_Plain(h, S_ISREG(st.st_mode));
  if (!created && S_ISREG(st.st_mode) && h < kTrackedFds)
    g_identities[static_cast<std::size_t>(h)] = FileIdentity{st.st_dev, st.st_ino};
  if (!no_follow && h < kTrackedFds) g_followed_fds[static_cast<std::size_t>(h)] = true;
  g_last_fd = h;
  g_last_mode = created ? 0 : st.st_mode;
  g_last_size = static_cast<int64_t>(st.st_size);
  return os2::kOk;
}

uint16_t Platform_Open_Claimed(std::string_view name, int& fd, ClaimedFile& file) {
  fd = -1;
  file.gone = false;
  if (Fault_Fires(FaultPoint::kOpen)) return FromErrno();
  // A pipe or device does not block the open; what was opened is tested
  // below.
  constexpr int kFlags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
  std::string path;
  int h = -1;
  if (Resolve_Known_Exact(name, path)) {
    h = open(path.c_str(), kFlags);
    if (h < 0 && errno != ENOENT) return errno == ELOOP ? os2::kNotPlainFile : FromErrno();
  }
  if (h < 0) {
    ResolvedPath rp = Resolve_Path(name);
    if (rp.path.empty() || (rp.parent_exists && !rp.exists)) return os2::kFileNotFound;
    if (!rp.parent_exists) return os2::kPathNotFound;
    if (rp.is_directory) return os2::kAccessDenied;
    h = open(rp.path.c_str(), kFlags);
    if (h < 0) return errno == ELOOP ? os2::kNotPlainFile : FromErrno();
    path = std::move(rp.path);
  }
  uint16_t code = Share_Acquire_Read_Claimed(h);
  struct stat st {};
  if (code == os2::kOk && fstat(h, &st) != 0) code = FromErrno();
  if (code == os2::kOk) {
    if (S_ISDIR(st.st_mode))
      code = os2::kAccessDenied;
    else if (!S_ISREG(st.st_mode))
      code = os2::kNotPlainFile;
    else if (st.st_nlink == 0)
      code = os2::kFileNotFound;
  }
  if (code != os2::kOk) {
    file.gone = code == os2::kFileNotFound;
    close(h);
    return code;
  }
  fd = h;
  Mark_Plain(h, true);
  g_last_fd = h;
  g_last_mode = st.st_mode;
  g_last_size = static_cast<int64_t>(st.st_size);
  file.path = std::move(path);
  file.dev = static_cast<uint64_t>(st.st_dev);
  file.ino = static_cast<uint64_t>(st.st_ino);
  file.mode = static_cast<uint32_t>(st.st_mode);
  file.uid = static_cast<uint32_t>(st.st_uid);
  file.gid = static_cast<uint32_t>(st.st_gid);
  file.size = static_cast<int64_t>(st.st_size);
  return os2::kOk;
}

namespace {
bool g_unnamed_refused = false;
}  // namespace

void Unnamed_Files_Refused() { g_unnamed_refused = true; }
void Unnamed_Files_Reset_For_Test() { g_unnamed_refused = false; }

uint16_t Platform_Create_Unnamed(std::string_view dir, uint16_t mode, int& fd) {
  fd = -1;
  // The name is given later through the process's view of its own
  // descriptors: without it the file could never be named.
  static const bool can_link = access("/proc/self/fd", X_OK) == 0;
  if (!can_link || g_unnamed_refused) return os2::kNotSupported;
  // A folder looked up before is taken as found then (the open tells
  // whether it is still there); another is looked up.
  std::string real;
  std::string probe(dir);
  if (probe.empty() || (probe.back() != '/' && probe.back() != '\\')) probe += '/';
  probe += 'x';
  if (Resolve_Known_Exact(probe, real)) {
    real = Path_Directory_Of(real);
  } else {
    struct stat st {};
    if (!Resolve_Directory(dir, real, st)) return os2::kPathNotFound;
  }
  // Read access too: the stream that writes it may read back what it wrote.
  const int flags = O_TMPFILE | O_RDWR | O_CLOEXEC;
  // 0666 less the umask, as every new file (see Platform_Open).
  int h = Fault_Fires(FaultPoint::kOpen) ? -1 : open(real.c_str(), flags, 0666);
  if (h < 0) {
    // Older kernels take the flag for O_DIRECTORY alone; some file systems
    // have no such files.
    if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) return os2::kNotSupported;
    return errno == ENOENT || errno == ENOTDIR ? os2::kPathNotFound : FromErrno();
  }
  // No share mode is taken: no other process can open a file that has no
  // name, and it is whole before it gets one.
  (void)mode;
  fd = h;
  Mark_Plain(h, true);
  g_last_fd = h;
  g_last_mode = 0;
  g_last_size = 0;
  return os2::kOk;
}

uint16_t Platform_File_Attributes(int fd, uint16_t& attributes, int64_t* size) {
  if (fd == g_last_fd && g_last_mode != 0) {
    attributes = AttributesOfMode(g_last_mode);
    if (size != nullptr) *size = g_last_size;
    return os2::kOk;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0) return FromErrno();
  attributes = AttributesOfMode(st.st_mode);
  if (size != nullptr) *size = static_cast<int64_t>(st.st_size);
  return os2::kOk;
}

uint16_t Platform_Read(int fd, void* buffer, uint32_t count, uint32_t& done) {
  done = 0;
  if (Fault_Fires(FaultPoint::kRead)) return FromErrno();
  auto* p = static_cast<char*>(buffer);
  const bool plain = Is_Marked_Plain(fd);
  int64_t* at = Kept_Position(fd);
  while (done < count) {
    const uint32_t want = count - done;
    ssize_t n = at != nullptr ? pread(fd, p + done, want, static_cast<off_t>(*at)) : read(fd, p + done, want);
    if (n < 0) {
      if (errno == EINTR) continue;
      return FromErrno();
    }
    if (n == 0) break;
    done += static_cast<uint32_t>(n);
    if (at != nullptr) *at += n;
    if (plain && static_cast<uint32_t>(n) < want) break;  // the end of the file
  }
  return os2::kOk;
}

namespace {

// Writes all of `count` bytes at `offset`, or at the file position when
// offset is negative.
uint16_t Write_All(int fd, int64_t offset, const void* buffer, uint32_t count, uint32_t& done) {
  done = 0;
  if (Fault_Fires(FaultPoint::kWrite)) return FromErrno();
  auto* p = static_cast<const char*>(buffer);
  int64_t* at = offset < 0 ? Kept_Position(fd) : nullptr;
  while (done < count) {
    const int64_t place = offset >= 0 ? offset + done : at != nullptr ? *at : -1;
    ssize_t n = place >= 0 ? pwrite(fd, p + done, count - done, static_cast<off_t>(place))
                           : write(fd, p + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return FromErrno();
    }
    if (n == 0) return os2::kDiskFull;
    done += static_cast<uint32_t>(n);
    if (at != nullptr) *at += n;
  }
  return os2::kOk;
}

}  // namespace

uint16_t Platform_Write(int fd, const void* buffer, uint32_t count, uint32_t& done) {
  return Write_All(fd, -1, buffer, count, done);
}

uint16_t Platform_Write_At(int fd, int64_t offset, const void* buffer, uint32_t count, uint32_t& done) {
  if (offset < 0) {
    done = 0;
    return os2::kInvalidParameter;
  }
  return Write_All(fd, offset, buffer, count, done);
}

uint16_t Platform_Seek(int fd, int64_t offset, int whence, int64_t& position) {
  if (Fault_Fires(FaultPoint::kSeek)) return FromErrno();
  if (Is_Marked_Plain(fd) && whence != SEEK_END) {
    // A plain file's position is only noted (whence SEEK_CUR needs one
    // noted before); the end needs the system.
    const int64_t* at = Kept_Position(fd);
    if (whence == SEEK_SET || at != nullptr) {
      const int64_t base = whence == SEEK_SET ? 0 : *at;
      if (offset > INT64_MAX - base || base + offset < 0) {
        errno = EINVAL;
        return FromErrno();
      }
      Positions()[static_cast<std::size_t>(fd)] = base + offset;
      position = base + offset;
      return os2::kOk;
    }
  }
  off_t r = lseek(fd, static_cast<off_t>(offset), whence);
  if (r < 0) return FromErrno();
  position = r;
  if (Is_Marked_Plain(fd)) Positions()[static_cast<std::size_t>(fd)] = r;
  return os2::kOk;
}

uint16_t Platform_Truncate(int fd, int64_t size) {
  if (Fault_Fires(FaultPoint::kTruncate)) return FromErrno();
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

bool Platform_Is_File_Named(int fd, std::string_view name) {
  // A name that leads to the descriptor's own file shows that the file
  // still has a name; the open's look at it says which file that is.
  struct stat open_st {};
  const FileIdentity* known =
      fd >= 0 && fd < kTrackedFds && g_identities[static_cast<std::size_t>(fd)].ino != 0
          ? &g_identities[static_cast<std::size_t>(fd)]
          : nullptr;
  if (known != nullptr) {
    open_st.st_dev = known->dev;
    open_st.st_ino = known->ino;
  } else if (fstat(fd, &open_st) != 0 || open_st.st_nlink == 0) {
    return false;
  }
  std::string path;
  if (!Resolve_Known_Exact(name, path)) {
    ResolvedPath rp = Resolve_Path(name);
    if (!rp.exists) return false;
    path = std::move(rp.path);
  }
  // A link put in the file's place names another entry, even one that
  // points at the file; unless the name was the sysop's link from the
  // start.
  const bool followed = fd >= 0 && fd < kTrackedFds && g_followed_fds[static_cast<std::size_t>(fd)];
  auto look = [followed](const std::string& p, struct stat& st) {
    return followed ? stat(p.c_str(), &st) : lstat(p.c_str(), &st);
  };
  struct stat named_st {};
  if (look(path, named_st) != 0) {
    // The name as written is gone: it may live on in another case.
    ResolvedPath rp = Resolve_Path(name);
    if (!rp.exists || look(rp.path, named_st) != 0) return false;
  }
  return named_st.st_dev == open_st.st_dev && named_st.st_ino == open_st.st_ino;
}

uint16_t Platform_Flush(int fd) {
  if (fsync(fd) != 0 && errno != EINVAL && errno != EROFS) return FromErrno();
  return os2::kOk;
}

uint16_t Platform_Close(int fd) {
  Mark_Plain(fd, false);
  if (Fault_Fires(FaultPoint::kClose)) {
    if (fd == g_last_fd) g_last_fd = -1;
    int err = errno;
    close(fd);  // the descriptor is gone either way
    errno = err;
    return FromErrno();
  }
  if (fd == g_last_fd) g_last_fd = -1;
  // After EINTR the descriptor is closed on Linux; retrying could close
  // another file's descriptor.
  if (close(fd) != 0 && errno != EINTR) return FromErrno();
  return os2::kOk;
}

uint16_t Platform_Lock_Range(int fd, int64_t start, int64_t length, bool lock) {
  if (start < 0 || length <= 0 || start >= kShareMarkerBase || length > kShareMarkerBase - start)
    return os2::kInvalidParameter;
  if (Fault_Fires(FaultPoint::kLock)) return FromErrno();
  struct flock fl {};
  fl.l_type = lock ? F_WRLCK : F_UNLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(start);
  fl.l_len = static_cast<off_t>(length);
  fl.l_pid = 0;
  if (fcntl(fd, F_OFD_SETLK, &fl) == 0) return os2::kOk;
  if (lock && errno == EBADF) {
    // A read-only descriptor can only hold a read lock (the system says so
    // before it looks at other locks); it still keeps every writer's lock
    // out.
    fl.l_type = F_RDLCK;
    if (fcntl(fd, F_OFD_SETLK, &fl) == 0) return os2::kOk;
  }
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
