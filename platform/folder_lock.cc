#include "platform/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/path_resolve.h"
#include "platform/result_codes.h"
#include "platform/share_lock.h"

namespace zelnor {

namespace {

// The wish of a renumbering, on the directory's descriptor.
constexpr int64_t kWishByte = 1;
// A message claim, on the message file: above the share markers and their
// gate (kShareMarkerBase + 0 to 4).
constexpr int64_t kClaimByte = kShareMarkerBase + 8;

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
  if (fd_ >= 0) return os2::kOk;
  ResolvedPath rp = Resolve_Path(dir);
  if (!rp.exists || !rp.is_directory) return os2::kPathNotFound;
  fd_ = open(rp.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  return fd_ >= 0 ? os2::kOk : Os2_Code_From_Errno(errno);
}

uint16_t FolderLock::Share(std::string_view dir) {
  uint16_t code = Open(dir);
  if (code != os2::kOk) return code;
  if (Held_By_Other(fd_, kWishByte)) return os2::kLockViolation;
  if (flock(fd_, LOCK_SH | LOCK_NB) == 0) return os2::kOk;
  return errno == EWOULDBLOCK ? os2::kLockViolation : os2::kOk;  // no locks here: nothing to keep
}

uint16_t FolderLock::Exclusive(std::string_view dir) {
  uint16_t code = Open(dir);
  if (code != os2::kOk) return code;
  Take_Shared(fd_, kWishByte);
  if (flock(fd_, LOCK_EX | LOCK_NB) == 0) return os2::kOk;
  return errno == EWOULDBLOCK ? os2::kLockViolation : os2::kOk;
}

void FolderLock::Release() {
  if (fd_ < 0) return;
  close(fd_);  // the flock and the wish go with the descriptor
  fd_ = -1;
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

void Platform_Claim_Release(int& claim) {
  if (claim >= 0) close(claim);
  claim = -1;
}

}  // namespace zelnor
