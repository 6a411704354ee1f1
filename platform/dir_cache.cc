#include "platform/dir_cache.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/name_mask.h"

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
  out.by_folded.clear();
  errno = 0;
  while (struct dirent* e = readdir(d)) {
    std::string_view n(e->d_name);
    if (n == "." || n == "..") continue;
    DirKind kind = e->d_type == DT_REG   ? DirKind::kFile
                   : e->d_type == DT_DIR ? DirKind::kDirectory
                                         : DirKind::kUnknown;
    out.by_folded[Dir_Folded(n)].push_back(DirName{std::string(n), kind});
  }
  int err = errno;
  closedir(d);
  if (err != 0) {
    errno = err;
    return false;
  }
  for (auto& [folded, names] : out.by_folded) {
    if (names.size() > 1)
      std::sort(names.begin(), names.end(),
                [](const DirName& a, const DirName& b) { return a.name < b.name; });
  }
  return true;
}

void AddName(DirListing& l, std::string_view name, DirKind kind) {
  auto& names = l.by_folded[Dir_Folded(name)];
  auto at = std::lower_bound(names.begin(), names.end(), name);
  if (at == names.end() || at->name != name)
    names.insert(at, DirName{std::string(name), kind});
  else
    at->kind = kind;
}

DirKind RemoveName(DirListing& l, std::string_view name) {
  auto it = l.by_folded.find(Dir_Folded(name));
  if (it == l.by_folded.end()) return DirKind::kUnknown;
  auto& names = it->second;
  DirKind kind = DirKind::kUnknown;
  auto at = std::lower_bound(names.begin(), names.end(), name);
  if (at != names.end() && at->name == name) {
    kind = at->kind;
    names.erase(at);
  }
  if (names.empty()) l.by_folded.erase(it);
  return kind;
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

}  // namespace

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

void Dir_Cache_Apply(const std::string& real_dir, const DirStamp& before,
                     std::initializer_list<DirEdit> edits) {
  auto& cache = Cache();
  const std::string& key = Key(real_dir);
  auto it = cache.find(key);
  if (it == cache.end()) return;
  DirListing& l = it->second;
  // Only a listing that was current just before the change can follow it;
  // one that another program's change had already outdated is read again.
  if (!before.ok || l.dev != before.dev || l.ino != before.ino || !SameTime(l.ctime, before.ctime)) {
    cache.erase(it);
    return;
  }
  struct stat st {};
  if (!StatListed(key, &l, st) || st.st_dev != l.dev || st.st_ino != l.ino) {
    cache.erase(it);
    return;
  }
  DirKind removed = DirKind::kUnknown;
  for (const DirEdit& e : edits) {
    if (e.added)
      AddName(l, e.name, e.kind == DirKind::kUnknown ? removed : e.kind);
    else
      removed = RemoveName(l, e.name);
  }
  l.ctime = st.st_ctim;
}

void Dir_Cache_Forget(const std::string& real_dir) { Cache().erase(Key(real_dir)); }

uint64_t Dir_Listings_Read() { return g_reads; }

}  // namespace zelnor
