// Directory listings kept in memory, for finding names without regard to
// case and for directory searches.
//
// A listing is reused while its directory keeps its identity (device and
// inode) and its change time (st_ctim, to the nanosecond); a change by any
// program gives the directory a new change time, and the listing is then read
// again. The program's own creates, renames and deletes do not throw the
// listing away: they update it in place and record the change time that
// their change left, provided the listing was current just before it (the
// directory still had the recorded change time). So a folder that only this
// program changes is read once, however many messages it writes.
//
// Nothing that must be exact rests on a listing: new names are created with
// O_CREAT|O_EXCL, renames never replace, and both report a collision
// themselves. Callers that must see every file other programs added before
// they started (a folder walk, a rescan, a free-number search) may ask for
// a fresh read; that costs one listing per walk, not one per message.
//
// Limits, and why they are bearable: a change by another program in the
// very moment between the program's own change and its stat of the folder
// afterwards is taken for part of its own change; and kernels with coarse
// time stamps (before multigrain time stamps, Linux 6.13) may give two
// changes within one clock tick the same change time. Either way the
// listing misses a name until the folder changes again or is read afresh;
// the fresh read at the start of every walk, rescan and free-number search
// bounds the effect, and the exact decisions never depend on it.
#pragma once

#include <sys/stat.h>
#include <time.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace zelnor {

// Kinds of entries as the listing knows them without a stat.
enum class DirKind : unsigned char { kUnknown, kFile, kDirectory };

struct DirName {
  std::string name;
  DirKind kind = DirKind::kUnknown;
  bool operator<(std::string_view other) const { return name < other; }
};

// A descriptor of a listed directory (O_PATH), closed with the listing: the
// program's own changes of the directory look at its change time through
// it, without walking its path again.
class DirHandle {
 public:
  DirHandle() = default;
  DirHandle(DirHandle&& other) noexcept : fd(other.fd) { other.fd = -1; }
  DirHandle& operator=(DirHandle&& other) noexcept;
  DirHandle(const DirHandle&) = delete;
  DirHandle& operator=(const DirHandle&) = delete;
  ~DirHandle();
  void Reset(int new_fd = -1);

  int fd = -1;
};

struct DirListing {
  dev_t dev = 0;
  ino_t ino = 0;
  struct timespec ctime {};
  DirHandle handle;
  // Folded name (a-z upper-cased) -> the names on disk with that folding,
  // in byte order. "." and ".." are not listed.
  std::map<std::string, std::vector<DirName>> by_folded;
};

// The directory's listing (real_dir a system path; "" or "." the current
// directory) given the directory's stat `st`, taken by the caller just now.
// The cached listing is used while it matches `st`; otherwise, or when
// `fresh`, the directory is read again. Null when it cannot be read (errno
// set). The pointer stays valid until the next call into this cache.
const DirListing* Dir_Listing_Get(const std::string& real_dir, const struct stat& st, bool fresh);

// The state of a directory just before the program changes it.
struct DirStamp {
  bool ok = false;
  dev_t dev = 0;
  ino_t ino = 0;
  struct timespec ctime {};
};
DirStamp Dir_Stamp(const std::string& real_dir);

// One name that the program's own change added to or removed from a directory.
struct DirEdit {
  std::string_view name;
  bool added;
  // The kind of an added entry; unknown takes the kind of the entry that the
  // same change removed (a rename).
  DirKind kind = DirKind::kUnknown;
};

// Records the program's own change of real_dir, made after `before` was
// taken: the cached listing, if it was current at `before`, gets the edits
// and the directory's present change time; otherwise it is dropped.
void Dir_Cache_Apply(const std::string& real_dir, const DirStamp& before,
                     std::initializer_list<DirEdit> edits);

// Forgets the listing of one directory (after a change whose effect on the
// names is not known).
void Dir_Cache_Forget(const std::string& real_dir);

// Tests only: how many times a directory has been read since the start.
uint64_t Dir_Listings_Read();

// The folded form of a name: a-z upper-cased.
std::string Dir_Folded(std::string_view name);

}  // namespace zelnor
