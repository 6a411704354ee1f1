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
    int err = errno;
    close(fd);
    errno = err;
    return false;
  }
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
  errno = 0;
  while (struct dirent* e = readdir(d)) {
    std::string_view n(e->d_name);
    if (n == "." || n == "..") continue;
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
  return a.compare(b) < 0 ? -1 : a.compare(b) > 0 ? 1 : 0;
}

}  // namespace

void DirNames::Clear() {
  arena.clear();
  sorted.clear();
  added.clear();
  gone = 0;
  arena.shrink_to_fit();
  sorted.shrink_to_fit();
}

void DirNames::Append(std::string_view name, DirKind kind) {
  Entry e;
  e.at = static_cast<uint32_t>(arena.size());
  e.size = static_cast<uint16_t>(name.size());
  e.kind = kind;
  arena.append(name);
  sorted.push_back(e);
}

void DirNames::Finish() {
  auto less = [this](const Entry& a, const Entry& b) { return Compare_Names(Name(a), Name(b)) < 0; };
  std::sort(sorted.begin(), sorted.end(), less);
  // A name listed twice (moved while the directory was read) counts once.
  auto same = [this](const Entry& a, const Entry& b) { return Name(a) == Name(b); };
  sorted.erase(std::unique(sorted.begin(), sorted.end(), same), sorted.end());
}

std::pair<std::size_t, std::size_t> DirNames::Range_In(const std::vector<Entry>& in, std::string_view folded,
                                                       bool whole) const {
  auto lo = std::partition_point(in.begin(), in.end(),
                                 [&](const Entry& e) { return Compare_Folded(Name(e), folded) < 0; });
  auto hi = std::partition_point(lo, in.end(), [&](const Entry& e) {
    std::string_view n = Name(e);
    return Compare_Folded(whole ? n : n.substr(0, folded.size()), folded) <= 0;
  });
  return {static_cast<std::size_t>(lo - in.begin()), static_cast<std::size_t>(hi - in.begin())};
}

std::size_t DirNames::Find(const std::vector<Entry>& in, std::string_view name) const {
  auto at = std::partition_point(in.begin(), in.end(),
                                 [&](const Entry& e) { return Compare_Names(Name(e), name) < 0; });
  if (at != in.end() && Name(*at) == name) return static_cast<std::size_t>(at - in.begin());
  return in.size();
}

void DirNames::Add(std::string_view name, DirKind kind) {
  std::size_t i = Find(sorted, name);
  if (i < sorted.size()) {
    if (sorted[i].gone) --gone;
    sorted[i].gone = false;
    sorted[i].kind = kind;
    return;
  }
  auto at = std::partition_point(added.begin(), added.end(),
                                 [&](const Entry& e) { return Compare_Names(Name(e), name) < 0; });
  if (at != added.end() && Name(*at) == name) {
    at->kind = kind;
    return;
  }
  Entry e;
  e.at = static_cast<uint32_t>(arena.size());
  e.size = static_cast<uint16_t>(name.size());
  e.kind = kind;
  arena.append(name);
  added.insert(at, e);
  // The side list stays about the square root of the listing: inserting
  // into it and merging it cost about the same then.
  std::size_t limit = 64;
  while (limit * limit < sorted.size()) limit *= 2;
  if (added.size() > limit) Merge();
}

DirKind DirNames::Remove(std::string_view name) {
  std::size_t i = Find(sorted, name);
  if (i < sorted.size()) {
    if (sorted[i].gone) return DirKind::kUnknown;
    sorted[i].gone = true;
    ++gone;
    return sorted[i].kind;
  }
  i = Find(added, name);
  if (i == added.size()) return DirKind::kUnknown;
  DirKind kind = added[i].kind;
  added.erase(added.begin() + static_cast<std::ptrdiff_t>(i));
  return kind;
}

void DirNames::Merge() const {
  if (added.empty() && gone * 2 <= sorted.size()) return;
  std::vector<Entry> merged;
  merged.reserve(sorted.size() - gone + added.size());
  std::size_t a = 0;
  for (const Entry& e : sorted) {
    if (e.gone) continue;
    while (a < added.size() && Compare_Names(Name(added[a]), Name(e)) < 0) merged.push_back(added[a++]);
    merged.push_back(e);
  }
  while (a < added.size()) merged.push_back(added[a++]);
  sorted.swap(merged);
  added.clear();
  gone = 0;
  // The names of removed entries stay in the buffer until it holds more
  // of them than of listed ones.
  std::size_t live = 0;
  for (const Entry& e : sorted) live += e.size;
  if (arena.size() > 2 * live + 4096) {
    std::string compact;
    compact.reserve(live);
    for (Entry& e : sorted) {
      const uint32_t at = static_cast<uint32_t>(compact.size());
      compact.append(Name(e));
      e.at = at;
    }
    arena.swap(compact);
  }
}

DirHandle& DirHandle::operator=(DirHandle&& other) noexcept {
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
    if (cache.size() >= kMaxCachedDirs) cache.erase(cache.begin());
    it = cache.emplace(key, DirListing{}).first;
  }
  // Read into the kept entry (ReadListing empties it first): a large folder
  // is held once, never twice.
  if (!ReadListing(key, it->second)) {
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
  if (!StatListed(key, l, st) || st.st_dev != l->dev || st.st_ino != l->ino) {
    Cache().erase(key);
    return;
  }
  l->ctime = st.st_ctim;
}

void Dir_Cache_Apply_Unstamped(const std::string& real_dir, const DirStamp& before,
                               std::initializer_list<DirEdit> edits) {
  Apply_Edits(Key(real_dir), before, edits);
}

void Dir_Cache_Forget(const std::string& real_dir) { Cache().erase(Key(real_dir)); }

uint64_t Dir_Listings_Read() { return g_reads; }

}  // namespace zelnor
