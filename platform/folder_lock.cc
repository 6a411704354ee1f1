#include "platform/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dir_cache.h"
#include "platform/dos_time.h"
#include "platform/fault_seam.h"
#include "platform/path_resolve.h"
#include "platform/result_codes.h"
#include "platform/share_lock.h"

namespace zelnor {

namespace {

// The wish of a renumbering, on the directory's descriptor.
constexpr int64_t kWishByte = 1;

struct flock Byte(short type, int64_t at) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = at;
  fl.l_len = 1;
  fl.l_pid = 0;  // required for OFD locks
  return fl;
}

// Whether another open file description holds a lock on the byte. A file
// system without locks has no holders.
bool Held_By_Other(int fd, int64_t at) {
  struct flock fl = Byte(F_WRLCK, at);
  if (fcntl(fd, F_OFD_GETLK, &fl) != 0) return false;
  return fl.l_type != F_UNLCK;
}

// Takes a shared lock on the byte; false only when the system refuses it
// for another reason than missing lock support.
bool Take_Shared(int fd, int64_t at) {
  struct flock fl = Byte(F_RDLCK, at);
  if (fcntl(fd, F_OFD_SETLK, &fl) == 0) return true;
  return errno == EINVAL || errno == ENOLCK || errno == EOPNOTSUPP;
}

bool Same_File(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

FolderLock::~FolderLock() { Release(); }

uint16_t FolderLock::Open(std::string_view dir) {
  if (fd >= 0) return os2::kOk;
  ResolvedPath rp = Resolve_Path(dir);
  if (!rp.exists || !rp.is_directory) return os2::kPathNotFound;
  fd = open(rp.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  return fd >= 0 ? os2::kOk : Os2_Code_From_Errno(errno);
}

uint16_t FolderLock::Share(std::string_view dir) {
  uint16_t code = Open(dir);
  if (code != os2::kOk) return code;
  if (Held_By_Other(fd, kWishByte)) {
    // A renumbering waits: it gets the folder before this holder goes on.
    if (shared) flock(fd, LOCK_UN);
    shared = false;
    return os2::kLockViolation;
  }
  if (shared) return os2::kOk;
  if (flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK) return os2::kLockViolation;
  shared = true;  // held, or no locks here: nothing to take again
  return os2::kOk;
}

uint16_t FolderLock::Exclusive(std::string_view dir) {
  uint16_t code = Open(dir);
  if (code != os2::kOk) return code;
  Take_Shared(fd, kWishByte);
  shared = false;
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) return os2::kOk;
  return errno == EWOULDBLOCK ? os2::kLockViolation : os2::kOk;
}

void FolderLock::Release() {
  if (fd < 0) return;
  close(fd);  // the flock and the wish go with the descriptor
  fd = -1;
  shared = false;
}

uint16_t Platform_Claim_File(int fd, std::string_view path, int& claim) {
  claim = -1;
  struct stat held {};
  if (fstat(fd, &held) != 0) return Os2_Code_From_Errno(errno);
  ResolvedPath rp = Resolve_Path(path);
  if (!rp.exists) return os2::kFileNotFound;
  int h = open(rp.path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (h < 0) return errno == ENOENT ? os2::kFileNotFound : Os2_Code_From_Errno(errno);
  struct stat mine {};
  if (fstat(h, &mine) != 0 || !Same_File(mine, held)) {
    close(h);
    return os2::kFileNotFound;
  }
  // Taken first and tested after: of two copies that race, the one that
  // tests later sees the other's claim (at worst both give way and retry).
  if (!Take_Shared(h, kClaimByte)) {
    close(h);
    return os2::kSharingViolation;
  }
  if (Held_By_Other(h, kClaimByte)) {
    close(h);
    return os2::kSharingViolation;
  }
  // Claimed; the name must still lead to it: a copy that treated the
  // message before may have replaced or removed it meanwhile.
  struct stat now {};
  if (lstat(rp.path.c_str(), &now) != 0 || !Same_File(now, held)) {
    close(h);
    return os2::kFileNotFound;
  }
  claim = h;
  return os2::kOk;
}

void Platform_Claim_Reads_No_More(int fd) {
  if (fd >= 0) Share_Release_Markers(fd);
}

void Platform_Claim_Release(int& claim) {
  if (claim >= 0) Platform_Close(claim);
  claim = -1;
}

namespace {

// The mode bits a temporary file is made with (0666 less the umask).
mode_t Temp_File_Mode() {
  static const mode_t mode = [] {
    const mode_t mask = umask(0);
    umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
  }();
  return mode;
}

}  // namespace

uint16_t Platform_Replace_Held_Prepare(int held, const ClaimedFile& file, int temp_fd, bool read_only,
                                       uint32_t stamp, ReplaceStage& stage) {
  stage = ReplaceStage::kHold;
  if (held < 0 || temp_fd < 0) return os2::kInvalidHandle;
  if (Fault_Fires(FaultPoint::kOpen)) return Os2_Code_From_Errno(errno);
  // The hold is the claimed descriptor itself: what is tested is what gets
  // replaced.
  uint16_t code = Platform_Hold_For_Replace(held, stage);
  if (code != os2::kOk) return code;
  // Held; the name must still lead to it. Only another program (copies of
  // this one wait for the claim) can have removed or replaced it.
  struct stat st {};
  if (lstat(file.path.c_str(), &st) != 0) return Os2_Code_From_Errno(errno);
  if (!S_ISREG(st.st_mode)) return os2::kNotPlainFile;
  if (static_cast<uint64_t>(st.st_dev) != file.dev || static_cast<uint64_t>(st.st_ino) != file.ino)
    return os2::kFileNotFound;

  // The new file takes the old one's mode, its owner (a change of owner
  // clears set-id bits, which the mode then gives back) and the time. Only
  // root may give a file away; others keep theirs.
  mode_t mode = st.st_mode & 07777;
  if (read_only)
    mode &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
  else
    mode |= S_IWUSR;
  static const uid_t uid = geteuid();
  static const gid_t gid = getegid();
  const bool other_owner = st.st_uid != uid || st.st_gid != gid;
  if (other_owner) {
    if (fchown(temp_fd, st.st_uid, st.st_gid) != 0 && errno == EPERM)
      fchown(temp_fd, static_cast<uid_t>(-1), st.st_gid);  // the group alone, which a member may set
  }
  if (other_owner || mode != Temp_File_Mode()) fchmod(temp_fd, mode);
  if (stamp != 0) {
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_NOW;
    times[1].tv_sec = Dos_Time_To_Unix(stamp);
    times[1].tv_nsec = 0;
    futimens(temp_fd, times);
  }
  return os2::kOk;
}

uint16_t Platform_Replace_Held_Rename(std::string_view temp_name, const ClaimedFile& file, bool read_only,
                                      ReplaceStage& stage) {
  stage = ReplaceStage::kRename;
  std::string temp_path;
  if (!Resolve_Known_Exact(temp_name, temp_path)) {
    ResolvedPath temp = Resolve_Path(temp_name);
    if (!temp.exists) return temp.parent_exists ? os2::kFileNotFound : os2::kPathNotFound;
    temp_path = std::move(temp.path);
  }
  // A temporary file left to the caller stays one it can remove.
  auto keep_removable = [&]() {
    struct stat st {};
    if (read_only && lstat(temp_path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
      chmod(temp_path.c_str(), (st.st_mode & 07777) | S_IWUSR);
  };
  if (Fault_Fires(FaultPoint::kRename)) {
    const uint16_t code = Os2_Code_From_Errno(errno);
    keep_removable();
    return code;
  }
  const std::string dir = Path_Directory_Of(file.path);
  const bool one_dir = Path_Directory_Of(temp_path) == dir;
  // The temporary file was made just before: the listing's state after
  // that create stands for the folder's before the rename.
  const DirStamp before = one_dir ? Dir_Stamp_Recorded(dir) : DirStamp{};
  if (rename(temp_path.c_str(), file.path.c_str()) != 0) {
    const int err = errno;
    keep_removable();
    return Os2_Code_From_Errno(err);
  }
  if (one_dir) {
    Dir_Cache_Apply(dir, before, {{Path_Name_Of(temp_path), false}, {Path_Name_Of(file.path), true}});
  } else {
    Path_Cache_Forget_Parent(temp_path);
    Path_Cache_Forget_Parent(file.path);
  }
  return os2::kOk;
}

}  // namespace zelnor
