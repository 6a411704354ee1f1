#include "platform/path_ops.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/dir_cache.h"
#include "platform/dos_time.h"
#include "platform/fault_seam.h"
#include "platform/file_io.h"
#include "platform/path_resolve.h"
#include "platform/result_codes.h"
#include "platform/share_lock.h"

namespace zelnor {

namespace {

// The cached listings after a rename of `from_path` to `to_path`: the old
// name gone from its folder, the new one there in its own.
void Note_Rename(const std::string& from_dir, const DirStamp& from_before, const std::string& to_dir,
                 const DirStamp& to_before, bool one_dir, const std::string& from_path,
                 const std::string& to_path) {
  const std::string from_entry = Path_Name_Of(from_path);
  const std::string to_entry = Path_Name_Of(to_path);
  if (one_dir) {
    Dir_Cache_Apply(from_dir, from_before, {{from_entry, false}, {to_entry, true}});
  } else {
    Dir_Cache_Apply(from_dir, from_before, {{from_entry, false}});
    Dir_Cache_Apply(to_dir, to_before, {{to_entry, true}});
  }
}

uint16_t MissingCode(const ResolvedPath& rp) {
  return rp.parent_exists ? os2::kFileNotFound : os2::kPathNotFound;
}

// Opens the file the way a deny-all open would and keeps the descriptor so
// that nobody can open it while the caller works on the name. fd stays -1
// for entries that cannot carry share markers (directories, devices).
// `known` is the entry's lstat when the caller has just taken it.
uint16_t HoldDenyAll(const std::string& path, int& fd, const struct stat* known = nullptr) {
  fd = -1;
  struct stat st {};
  if (known != nullptr)
    st = *known;
  else if (lstat(path.c_str(), &st) != 0)
    return Os2_Code_From_Errno(errno);
  if (!S_ISREG(st.st_mode)) return os2::kOk;
  int h = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (h < 0) return errno == EACCES ? os2::kOk : Os2_Code_From_Errno(errno);
  ShareRequest deny_all;
  deny_all.read = true;
  deny_all.deny_read = deny_all.deny_write = true;
  uint16_t code = Share_Acquire(h, deny_all, O_RDONLY);
  if (code != os2::kOk) {
    close(h);
    return code;
  }
  fd = h;
  return os2::kOk;
}

// The effective ids do not change while the program runs.
uid_t Effective_Uid() {
  static const uid_t uid = geteuid();
  return uid;
}
gid_t Effective_Gid() {
  static const gid_t gid = getegid();
  return gid;
}

void Release(int fd) {
  if (fd >= 0) close(fd);
}

bool IsReadOnlyFile(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return false;
  return S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) == 0;
}

// rename() that never replaces: renameat2 with RENAME_NOREPLACE, or, on
// file systems without it, link and unlink (files) or a test (directories).
int RenameNoReplace(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return -1;
  struct stat st {};
  if (lstat(from.c_str(), &st) != 0) return -1;
  if (!S_ISDIR(st.st_mode)) {
    if (link(from.c_str(), to.c_str()) != 0) return -1;
    if (unlink(from.c_str()) != 0) {
      int err = errno;
      unlink(to.c_str());
      errno = err;
      return -1;
    }
    return 0;
  }
  if (lstat(to.c_str(), &st) == 0) {
    errno = EEXIST;
    return -1;
  }
  return rename(from.c_str(), to.c_str());
}

uint16_t DoRename(std::string_view from_name, std::string_view to_name, bool replace) {
  if (Fault_Fires(FaultPoint::kRename)) return Os2_Code_From_Errno(errno);
  ResolvedPath from = Resolve_Path(from_name);
  if (!from.exists) return MissingCode(from);
  ResolvedPath to = Resolve_Path(to_name);
  if (to.path.empty()) return os2::kFileNotFound;
  if (!to.parent_exists) return os2::kPathNotFound;

  // Each entry is looked at once; the tests below and the holds share it.
  struct stat from_st {
  }, to_st{};
  const bool from_known = lstat(from.path.c_str(), &from_st) == 0;
  const bool to_known = to.exists && lstat(to.path.c_str(), &to_st) == 0;

  std::string target = to.path;
  int held_to = -1;
  if (to.exists) {
    if (from_known && to_known && from_st.st_dev == to_st.st_dev && from_st.st_ino == to_st.st_ino) {
      // A change of case of the name itself: rename to the name as given.
      std::string given = Native_Separators(to_name);
      target = Path_Directory_Of(to.path);
      target =
          target.empty() ? Path_Name_Of(given) : (target == "/" ? "/" : target + "/") + Path_Name_Of(given);
      if (target == from.path) return os2::kOk;
    } else if (!replace) {
      return os2::kAccessDenied;
    } else {
      if (to.is_directory || (to_known && S_ISREG(to_st.st_mode) && (to_st.st_mode & S_IWUSR) == 0))
        return os2::kAccessDenied;
      uint16_t code = HoldDenyAll(to.path, held_to, to_known ? &to_st : nullptr);
      if (code != os2::kOk) return code;
    }
  }

  int held_from = -1;
  uint16_t code = HoldDenyAll(from.path, held_from, from_known ? &from_st : nullptr);
  if (code != os2::kOk) {
    Release(held_to);
    return code;
  }
  const std::string from_dir = Path_Directory_Of(from.path);
  const std::string to_dir = Path_Directory_Of(target);
  const bool one_dir = from_dir == to_dir;
  DirStamp from_before = Dir_Stamp(from_dir);
  DirStamp to_before = one_dir ? from_before : Dir_Stamp(to_dir);
  int rc;
  if (replace && to.exists && target == to.path)
    rc = rename(from.path.c_str(), target.c_str());
  else
    rc = RenameNoReplace(from.path, target);
  int err = errno;
  Release(held_from);
  Release(held_to);
  if (rc != 0) return err == EEXIST ? os2::kAccessDenied : Os2_Code_From_Errno(err);
  Note_Rename(from_dir, from_before, to_dir, to_before, one_dir, from.path, target);
  if (from.is_directory) Path_Cache_Forget_Directories();
  return os2::kOk;
}

}  // namespace

