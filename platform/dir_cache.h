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
// afterwards (or, for a rewrite, between the create of the temporary file
// and its rename over the old one) is taken for part of its own change; and kernels with coarse
// time stamps (before multigrain time stamps, Linux 6.13) may give two
// changes within one clock tick the same change time. Either way the
// listing misses a name until the folder changes again or is read afresh;
// the fresh read at the start of every walk, rescan and free-number search
// bounds the effect, and the exact decisions never depend on it.
#pragma once

#include <sys/stat.h>
#include <time.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zelnor {

// Kinds of entries as the listing knows them without a stat.
enum class DirKind : unsigned char { kUnknown, kFile, kDirectory };

// The names of one directory, sorted by their folded form (a-z upper-cased,
// bytes compared unsigned) and, within one folding, by their bytes: the
// order of a case-insensitive listing. Kept compact (the names side by side
// in one buffer, eight bytes of index a name), for folders of hundreds of
// thousands of messages. The names read from the directory form one sorted
// run; names the program adds wait in a small sorted list that, when full,
// is merged into a few sorted runs whose limits grow eightfold, an overfull
// run into the next and the largest into the read one: over a toss of N
// messages every name is copied a few times, O(N log N) in all, instead of
// the whole listing every few hundred additions. A lookup searches each run
// (a handful); a removed name is marked and dropped when its run is next
// merged, or when the removed are half of all.
class DirNames {
 public:
  void Clear();
  // Reading: Append every name, then Finish once.
  void Append(std::string_view name, DirKind kind);
  void Finish();
  // Adds a name (or sets the kind of a listed one).
  void Add(std::string_view name, DirKind kind);
  // Removes a name; the kind it had, unknown when it was not listed.
  DirKind Remove(std::string_view name);
  std::size_t Size() const { return entries - gone; }

  // fn(name, kind) for every name whose folded form is `folded`, in byte
  // order.
  template <class Fn>
  void Each_Folded(std::string_view folded, Fn fn) const {
    Cursor c = Start(folded, true, static_cast<std::size_t>(-1));
    while (const Entry* e = Next(c)) fn(Name(*e), e->kind);
  }
  // fn(name, kind) for every name whose folded form starts with `prefix` and
  // that is at most `longest` bytes long, in order.
  template <class Fn>
  void Each_With_Prefix(std::string_view prefix, std::size_t longest, Fn fn) const {
    Cursor c = Start(prefix, false, longest);
    while (const Entry* e = Next(c)) fn(Name(*e), e->kind);
  }
  // How many entries Each_With_Prefix looks at (an upper bound of the names
  // it visits).
  std::size_t Count_With_Prefix(std::string_view prefix) const;

 private:
  struct Entry {
    uint32_t at = 0;
    uint16_t size = 0;
    DirKind kind = DirKind::kUnknown;
    bool gone = false;
  };
  using Run = std::vector<Entry>;
  // The side list, the added runs and the read one: at most this many.
  static constexpr int kMaxRuns = 16;
  // The entries of every run in one range of names, walked together.
  struct Cursor {
    struct Span {
      const Entry* at;
      const Entry* end;
    };
    Span spans[kMaxRuns];
    int count = 0;
    std::size_t longest = 0;
  };
  std::string_view Name(const Entry& e) const { return std::string_view(arena).substr(e.at, e.size); }
  // The entries of `in` whose folded form is `folded` (whole) or starts
  // with it (!whole).
  Cursor::Span Range_In(const Run& in, std::string_view folded, bool whole) const;
  Cursor Start(std::string_view folded, bool whole, std::size_t longest) const;
  // The next entry in the listing's order, or null at the end.
  const Entry* Next(Cursor& c) const;
  // The entry of the name, in whichever run holds it (removed or not).
  Entry* Find(std::string_view name);
  // `from` merged into `into` (removed entries dropped); `from` emptied.
  void Merge_Into(Run& from, Run& into);
  // The side list into the runs, and every run overfull into the next.
  void Push_Added();
  // Everything into the read run, and the name buffer rebuilt.
  void Compact();

  std::string arena;
  Run listed;               // the names read, later the runs merged in
  std::vector<Run> runs;    // runs[i] holds at most kAdded * 8^(i+1) names
  Run added;                // at most kAdded names, sorted
  std::size_t entries = 0;  // in all runs, removed ones included
  std::size_t gone = 0;     // of them removed
  std::size_t dead = 0;     // bytes of the buffer no entry uses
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
  // The names on disk; "." and ".." are not listed.
  DirNames names;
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
// The state the cached listing recorded after the program's own last
// change of the directory, without a look at it: for a change that follows
// that one at once (a temporary file renamed over the file it replaces),
// where a change by another program between the two is taken as part of
// them. Not ok when the directory has no listing.
DirStamp Dir_Stamp_Recorded(const std::string& real_dir);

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

// As Dir_Cache_Apply, for a change that the program follows at once with
// another of its own (a temporary file renamed over the file it replaces):
// the listing gets the edits but keeps the change time it had, so the next
// change, taking Dir_Stamp_Recorded as its state before, records the time
// of both with one look. Whoever looks at the directory in between finds it
// changed and reads it again.
void Dir_Cache_Apply_Unstamped(const std::string& real_dir, const DirStamp& before,
                               std::initializer_list<DirEdit> edits);

// Forgets the listing of one directory (after a change whose effect on the
// names is not known).
void Dir_Cache_Forget(const std::string& real_dir);

// Tests only: how many times a directory has been read since the start.
uint64_t Dir_Listings_Read();

// The folded form of a name: a-z upper-cased.
std::string Dir_Folded(std::string_view name);

}  // namespace zelnor
