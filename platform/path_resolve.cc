#include "platform/path_resolve.h"

#include <dirent.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <map>
#include <vector>

#include "platform/name_mask.h"

namespace zelnor {

namespace {

// One cached directory listing: the first name in byte order for each
// folded name.
struct Listing {
  dev_t dev = 0;
  ino_t ino = 0;
  struct timespec mtime {};
  std::map<std::string, std::string> by_folded;
};

constexpr std::size_t kMaxCachedDirs = 64;

std::map<std::string, Listing>& Cache() {
  static std::map<std::string, Listing> cache;
  return cache;
}

std::string Folded(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = Fold_Case(c);
  return out;
}

bool SameTime(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Reads a directory afresh. The listing is kept only when the directory's
// change time lies more than two seconds in the past: a file system with a
// coarse clock could otherwise change the directory again within the same
// time stamp without the cache noticing.
bool ReadListing(const std::string& dir, const struct stat& st, Listing& out) {
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return false;
  std::vector<std::string> names;
  while (struct dirent* e = readdir(d)) {
    std::string_view n(e->d_name);
    if (n == "." || n == "..") continue;
    names.emplace_back(n);
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  out.dev = st.st_dev;
  out.ino = st.st_ino;
  out.mtime = st.st_mtim;
  out.by_folded.clear();
  for (auto& n : names) out.by_folded.emplace(Folded(n), n);  // first in byte order wins
  return true;
}

// The name on disk that equals `name` without regard to case, or "".
std::string FindNocase(const std::string& dir, std::string_view name) {
  struct stat st {};
  if (stat(dir.empty() ? "." : dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return "";
  auto& cache = Cache();
  auto it = cache.find(dir);
  const Listing* use = nullptr;
  if (it != cache.end() && it->second.dev == st.st_dev && it->second.ino == st.st_ino &&
      SameTime(it->second.mtime, st.st_mtim)) {
    use = &it->second;
  } else {
    Listing fresh;
    if (!ReadListing(dir, st, fresh)) return "";
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    bool settled = now.tv_sec - st.st_mtim.tv_sec > 2;
    if (it != cache.end()) cache.erase(it);
    if (settled) {
      if (cache.size() >= kMaxCachedDirs) cache.clear();
      use = &cache.emplace(dir, std::move(fresh)).first->second;
    } else {
      auto f = fresh.by_folded.find(Folded(name));
      return f == fresh.by_folded.end() ? "" : f->second;
    }
  }
  auto f = use->by_folded.find(Folded(name));
  return f == use->by_folded.end() ? "" : f->second;
}

std::string Join(const std::string& dir, std::string_view name) {
  if (dir.empty()) return std::string(name);
  if (dir.back() == '/') return dir + std::string(name);
  return dir + "/" + std::string(name);
}

}  // namespace

std::string Native_Separators(std::string_view path) {
  std::string out(path);
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

std::string Path_Directory_Of(std::string_view p) {
  std::size_t slash = p.find_last_of('/');
  if (slash == std::string_view::npos) return "";
  if (slash == 0) return "/";
  return std::string(p.substr(0, slash));
}

std::string Path_Name_Of(std::string_view p) {
  std::size_t slash = p.find_last_of('/');
  return std::string(slash == std::string_view::npos ? p : p.substr(slash + 1));
}

void Path_Cache_Forget_Parent(std::string_view native_path) { Cache().erase(Path_Directory_Of(native_path)); }

ResolvedPath Resolve_Path(std::string_view given) {
  std::string path = Native_Separators(given);
  std::vector<std::string_view> parts;
  std::size_t pos = 0;
  while (pos <= path.size()) {
    std::size_t next = path.find('/', pos);
    if (next == std::string::npos) next = path.size();
    if (next > pos) parts.push_back(std::string_view(path).substr(pos, next - pos));
    pos = next + 1;
  }

  ResolvedPath r;
  std::string cur = (!path.empty() && path[0] == '/') ? "/" : "";
  bool missing = false;
  bool last_is_dir = cur == "/";
  r.parent_exists = true;
  for (std::size_t k = 0; k < parts.size(); ++k) {
    std::string_view part = parts[k];
    bool is_last = k + 1 == parts.size();
    // A trailing dot of a name means nothing ("LASTREAD." is LASTREAD);
    // "." and ".." stay what they are.
    if (part != "." && part != "..") {
      while (part.size() > 1 && part.back() == '.') part.remove_suffix(1);
    }
    if (missing) {
      cur = Join(cur, part);
      continue;
    }
    std::string exact = Join(cur, part);
    struct stat st {};
    if (stat(exact.c_str(), &st) == 0) {
      cur = exact;
      last_is_dir = S_ISDIR(st.st_mode);
    } else {
      std::string found = (part == "." || part == "..") ? "" : FindNocase(cur, part);
      if (!found.empty() && stat(Join(cur, found).c_str(), &st) == 0) {
        cur = Join(cur, found);
        last_is_dir = S_ISDIR(st.st_mode);
      } else {
        cur = exact;
        missing = true;
        if (!is_last) r.parent_exists = false;
        continue;
      }
    }
    if (!is_last && !last_is_dir) {
      // A file stands where a directory should be.
      missing = true;
      r.parent_exists = false;
    }
  }
  if (parts.empty() && cur.empty()) {
    r.exists = false;  // the empty name names nothing
    return r;
  }
  r.path = cur;
  r.exists = !missing;
  r.is_directory = r.exists && last_is_dir;
  return r;
}

}  // namespace zelnor
