/*
 * Keeps the listings of recently used directories in one process-wide map and answers name lookups
 * from them. A reader passes its stat to Dir_Listing_Get, which reads the directory again when
 * identity or change time differ. A writer takes Dir_Stamp, makes its change, then calls
 * Dir_Cache_Apply, which edits the names in place and records the new change time. DirNames holds
 * the names in one buffer and sorts small entries that refer to them by offset, so merging runs
 * moves entries and not text. The map has no lock, so calls must not overlap between threads.
 */
#include "platform/dir_cache.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>

#include "platform/file_name_match.h"

namespace zelnor {

namespace {

constexpr std::size_t kMaxCachedDirs = 64;

std::map<std::string, DirListing>& Cache() {
  static std::map<std::string, DirListing> cache;
  return cache;
}

uint64_t g_reads = 0;

// Gives "." and the empty path one shared entry. The result may refer to the argument itself, so
// it must not outlive real_dir.
const std::string& Key(const std::string& real_dir) {
  static const std::string kCurrent;
  return real_dir == "." ? kCurrent : real_dir;
}

bool SameTime(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool Matches(const DirListing& l, const struct stat& st) {
  return l.dev == st.st_dev && l.ino == st.st_ino && SameTime(l.ctime, st.st_ctim);
}

// Reads the directory. Its identity and change time are taken from the open
// directory before the names are read, so a change made while reading gives
// a newer change time than the one recorded, and the next use reads again.
bool ReadListing(const std::string& dir, DirListing& out) {
  int fd = open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    // close may overwrite errno, and the caller of Dir_Listing_Get is promised the reason of the
    // first failure.
    int err = errno;
    close(fd);
    errno = err;
    return false;
  }
  // From here on the stream owns fd: closedir closes it, and a close(fd) of our own would be a
  // second one.
  DIR* d = fdopendir(fd);
  if (d == nullptr) {
    int err = errno;
    close(fd);
    errno = err;
    return false;
  }
  ++g_reads;
  // The descriptor kept belongs to the directory listed.
  if (out.dev != st.st_dev || out.ino != st.st_ino) out.handle.Reset();
  out.dev = st.st_dev;
  out.ino = st.st_ino;
  out.ctime = st.st_ctim;
  out.names.Clear();
  // readdir returns null both at the end and on an error, and leaves errno alone at the end.
  // Clearing it first lets the check after the loop tell a complete listing from one cut short.
  errno = 0;
  while (struct dirent* e = readdir(d)) {
    std::string_view n(e->d_name);
    if (n == "." || n == "..") continue;
    // Symbolic links, and file systems that do not fill in d_type, end up as kUnknown, so a caller
    // that needs the kind must stat the entry.
    DirKind kind = e->d_type == DT_REG   ? DirKind::kFile
                   : e->d_type == DT_DIR ? DirKind::kDirectory
                                         : DirKind::kUnknown;
    out.names.Append(n, kind);
  }
  int err = errno;
  closedir(d);
  if (err != 0) {
    errno = err;
    return false;
  }
  out.names.Finish();
  return true;
}

// The directory's state, looked at through the listing's descriptor when
// there is one (opened here the first time, and kept only while it is the
// listed directory), else through its path.
bool StatListed(const std::string& key, DirListing* l, struct stat& st) {
  // O_PATH needs no read permission on the directory and is enough for fstat. If the path now
  // leads to another directory, the descriptor is closed and the plain stat below reports the
  // other identity, which the callers then find different from the listing's.
  if (l != nullptr && l->handle.fd < 0) {
    int fd = open(key.empty() ? "." : key.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
      if (fstat(fd, &st) == 0 && st.st_dev == l->dev && st.st_ino == l->ino) {
        l->handle.Reset(fd);
        return true;
      }
      close(fd);
    }
  } else if (l != nullptr && fstat(l->handle.fd, &st) == 0) {
    return true;
  }
  return stat(key.empty() ? "." : key.c_str(), &st) == 0;
}

// The folded form of `name` against `folded` (already folded), bytes
// compared unsigned, a shorter one first.
int Compare_Folded(std::string_view name, std::string_view folded) {
  const std::size_t n = std::min(name.size(), folded.size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto x = static_cast<unsigned char>(Fold_Case(name[i]));
    const auto y = static_cast<unsigned char>(folded[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return name.size() < folded.size() ? -1 : name.size() > folded.size() ? 1 : 0;
}

// The listing's order of two names: folded, then their bytes.
int Compare_Names(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto x = static_cast<unsigned char>(Fold_Case(a[i]));
    const auto y = static_cast<unsigned char>(Fold_Case(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  // Names that fold alike are ordered by their bytes: README comes before readme, as R is 0x52 and
  // r is 0x72. The result is 0 just for identical names, which the binary searches and the removal
  // of duplicates rely on.
  return a.compare(b) < 0 ? -1 : a.compare(b) > 0 ? 1 : 0;
}

}  // namespace

namespace {

// The side list's size; runs[i] holds at most kAdded * 8^(i+1) names.
constexpr std::size_t kAdded = 64;
constexpr std::size_t kGrowth = 8;

// The limits are 512 for run 0, 4096 for run 1 and 32768 for run 2.
std::size_t Run_Limit(std::size_t i) {
  std::size_t limit = kAdded * kGrowth;
  while (i-- > 0) limit *= kGrowth;
  return limit;
}

}  // namespace

void DirNames::Clear() {
  arena.clear();
  listed.clear();
  runs.clear();
  added.clear();
  entries = gone = dead = 0;
  arena.shrink_to_fit();
  listed.shrink_to_fit();
}

// Entries keep an offset and not a pointer, so the buffer may move as it grows. Until Finish has
// sorted the entries and set the count, lookups and Size give no usable answer.
void DirNames::Append(std::string_view name, DirKind kind) {
  Entry e;
  e.at = static_cast<uint32_t>(arena.size());
  e.size = static_cast<uint16_t>(name.size());
  e.kind = kind;
  arena.append(name);
  listed.push_back(e);
}

void DirNames::Finish() {
  auto less = [this](const Entry& a, const Entry& b) { return Compare_Names(Name(a), Name(b)) < 0; };
  std::sort(listed.begin(), listed.end(), less);
  // A name listed twice (moved while the directory was read) counts once.
  auto same = [this](const Entry& a, const Entry& b) { return Name(a) == Name(b); };
  listed.erase(std::unique(listed.begin(), listed.end(), same), listed.end());
  entries = listed.size();
}

// Two binary searches, possible because a run is sorted by folded form first. For a prefix, names
// are cut to its length before the upper search: "AB" in aa, ab, ABC, b starts at ab and ends
// before b, giving two entries. An empty prefix gives the whole run.
DirNames::Cursor::Span DirNames::Range_In(const Run& in, std::string_view folded, bool whole) const {
  auto lo = std::partition_point(in.begin(), in.end(),
                                 [&](const Entry& e) { return Compare_Folded(Name(e), folded) < 0; });
  auto hi = std::partition_point(lo, in.end(), [&](const Entry& e) {
    std::string_view n = Name(e);
    return Compare_Folded(whole ? n : n.substr(0, folded.size()), folded) <= 0;
  });
  return {in.data() + (lo - in.begin()), in.data() + (hi - in.begin())};
}

// The cursor points into the runs, so names must not be added or removed while a walk is going on.
// kMaxRuns spans are enough: a run after the first is started only when the read run is larger
// than eight times the limit of the run before it.
DirNames::Cursor DirNames::Start(std::string_view folded, bool whole, std::size_t longest) const {
  Cursor c;
  c.longest = longest;
  auto add = [&](const Run& r) {
    if (r.empty()) return;
    Cursor::Span s = Range_In(r, folded, whole);
    if (s.at != s.end) c.spans[c.count++] = s;
  };
  add(listed);
  for (const Run& r : runs) add(r);
  add(added);
  return c;
}

// Merges the spans by taking the smallest of their first entries. A name sits in one run only, so
// it is not returned twice.
const DirNames::Entry* DirNames::Next(Cursor& c) const {
  const Entry* best = nullptr;
  int from = 0;
  for (int i = 0; i < c.count;) {
    Cursor::Span& s = c.spans[i];
    while (s.at != s.end && (s.at->gone || s.at->size > c.longest)) ++s.at;
    if (s.at == s.end) {
      // The last span fills the place of the used-up one. i stays put so that the moved span is
      // looked at next; the earlier places, where `from` points, are not touched.
      s = c.spans[--c.count];
      continue;
    }
    if (best == nullptr || Compare_Names(Name(*s.at), Name(*best)) < 0) {
      best = s.at;
      from = i;
    }
    ++i;
  }
  if (best != nullptr) ++c.spans[from].at;
  return best;
}

// Subtracts the ends of the spans without walking them, so removed names and names of any length
// are counted too.
std::size_t DirNames::Count_With_Prefix(std::string_view prefix) const {
  Cursor c = Start(prefix, false, static_cast<std::size_t>(-1));
  std::size_t n = 0;
  for (int i = 0; i < c.count; ++i) n += static_cast<std::size_t>(c.spans[i].end - c.spans[i].at);
  return n;
}

// May return an entry marked as removed. Add needs that to revive it; Remove has to check the
// mark.
DirNames::Entry* DirNames::Find(std::string_view name) {
  auto in = [&](Run& r) -> Entry* {
    auto at = std::partition_point(r.begin(), r.end(),
                                   [&](const Entry& e) { return Compare_Names(Name(e), name) < 0; });
    return at != r.end() && Name(*at) == name ? &*at : nullptr;
  };
  if (Entry* e = in(listed)) return e;
  for (Run& r : runs)
    if (Entry* e = in(r)) return e;
  return in(added);
}

void DirNames::Add(std::string_view name, DirKind kind) {
  if (Entry* e = Find(name)) {
    // A marked entry is still counted in `entries`, so reviving it lowers `gone` alone. Inserting
    // a second entry instead would break the rule of one entry a name.
    if (e->gone) --gone;
    e->gone = false;
    e->kind = kind;
    return;
  }
  Entry e;
  e.at = static_cast<uint32_t>(arena.size());
  e.size = static_cast<uint16_t>(name.size());
  e.kind = kind;
  // `name` must not be a view into this buffer: append may move the text, and the search below
  // still reads `name`.
  arena.append(name);
  auto at = std::partition_point(added.begin(), added.end(),
                                 [&](const Entry& a) { return Compare_Names(Name(a), name) < 0; });
  added.insert(at, e);
  ++entries;
  if (added.size() >= kAdded) Push_Added();
}

DirKind DirNames::Remove(std::string_view name) {
  auto at = std::partition_point(added.begin(), added.end(),
                                 [&](const Entry& e) { return Compare_Names(Name(e), name) < 0; });
  // The side list is short, so its entry is erased at once. In the larger runs an erase would
  // shift many entries, so there the entry is just marked.
  if (at != added.end() && Name(*at) == name) {
    DirKind kind = at->kind;
    dead += at->size;
    added.erase(at);
    --entries;
    // The extra 4096 bytes spare small buffers frequent rebuilding: with 10000 bytes in the
    // buffer, more than 9096 must be unused.
    if (dead > arena.size() / 2 + 4096) Compact();
    return kind;
  }
  Entry* e = Find(name);
  if (e == nullptr || e->gone) return DirKind::kUnknown;
  e->gone = true;
  ++gone;
  // Copied before Compact, which replaces the run that `e` points into.
  DirKind kind = e->kind;
  // Removed entries slow every lookup that passes them: once they are half
  // of all, everything is merged into one run without them.
  if (gone > kAdded && gone * 2 > entries) Compact();
  return kind;
}

// A linear merge of two sorted runs. Dropping a marked entry lowers `entries` and `gone` together,
// so Size keeps its value: 100 entries with 3 removed become 97 with none. The callers clear or
// replace `from` afterwards.
void DirNames::Merge_Into(Run& from, Run& into) {
  Run merged;
  merged.reserve(from.size() + into.size());
  auto keep = [&](const Entry& e) {
    if (!e.gone) {
      merged.push_back(e);
      return;
    }
    dead += e.size;
    --gone;
    --entries;
  };
  std::size_t a = 0;
  for (const Entry& e : into) {
    while (a < from.size() && Compare_Names(Name(from[a]), Name(e)) < 0) keep(from[a++]);
    keep(e);
  }
  while (a < from.size()) keep(from[a++]);
  merged.shrink_to_fit();
  into.swap(merged);
}

void DirNames::Push_Added() {
  if (runs.empty()) runs.emplace_back();
  Merge_Into(added, runs[0]);
  added.clear();
  // An overfull run spills onward. Without removals, the ninth full side list brings run 0 to 576
  // names, over its 512. With 3000 names in the read run they go straight into it, as 4096 is at
  // least 3000; with 100000 a second run is started.
  for (std::size_t i = 0; i < runs.size() && runs[i].size() > Run_Limit(i); ++i) {
    if (i + 1 < runs.size()) {
      Merge_Into(runs[i], runs[i + 1]);
    } else if (Run_Limit(i) * kGrowth >= listed.size()) {
      // A next run would be as large as the names read: into them.
      Merge_Into(runs[i], listed);
    } else {
      Run moved = std::move(runs[i]);
      runs.push_back(std::move(moved));
    }
    // Emptied but kept in place, because a run's position decides its limit.
    runs[i] = Run();
  }
  if (dead > arena.size() / 2 + 4096) Compact();
}

void DirNames::Compact() {
  for (Run& r : runs) Merge_Into(r, listed);
  runs.clear();
  // Needed even with an empty side list and no runs: this pass is what drops the marked entries
  // from the read run. Afterwards every entry is in `listed`, so the rebuild below has just that
  // run's offsets to change.
  Merge_Into(added, listed);
  added.clear();
  // The names of removed entries stay in the buffer until they are about
  // half of it.
  if (dead > arena.size() / 2 + 4096) {
    std::string compact;
    compact.reserve(arena.size() - dead);
    for (Entry& e : listed) {
      const uint32_t at = static_cast<uint32_t>(compact.size());
      // Name(e) still reads the old buffer through the old offset, so e.at may change only after
      // the copy.
      compact.append(Name(e));
      e.at = at;
    }
    arena.swap(compact);
    dead = 0;
  }
}

DirHandle& DirHandle::operator=(DirHandle&& other) noexcept {
  // Without this test, assigning a handle to itself would close the descriptor and lose it.
  if (this != &other) {
    Reset(other.fd);
    other.fd = -1;
  }
  return *this;
}

DirHandle::~DirHandle() { Reset(); }

void DirHandle::Reset(int new_fd) {
  if (fd >= 0) close(fd);
  fd = new_fd;
}

std::string Dir_Folded(std::string_view name) {
  std::string out(name);
  for (auto& c : out) c = Fold_Case(c);
  return out;
}

const DirListing* Dir_Listing_Get(const std::string& real_dir, const struct stat& st, bool fresh) {
  auto& cache = Cache();
  const std::string& key = Key(real_dir);
  auto it = cache.find(key);
  if (it != cache.end() && !fresh && Matches(it->second, st)) return &it->second;
  if (it == cache.end()) {
    // Makes room by dropping the first directory in key order, not the one unused for longest.
    if (cache.size() >= kMaxCachedDirs) cache.erase(cache.begin());
    it = cache.emplace(key, DirListing{}).first;
  }
  // Read into the kept entry (ReadListing empties it first): a large folder
  // is held once, never twice.
  if (!ReadListing(key, it->second)) {
    // Erasing the entry closes its descriptor, which may change errno.
    int err = errno;
    cache.erase(it);
    errno = err;
    return nullptr;
  }
  return &it->second;
}

DirStamp Dir_Stamp(const std::string& real_dir) {
  DirStamp s;
  struct stat st {};
  const std::string& key = Key(real_dir);
  auto& cache = Cache();
  auto it = cache.find(key);
  // A failed look leaves ok false, and Apply_Edits then drops the listing instead of editing it.
  if (!StatListed(key, it == cache.end() ? nullptr : &it->second, st)) return s;
  s.ok = true;
  s.dev = st.st_dev;
  s.ino = st.st_ino;
  s.ctime = st.st_ctim;
  return s;
}

DirStamp Dir_Stamp_Recorded(const std::string& real_dir) {
  DirStamp s;
  auto& cache = Cache();
  auto it = cache.find(Key(real_dir));
  if (it == cache.end()) return s;
  s.ok = true;
  s.dev = it->second.dev;
  s.ino = it->second.ino;
  s.ctime = it->second.ctime;
  return s;
}

// The kept listing of `real_dir` with `edits` applied, when it was current
// just before the change; nullptr (and the listing forgotten) otherwise:
// one that another program's change had already outdated is read again.
static DirListing* Apply_Edits(const std::string& key, const DirStamp& before,
                               std::initializer_list<DirEdit> edits) {
  auto& cache = Cache();
  auto it = cache.find(key);
  if (it == cache.end()) return nullptr;
  DirListing& l = it->second;
  if (!before.ok || l.dev != before.dev || l.ino != before.ino || !SameTime(l.ctime, before.ctime)) {
    cache.erase(it);
    return nullptr;
  }
  // Carries the kind across a rename, so the removal must stand before the addition: a.tmp removed
  // as kFile, then a.msg added as kUnknown, lists a.msg as kFile. In the other order a.msg would
  // stay unknown.
  DirKind removed = DirKind::kUnknown;
  for (const DirEdit& e : edits) {
    if (e.added)
      l.names.Add(e.name, e.kind == DirKind::kUnknown ? removed : e.kind);
    else
      removed = l.names.Remove(e.name);
  }
  return &l;
}

void Dir_Cache_Apply(const std::string& real_dir, const DirStamp& before,
                     std::initializer_list<DirEdit> edits) {
  const std::string& key = Key(real_dir);
  DirListing* l = Apply_Edits(key, before, edits);
  if (l == nullptr) return;
  struct stat st {};
  // When the directory cannot be looked at or is now another one, the edited names can't be tied
  // to a change time, so the listing goes.
  if (!StatListed(key, l, st) || st.st_dev != l->dev || st.st_ino != l->ino) {
    Cache().erase(key);
    return;
  }
  // With the old time kept, the next Dir_Listing_Get would take our own change for a foreign one
  // and read the directory again.
  l->ctime = st.st_ctim;
}

void Dir_Cache_Apply_Unstamped(const std::string& real_dir, const DirStamp& before,
                               std::initializer_list<DirEdit> edits) {
  Apply_Edits(Key(real_dir), before, edits);
}

void Dir_Cache_Forget(const std::string& real_dir) { Cache().erase(Key(real_dir)); }

uint64_t Dir_Listings_Read() { return g_reads; }

}  // namespace zelnor