uint16_t Platform_Delete(std::string_view name) {
  if (Fault_Fires(FaultPoint::kDelete)) return Os2_Code_From_Errno(errno);
  ResolvedPath rp = Resolve_Path(name);
  if (!rp.exists) return MissingCode(rp);
  if (rp.is_directory || IsReadOnlyFile(rp.path)) return os2::kAccessDenied;
  int held = -1;
  uint16_t code = HoldDenyAll(rp.path, held);
  if (code != os2::kOk) return code;
  const std::string dir = Path_Directory_Of(rp.path);
  DirStamp before = Dir_Stamp(dir);
  int rc = unlink(rp.path.c_str());
  int err = errno;
  Release(held);
  if (rc != 0) return Os2_Code_From_Errno(err);
  Dir_Cache_Apply(dir, before, {{Path_Name_Of(rp.path), false}});
  return os2::kOk;
}

uint16_t Platform_Delete_Own(std::string_view name) {
  if (Fault_Fires(FaultPoint::kDelete)) return Os2_Code_From_Errno(errno);
  std::string path;
  if (!Resolve_Known_Exact(name, path)) {
    ResolvedPath rp = Resolve_Path(name);
    if (!rp.exists) return MissingCode(rp);
    path = std::move(rp.path);
  }
  const std::string dir = Path_Directory_Of(path);
  DirStamp before = Dir_Stamp(dir);
  if (unlink(path.c_str()) != 0) return Os2_Code_From_Errno(errno);
  Dir_Cache_Apply(dir, before, {{Path_Name_Of(path), false}});
  return os2::kOk;
}

