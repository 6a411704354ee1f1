#include "platform/share_lock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/fault_seam.h"
#include "platform/result_codes.h"

namespace zelnor {

namespace {

enum Marker : int64_t { kOpenRead = 1, kOpenWrite = 2, kDenyRead = 3, kDenyWrite = 4 };
constexpr int64_t kGate = 0;

struct flock Range(short type, int64_t marker) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = kShareMarkerBase + marker;
  fl.l_len = 1;
  fl.l_pid = 0;  // required for OFD locks
  return fl;
}

// The markers a request takes and the markers of other opens that refuse
// it, as bit sets (bit m for marker m).
unsigned TakenBy(const ShareRequest& req) {
  return (req.read ? 1u << kOpenRead : 0) | (req.write ? 1u << kOpenWrite : 0) |
         (req.deny_read ? 1u << kDenyRead : 0) | (req.deny_write ? 1u << kDenyWrite : 0);
}

unsigned RefusedBy(const ShareRequest& req) {
  return (req.read ? 1u << kDenyRead : 0) | (req.write ? 1u << kDenyWrite : 0) |
         (req.deny_read ? 1u << kOpenRead : 0) | (req.deny_write ? 1u << kOpenWrite : 0);
}

constexpr unsigned kEveryMarker =
    (1u << kOpenRead) | (1u << kOpenWrite) | (1u << kDenyRead) | (1u << kDenyWrite);

// An open that denies both reading and writing refuses, and is refused by,
// every other open that holds a marker (each holds "open for reading" or
// "open for writing"), so taking and testing all four markers in one range
// each changes nothing about who is refused and costs one call apiece.
unsigned Taken(const ShareRequest& req) {
  return req.deny_read && req.deny_write ? kEveryMarker : TakenBy(req);
}
unsigned Refused(const ShareRequest& req) {
  return req.deny_read && req.deny_write ? kEveryMarker : RefusedBy(req);
}

// Calls f(first, count) for every run of adjacent markers in the set, so a
// request costs one system call per run instead of one per marker.
template <typename F>
bool ForEachRun(unsigned set, F f) {
  for (int64_t m = kOpenRead; m <= kDenyWrite; ++m) {
    if ((set & (1u << m)) == 0) continue;
    int64_t count = 1;
    while (m + count <= kDenyWrite && (set & (1u << (m + count))) != 0) ++count;
    if (!f(m, count)) return false;
    m += count;
  }
  return true;
}

// Does any other open file description hold a lock on one of the markers?
// Errors of the query count as "no": a file system without locks shares.
bool Conflicts(int fd, const ShareRequest& req) {
  return !ForEachRun(Refused(req), [fd](int64_t first, int64_t count) {
    struct flock fl = Range(F_WRLCK, first);
    fl.l_len = count;
    if (fcntl(fd, F_OFD_GETLK, &fl) != 0) return true;
    return fl.l_type == F_UNLCK;
  });
}

// Markers are shared (read) locks, so any number of opens can hold the same
// one. A descriptor that cannot read cannot hold a read lock; the layer opens
// writing modes read-write for that reason, and a descriptor that is
// write-only after all (no read permission) takes no markers and is only
// tested.
bool Take(int fd, const ShareRequest& req, bool can_read) {
  if (!can_read) return true;
  return ForEachRun(Taken(req), [fd](int64_t first, int64_t count) {
    struct flock fl = Range(F_RDLCK, first);
    fl.l_len = count;
    if (fcntl(fd, F_OFD_SETLK, &fl) == 0) return true;
    // Locks not supported here: nothing to enforce.
    return errno == EINVAL || errno == ENOLCK || errno == EOPNOTSUPP;
  });
}

void ReleaseAll(int fd) {
  struct flock fl {};
  fl.l_type = F_UNLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = kShareMarkerBase;
  fl.l_len = 5;
  fcntl(fd, F_OFD_SETLK, &fl);
}

// Whether another open file description holds a lock on the byte.
bool Held_By_Other(int fd, int64_t marker) {
  struct flock fl = Range(F_WRLCK, marker);
  return fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
}

constexpr int64_t kClaimMarker = kClaimByte - kShareMarkerBase;

}  // namespace

ShareRequest Share_Request_From_Mode(uint16_t mode) {
  ShareRequest r;
  switch (mode & 7) {
    case 1:
      r.write = true;
      break;
    case 2:
      r.read = r.write = true;
      break;
    default:
      r.read = true;
      break;
  }
  switch (mode & 0x70) {
    case 0x10:
      r.deny_read = r.deny_write = true;
      break;
    case 0x20:
      r.deny_write = true;
      break;
    case 0x30:
      r.deny_read = true;
      break;
    default:
      break;
  }
  return r;
}

uint16_t Share_Test(int fd, const ShareRequest& req) {
  return Conflicts(fd, req) ? os2::kSharingViolation : os2::kOk;
}

uint16_t Share_Acquire(int fd, const ShareRequest& req) { return Share_Acquire(fd, req, fcntl(fd, F_GETFL)); }

uint16_t Share_Acquire_Read_Claimed(int fd) {
  if (Fault_Fires(FaultPoint::kLock)) return Os2_Code_From_Errno(errno);
  // Taken first and tested after, as every open does: of two that race, the
  // one that tests later sees the other.
  struct flock fl = Range(F_RDLCK, kOpenRead);
  if (fcntl(fd, F_OFD_SETLK, &fl) != 0) {
    if (errno == EINVAL || errno == ENOLCK || errno == EOPNOTSUPP) return os2::kOk;  // no locks here
    // A deny-all open of a writer holds the markers exclusively.
    return errno == EAGAIN || errno == EACCES ? os2::kSharingViolation : Os2_Code_From_Errno(errno);
  }
  auto drop = [fd]() {
    struct flock all = Range(F_UNLCK, kOpenRead);
    all.l_len = kClaimMarker - kOpenRead + 1;
    fcntl(fd, F_OFD_SETLK, &all);
  };
  fl = Range(F_RDLCK, kClaimMarker);
  if (fcntl(fd, F_OFD_SETLK, &fl) != 0) {
    const int err = errno;
    if (err == EINVAL || err == ENOLCK || err == EOPNOTSUPP) return os2::kOk;
    drop();
    return err == EAGAIN || err == EACCES ? os2::kSharingViolation : Os2_Code_From_Errno(err);
  }
  // Between "denies reading" and the claim lie only bytes that refuse a
  // reader nothing ("denies writing", unused ones): when the look finds
  // nothing, neither of the two is held by another.
  fl = Range(F_WRLCK, kDenyRead);
  fl.l_len = kClaimMarker - kDenyRead + 1;
  if (fcntl(fd, F_OFD_GETLK, &fl) != 0 || fl.l_type == F_UNLCK) return os2::kOk;
  if (!Held_By_Other(fd, kDenyRead) && !Held_By_Other(fd, kClaimMarker)) return os2::kOk;
  drop();
  return os2::kSharingViolation;
}

void Share_Release_Markers(int fd) { ReleaseAll(fd); }

uint16_t Share_Acquire(int fd, const ShareRequest& req, int open_flags) {
  if (Fault_Fires(FaultPoint::kLock)) return Os2_Code_From_Errno(errno);
  int acc = open_flags & O_ACCMODE;
  bool can_read = acc == O_RDONLY || acc == O_RDWR;
  bool can_write = acc == O_WRONLY || acc == O_RDWR;

  if (req.deny_read && req.deny_write && can_write) {
    // A deny-all open refuses every other open and is refused by every
    // other open that holds a marker. On a descriptor that may hold an
    // exclusive lock, one exclusive lock over all four markers tests and
    // takes in one step: it is granted only while no other open holds a
    // marker, and while it is held every other open's take (a shared lock
    // on its markers) and test (a look for locks on the markers it is
    // refused by) meet it. No gate is needed: nothing lies between the test
    // and the take.
    struct flock fl = Range(F_WRLCK, kOpenRead);
    fl.l_len = kDenyWrite - kOpenRead + 1;
    if (fcntl(fd, F_OFD_SETLK, &fl) == 0) return os2::kOk;
    if (errno == EINVAL || errno == ENOLCK || errno == EOPNOTSUPP) return os2::kOk;  // no locks here
    return os2::kSharingViolation;
  }

  // Markers are taken first and tested afterwards. Of two opens that race,
  // the one that tests later always sees the other's markers, so two
  // conflicting opens can never both succeed (at worst both are refused and
  // retry). The gate byte, held exclusively while taking and testing,
  // serialises the descriptors that can hold it (writable ones) so that
  // they never refuse each other spuriously; read-only descriptors cannot
  // hold an exclusive lock and rely on the take-then-test order alone.
  bool gated = false;
  if (can_write) {
    struct flock g = Range(F_WRLCK, kGate);
    int rc;
    do {
      rc = fcntl(fd, F_OFD_SETLKW, &g);
    } while (rc != 0 && errno == EINTR);
    gated = rc == 0;
  }

  bool ok = Take(fd, req, can_read);
  if (ok && Conflicts(fd, req)) ok = false;
  if (!ok) ReleaseAll(fd);

  if (gated) {
    struct flock g = Range(F_UNLCK, kGate);
    fcntl(fd, F_OFD_SETLK, &g);
  }
  return ok ? os2::kOk : os2::kSharingViolation;
}

}  // namespace zelnor