uint16_t Platform_Create_Own(std::string_view name, std::string_view content) {
  if (Fault_Fires(FaultPoint::kOpen)) return Os2_Code_From_Errno(errno);
  std::string path;
  if (!Resolve_Known_Exact(name, path)) {
    ResolvedPath rp = Resolve_Path_For_Create(name);
    if (rp.path.empty()) return os2::kFileNotFound;
    if (!rp.parent_exists) return os2::kPathNotFound;
    path = std::move(rp.path);
  }
  const std::string dir = Path_Directory_Of(path);
  DirStamp before = Dir_Stamp(dir);
  // 0666 less the umask, as every new file: a mailer of another user reads
  // the busy flags and records.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return Os2_Code_From_Errno(errno);
  uint16_t code = os2::kOk;
  std::size_t done = 0;
  while (code == os2::kOk && done < content.size()) {
    if (Fault_Fires(FaultPoint::kWrite)) {
      code = Os2_Code_From_Errno(errno);
      break;
    }
    const ssize_t n = write(fd, content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      code = n < 0 ? Os2_Code_From_Errno(errno) : os2::kDiskFull;
    else
      done += static_cast<std::size_t>(n);
  }
  if (close(fd) != 0 && code == os2::kOk) code = Os2_Code_From_Errno(errno);
  if (code != os2::kOk) {
    unlink(path.c_str());
    Dir_Cache_Forget(dir);
    return code;
  }
  Dir_Cache_Apply(dir, before, {{Path_Name_Of(path), true, DirKind::kFile}});
  return os2::kOk;
}

uint16_t Platform_Rename(std::string_view from, std::string_view to) { return DoRename(from, to, false); }

uint16_t Platform_Rename_Held(int fd, std::string_view from_name, std::string_view to_name) {
  if (fd < 0) return os2::kInvalidHandle;
  if (Fault_Fires(FaultPoint::kRename)) return Os2_Code_From_Errno(errno);
  std::string from_path;
  const bool from_as_written = Resolve_Known_Exact(from_name, from_path);
  if (!from_as_written) {
    ResolvedPath from = Resolve_Path(from_name);
    if (!from.exists) return MissingCode(from);
    from_path = std::move(from.path);
  }
  ResolvedPath to = Resolve_Path_For_Create(to_name);
  if (to.path.empty()) return os2::kFileNotFound;
  if (!to.parent_exists) return os2::kPathNotFound;
  if (to.exists) return os2::kAccessDenied;
  const std::string from_dir = Path_Directory_Of(from_path);
  const std::string to_dir = Path_Directory_Of(to.path);
  const bool one_dir = from_dir == to_dir;
  DirStamp to_before = to.parent.ok ? to.parent : Dir_Stamp(to_dir);
  DirStamp from_before = one_dir ? to_before : Dir_Stamp(from_dir);
  int rc = RenameNoReplace(from_path, to.path);
  if (rc != 0 && errno == ENOENT && from_as_written) {
    // The name as written is not there: it may stand in another case.
    ResolvedPath from = Resolve_Path(from_name);
    if (!from.exists) return MissingCode(from);
    if (from.path != from_path) {
      from_path = std::move(from.path);
      rc = RenameNoReplace(from_path, to.path);
      if (rc != 0) return errno == EEXIST ? os2::kAccessDenied : Os2_Code_From_Errno(errno);
      // Found in a way the stamps above did not see: both listings are
      // read again when next needed.
      Path_Cache_Forget_Parent(from_path);
      Path_Cache_Forget_Parent(to.path);
      return os2::kOk;
    }
  }
  if (rc != 0) return errno == EEXIST ? os2::kAccessDenied : Os2_Code_From_Errno(errno);
  Note_Rename(from_dir, from_before, to_dir, to_before, one_dir, from_path, to.path);
  return os2::kOk;
}

uint16_t Platform_Link_Unnamed(int fd, std::string_view to_name) {
  if (fd < 0) return os2::kInvalidHandle;
  ResolvedPath to = Resolve_Path_For_Create(to_name);
  if (to.path.empty()) return os2::kFileNotFound;
  if (!to.parent_exists) return os2::kPathNotFound;
  if (to.exists) return os2::kAccessDenied;
  const std::string to_dir = Path_Directory_Of(to.path);
  DirStamp before = to.parent.ok ? to.parent : Dir_Stamp(to_dir);
  char self[40];
  snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
  if (Fault_Fires(FaultPoint::kRename)) {
    // A test's fault stands for any refusal of the link.
    const int err = errno;
    if (err == EPERM) Unnamed_Files_Refused();
    return err == EPERM ? os2::kNotSupported : Os2_Code_From_Errno(err);
  }
  // The link never replaces: a name taken meanwhile gives EEXIST. The
  // descriptor itself is linked where the kernel lets this process do it
  // (Linux 6.10 on for the file's own opener, or with CAP_DAC_READ_SEARCH);
  // elsewhere through its /proc entry, which costs a path walk more.
  static bool empty_path_refused = false;
  int rc = -1;
  if (!empty_path_refused) {
    rc = linkat(fd, "", AT_FDCWD, to.path.c_str(), AT_EMPTY_PATH);
    if (rc != 0 && (errno == ENOENT || errno == EPERM || errno == EINVAL)) {
      // Refused, or the folder is gone: the /proc way tells which.
      rc = linkat(AT_FDCWD, self, AT_FDCWD, to.path.c_str(), AT_SYMLINK_FOLLOW);
      if (rc == 0) empty_path_refused = true;
    }
  } else {
    rc = linkat(AT_FDCWD, self, AT_FDCWD, to.path.c_str(), AT_SYMLINK_FOLLOW);
  }
  if (rc != 0) {
    const int err = errno;
    if (err == EEXIST) return os2::kAccessDenied;
    if (err == ENOSPC || err == EDQUOT || err == EIO || err == EROFS || err == EMLINK || err == ENAMETOOLONG)
      return Os2_Code_From_Errno(err);
    // Refused as such (a system that does not let a process name its files
    // this way): no more are made.
    Unnamed_Files_Refused();
    return os2::kNotSupported;
  }
  Dir_Cache_Apply(to_dir, before, {{Path_Name_Of(to.path), true, DirKind::kFile}});
  return os2::kOk;
}

uint16_t Platform_Rename_Replace(std::string_view from, std::string_view to) {
  return DoRename(from, to, true);
}

uint16_t Platform_Hold_For_Replace(int held, ReplaceStage& stage) {
  ShareRequest deny_all;
  deny_all.read = true;
  deny_all.deny_read = deny_all.deny_write = true;
  uint16_t code = Share_Acquire(held, deny_all, O_RDONLY);
  if (code != os2::kOk) {
    ShareRequest write_access;
    write_access.write = true;
    if (code == os2::kSharingViolation && Share_Test(held, write_access) != os2::kOk)
      stage = ReplaceStage::kProtection;
  }
  return code;
}

uint16_t Platform_Replace_File(std::string_view temp_name, std::string_view old_name, bool read_only,
                               uint32_t stamp, ReplaceStage& stage) {
  stage = ReplaceStage::kHold;
  if (Fault_Fires(FaultPoint::kOpen)) return Os2_Code_From_Errno(errno);
  // Both names are taken as written in a folder looked up before: the open
  // of the old file and the first change of the new one find out whether
  // they exist, and only a name they miss is looked for in another case.
  constexpr int kHoldFlags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
  std::string old_path;
  int held = -1;
  if (Resolve_Known_Exact(old_name, old_path)) {
    held = open(old_path.c_str(), kHoldFlags);
    if (held < 0 && errno != ENOENT) return errno == ELOOP ? os2::kNotPlainFile : Os2_Code_From_Errno(errno);
  }
  if (held < 0) {
    ResolvedPath old = Resolve_Path(old_name);
    if (!old.exists) return MissingCode(old);
    if (old.is_directory) return os2::kAccessDenied;
    old_path = std::move(old.path);
    // The hold: one open of the old file, tested and marked deny-all on the
    // descriptor itself, so that what is tested is what gets replaced.
    held = open(old_path.c_str(), kHoldFlags);
    if (held < 0) return errno == ELOOP ? os2::kNotPlainFile : Os2_Code_From_Errno(errno);
  }
  std::string temp_path;
  const bool temp_as_written = Resolve_Known_Exact(temp_name, temp_path);
  if (!temp_as_written) {
    ResolvedPath temp = Resolve_Path(temp_name);
    if (!temp.exists) {
      close(held);
      return MissingCode(temp);
    }
    temp_path = std::move(temp.path);
  }
  struct stat st {};
  if (fstat(held, &st) != 0) {
    uint16_t code = Os2_Code_From_Errno(errno);
    close(held);
    return code;
  }
  if (!S_ISREG(st.st_mode)) {
    close(held);
    return os2::kNotPlainFile;
  }
  uint16_t code = Platform_Hold_For_Replace(held, stage);
  if (code != os2::kOk) {
    close(held);
    return code;
  }

  // The new file takes the old one's mode, its owner (a change of owner
  // clears set-id bits, which the mode then gives back) and the time. Only
  // root may give a file away; others keep theirs.
  mode_t mode = st.st_mode & 07777;
  if (read_only)
    mode &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
  else
    mode |= S_IWUSR;
  if (chmod(temp_path.c_str(), mode) != 0 && errno == ENOENT && temp_as_written) {
    ResolvedPath temp = Resolve_Path(temp_name);
    if (!temp.exists) {
      close(held);
      return MissingCode(temp);
    }
    temp_path = std::move(temp.path);
    chmod(temp_path.c_str(), mode);
  }
  const char* tp = temp_path.c_str();
  if (st.st_uid != Effective_Uid() || st.st_gid != Effective_Gid()) {
    if (lchown(tp, st.st_uid, st.st_gid) != 0 && errno == EPERM)
      lchown(tp, static_cast<uid_t>(-1), st.st_gid);  // the group alone, which a member may set
    chmod(tp, mode);                                  // a change of owner clears set-id bits
  }
  if (stamp != 0) {
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_NOW;
    times[1].tv_sec = Dos_Time_To_Unix(stamp);
    times[1].tv_nsec = 0;
    utimensat(AT_FDCWD, tp, times, AT_SYMLINK_NOFOLLOW);
  }

  stage = ReplaceStage::kRename;
  // A temporary file left to the caller stays one it can remove.
  auto keep_removable = [&]() {
    if (read_only) chmod(tp, mode | S_IWUSR);
  };
  if (Fault_Fires(FaultPoint::kRename)) {
    code = Os2_Code_From_Errno(errno);
    close(held);
    keep_removable();
    return code;
  }
  const std::string from_dir = Path_Directory_Of(temp_path);
  const std::string to_dir = Path_Directory_Of(old_path);
  const bool one_dir = from_dir == to_dir;
  DirStamp from_before = Dir_Stamp(from_dir);
  DirStamp to_before = one_dir ? from_before : Dir_Stamp(to_dir);
  int rc = rename(tp, old_path.c_str());
  int err = errno;
  close(held);
  if (rc != 0) {
    keep_removable();
    return Os2_Code_From_Errno(err);
  }
  Note_Rename(from_dir, from_before, to_dir, to_before, one_dir, temp_path, old_path);
  return os2::kOk;
}

uint16_t Platform_Hard_Link(std::string_view from, std::string_view to) {
  ResolvedPath source = Resolve_Path(from);
  if (source.path.empty() || !source.exists) return os2::kFileNotFound;
  ResolvedPath target = Resolve_Path(to);
  if (target.path.empty()) return os2::kPathNotFound;
  if (target.exists) return os2::kAccessDenied;
  if (!target.parent_exists) return os2::kPathNotFound;
  if (link(source.path.c_str(), target.path.c_str()) != 0) return Os2_Code_From_Errno(errno);
  Path_Cache_Forget_Parent(target.path);
  return os2::kOk;
}

uint16_t Platform_Make_Dir(std::string_view name) {
  ResolvedPath rp = Resolve_Path(name);
  if (rp.path.empty()) return os2::kPathNotFound;
  if (rp.exists) return os2::kAccessDenied;
  if (!rp.parent_exists) return os2::kPathNotFound;
  const std::string dir = Path_Directory_Of(rp.path);
  DirStamp before = Dir_Stamp(dir);
  if (mkdir(rp.path.c_str(), 0777) != 0) return Os2_Code_From_Errno(errno);
  Dir_Cache_Apply(dir, before, {{Path_Name_Of(rp.path), true, DirKind::kDirectory}});
  Path_Cache_Forget_Directories();  // an exact name now found first
  return os2::kOk;
}

uint16_t Platform_Remove_Dir(std::string_view name) {
  ResolvedPath rp = Resolve_Path(name);
  if (!rp.exists) return rp.parent_exists ? os2::kPathNotFound : os2::kPathNotFound;
  const std::string dir = Path_Directory_Of(rp.path);
  DirStamp before = Dir_Stamp(dir);
  if (rmdir(rp.path.c_str()) != 0) return Os2_Code_From_Errno(errno);
  Dir_Cache_Apply(dir, before, {{Path_Name_Of(rp.path), false}});
  Dir_Cache_Forget(rp.path);
  Path_Cache_Forget_Directories();
  return os2::kOk;
}

uint16_t Platform_Set_Attributes(std::string_view name, uint16_t attributes) {
  ResolvedPath rp = Resolve_Path(name);
  if (!rp.exists) return MissingCode(rp);
  // The entry itself is changed, never what a link of that name points at.
  struct stat st {};
  if (lstat(rp.path.c_str(), &st) != 0) return Os2_Code_From_Errno(errno);
  if (S_ISLNK(st.st_mode)) return os2::kNotPlainFile;
  if (!S_ISREG(st.st_mode)) return os2::kOk;
  auto bits = [attributes](mode_t old) {
    mode_t m = old & 07777;
    if (attributes & 0x01)
      m &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
    else
      m |= S_IWUSR;
    return m;
  };
  // The change goes to the open file, so a link or anything else put in
  // the file's place meanwhile is not followed.
  int h = open(rp.path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (h < 0) {
    if (errno == ELOOP) return os2::kNotPlainFile;
    if (errno != EACCES) return Os2_Code_From_Errno(errno);
    // A file we may not read carries no share markers of ours; its bits
    // change by name, still without following a link.
    const mode_t m = bits(st.st_mode);
    if (m == (st.st_mode & 07777)) return os2::kOk;
    if (fchmodat(AT_FDCWD, rp.path.c_str(), m, AT_SYMLINK_NOFOLLOW) == 0) return os2::kOk;
    return errno == EOPNOTSUPP ? os2::kNotPlainFile : Os2_Code_From_Errno(errno);
  }
  uint16_t code = fstat(h, &st) == 0 ? os2::kOk : Os2_Code_From_Errno(errno);
  if (code == os2::kOk && S_ISREG(st.st_mode)) {
    ShareRequest write_access;
    write_access.write = true;
    code = Share_Test(h, write_access);
    const mode_t m = bits(st.st_mode);
    if (code == os2::kOk && m != (st.st_mode & 07777) && fchmod(h, m) != 0) code = Os2_Code_From_Errno(errno);
  }
  close(h);
  return code;
}

uint16_t Platform_Disk_Space(std::string_view path, uint64_t& total, uint64_t& free) {
  total = free = 0;
  std::string real = ".";
  if (!path.empty()) {
    ResolvedPath rp = Resolve_Path(path);
    if (!rp.exists) return MissingCode(rp);
    real = rp.path;
  }
  struct statvfs vfs {};
  if (statvfs(real.c_str(), &vfs) != 0) return Os2_Code_From_Errno(errno);
  total = static_cast<uint64_t>(vfs.f_blocks) * vfs.f_frsize;
  free = static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
  return os2::kOk;
}

bool Platform_Is_Plain_File(std::string_view name) {
  ResolvedPath rp = Resolve_Path(name);
  if (!rp.exists) return false;
  struct stat st {};
  return lstat(rp.path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

ExactEntry Platform_Exact_Entry(std::string_view name) {
  ExactEntry entry;
  const std::string path = Native_Separators(name);
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return entry;
  entry.exists = true;
  entry.plain = S_ISREG(st.st_mode);
  if (entry.plain) entry.size = st.st_size;
  entry.modified_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return entry;
}

}  // namespace zelnor
