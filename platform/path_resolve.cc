#include "platform/path_resolve.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <string>
#include <vector>

#include "platform/dir_cache.h"
#include "platform/file_name_match.h"

namespace zelnor {

namespace {

// Directories resolved before: the directory as written (`/` separators, no
// trailing one; absolute, or relative to the working directory, which the
// program never changes) -> the directory on disk and its identity.
// A known directory is trusted while its resolved path still leads to the
// same directory (or, for a name inside it, while the name is found there),
// so a folder's path is not looked up component by component for every
// message. A directory that another program creates beside a resolved one,
// differing only in case, is not noticed until the resolved one goes away.
struct KnownDir {
  std::string path;
  dev_t dev = 0;
  ino_t ino = 0;
};

constexpr std::size_t kMaxKnownDirs = 256;

// Counts the changes of the map below, so that a pointer into it is known
// to be good.
uint64_t g_known_generation = 1;

std::map<std::string, KnownDir, std::less<>>& Known() {
  static std::map<std::string, KnownDir, std::less<>> known;
  return known;
}

void Remember(const std::string& given, const std::string& real, const struct stat& st) {
  auto& known = Known();
  ++g_known_generation;
  if (known.size() >= kMaxKnownDirs) known.clear();
  known[given] = KnownDir{real, st.st_dev, st.st_ino};
}

// The name on disk that equals `name` without regard to case, or "". `st` is
// the directory's stat, just taken.
std::string FindNocase(const std::string& dir, const struct stat& st, std::string_view name) {
  const DirListing* l = Dir_Listing_Get(dir, st, false);
  if (l == nullptr) return "";
  std::string found;  // the first in byte order
  l->names.Each_Folded(Dir_Folded(name), [&](std::string_view n, DirKind) {
    if (found.empty()) found = std::string(n);
  });
  return found;
}

std::string FindNocase(const std::string& dir, std::string_view name) {
  struct stat st {};
  if (stat(dir.empty() ? "." : dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return "";
  return FindNocase(dir, st, name);
}

std::string Join(const std::string& dir, std::string_view name) {
  if (dir.empty()) return std::string(name);
  std::string out;
  out.reserve(dir.size() + 1 + name.size());
  out += dir;
  if (dir.back() != '/') out += '/';
  out += name;
  return out;
}

std::string_view WithoutTrailingDots(std::string_view part) {
  if (part != "." && part != "..") {
    while (part.size() > 1 && part.back() == '.') part.remove_suffix(1);
  }
  return part;
}

std::string_view WithoutTrailingSlashes(std::string_view p) {
  while (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
  return p;
}

// The known directory of a path (absolute, `/` separators, a name in a
// known directory) and the name in it, trailing dots dropped; null when
// there is none. The last directory found is kept: the messages of one
// folder are looked up one after the other.
const KnownDir* KnownParent(std::string_view path, std::string_view& name) {
  if (path.empty()) return nullptr;
  std::size_t slash = path.find_last_of('/');
  if (slash == std::string_view::npos || slash == 0 || slash + 1 == path.size()) return nullptr;
  name = WithoutTrailingDots(path.substr(slash + 1));
  if (name.empty() || name == "." || name == "..") return nullptr;
  std::string_view dir = path.substr(0, slash);
  static uint64_t last_generation = 0;
  static std::string last_dir;
  static const KnownDir* last_known = nullptr;
  if (last_known != nullptr && last_generation == g_known_generation && dir == last_dir) return last_known;
  auto& known = Known();
  auto k = known.find(dir);
  if (k == known.end()) return nullptr;
  last_generation = g_known_generation;
  last_dir = dir;
  last_known = &k->second;
  return last_known;
}

// The quick ways through a known directory; false when the full lookup must
// decide.
bool ResolveKnown(const std::string& path, ResolvedPath& r) {
  if (path.empty()) return false;
  auto& known = Known();
  std::string_view whole = WithoutTrailingSlashes(path);
  struct stat st {};
  // The path itself is a known directory.
  auto k = known.find(std::string(whole));
  if (k != known.end()) {
    if (stat(k->second.path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_dev == k->second.dev &&
        st.st_ino == k->second.ino) {
      r.path = k->second.path;
      r.exists = r.parent_exists = r.is_directory = true;
      return true;
    }
    ++g_known_generation;
    known.erase(k);
    return false;
  }
  // A name in a known directory.
  if (whole.size() != path.size()) return false;
  std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos || slash == 0) return false;
  std::string_view name = WithoutTrailingDots(std::string_view(path).substr(slash + 1));
  if (name.empty() || name == "." || name == "..") return false;
  k = known.find(path.substr(0, slash));
  if (k == known.end()) return false;
  const KnownDir& dir = k->second;
  std::string full = Join(dir.path, name);
  if (stat(full.c_str(), &st) == 0) {
    r.path = std::move(full);
    r.exists = r.parent_exists = true;
    r.is_directory = S_ISDIR(st.st_mode);
    return true;
  }
  if (errno != ENOENT) return false;
  if (stat(dir.path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_dev != dir.dev ||
      st.st_ino != dir.ino) {
    ++g_known_generation;
    known.erase(k);
    return false;
  }
  r.parent.ok = true;
  r.parent.dev = st.st_dev;
  r.parent.ino = st.st_ino;
  r.parent.ctime = st.st_ctim;
  std::string found = FindNocase(dir.path, st, name);
  if (!found.empty()) {
    std::string other = Join(dir.path, found);
    if (stat(other.c_str(), &st) != 0) {
      r.parent = DirStamp{};
      return false;
    }
    r.path = std::move(other);
    r.exists = r.parent_exists = true;
    r.is_directory = S_ISDIR(st.st_mode);
    return true;
  }
  r.path = std::move(full);
  r.exists = false;
  r.parent_exists = true;
  r.is_directory = false;
  return true;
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

void Path_Cache_Forget_Parent(std::string_view native_path) {
  Dir_Cache_Forget(Path_Directory_Of(native_path));
}

void Path_Cache_Forget_Directories() {
  ++g_known_generation;
  Known().clear();
}

namespace {

std::string& Confinement() {
  static std::string root;
  return root;
}

// A name the system would take for a shorter one.
bool Has_Nul(std::string_view path) { return path.find('\0') != std::string_view::npos; }

// True when the real name `path` (as found on disk) lies outside the folder
// tests confine the lookups to and is none of the directories above it.
bool Outside(std::string_view path) {
  const std::string& root = Confinement();
  if (root.empty() || path.empty()) return false;
  std::string full(path);
  if (full[0] != '/') {
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd) == nullptr) return true;
    full = std::string(cwd) + "/" + full;
  }
  std::vector<std::string_view> kept;
  std::size_t pos = 0;
  while (pos <= full.size()) {
    std::size_t next = full.find('/', pos);
    if (next == std::string::npos) next = full.size();
    std::string_view part = WithoutTrailingDots(std::string_view(full).substr(pos, next - pos));
    pos = next + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (kept.empty()) return true;
      kept.pop_back();
      continue;
    }
    kept.push_back(part);
  }
  std::string normal;
  for (std::string_view part : kept) {
    normal += '/';
    normal += part;
  }
  // The folder's own ancestors stay visible: looking the folder up lists them.
  if (root.compare(0, normal.size(), normal) == 0 && (root.size() == normal.size() || root[normal.size()] == '/'))
    return false;
  return normal.compare(0, root.size(), root) != 0 || (normal.size() > root.size() && normal[root.size()] != '/');
}

}  // namespace

void Path_Confine_For_Test(std::string_view root) {
  std::string r(WithoutTrailingSlashes(Native_Separators(root)));
  Confinement() = r == "/" ? "" : r;
}

namespace {

ResolvedPath Resolve_Unchecked(std::string_view given) {
  std::string path = Native_Separators(given);
  ResolvedPath r;
  if (ResolveKnown(path, r)) return r;

  std::vector<std::string_view> parts;
  std::size_t pos = 0;
  while (pos <= path.size()) {
    std::size_t next = path.find('/', pos);
    if (next == std::string::npos) next = path.size();
    if (next > pos) parts.push_back(std::string_view(path).substr(pos, next - pos));
    pos = next + 1;
  }

  const bool absolute = !path.empty() && path[0] == '/';
  std::string cur = absolute ? "/" : "";
  bool missing = false;
  bool last_is_dir = cur == "/";
  struct stat last_st {};
  bool have_last_st = false;
  r.parent_exists = true;
  for (std::size_t k = 0; k < parts.size(); ++k) {
    // A trailing dot of a name means nothing ("LASTREAD." is LASTREAD);
    // "." and ".." stay what they are.
    std::string_view part = WithoutTrailingDots(parts[k]);
    bool is_last = k + 1 == parts.size();
    if (missing) {
      cur = Join(cur, part);
      continue;
    }
    if (is_last && last_is_dir && part != "." && part != "..") {
      // The directory of the last name exists: later lookups in it start there.
      std::size_t slash = path.find_last_of('/');
      if (slash != std::string::npos && slash > 0 && slash + 1 < path.size()) {
        if (!have_last_st && stat(cur.c_str(), &last_st) == 0) have_last_st = true;
        if (have_last_st) Remember(path.substr(0, slash), cur, last_st);
      }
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
    last_st = st;
    have_last_st = true;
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
  if (r.is_directory && have_last_st) {
    std::string whole(WithoutTrailingSlashes(path));
    if (whole != "/" && !r.path.empty()) Remember(whole, r.path, last_st);
  }
  return r;
}

}  // namespace

ResolvedPath Resolve_Path(std::string_view given) {
  if (Has_Nul(given)) return ResolvedPath{};
  ResolvedPath r = Resolve_Unchecked(given);
  if (Outside(r.path)) return ResolvedPath{};
  return r;
}

bool Resolve_Known_Exact(std::string_view given, std::string& full) {
  std::string converted;
  std::string_view path = given;
  if (given.find('\\') != std::string_view::npos) path = converted = Native_Separators(given);
  if (Has_Nul(path)) return false;
  std::string_view name;
  const KnownDir* dir = KnownParent(path, name);
  if (dir == nullptr) return false;
  full = Join(dir->path, name);
  if (Outside(full)) return false;
  return true;
}

ResolvedPath Resolve_Path_For_Create(std::string_view given) {
  std::string path = Native_Separators(given);
  if (Has_Nul(path)) return ResolvedPath{};
  std::string_view name;
  const KnownDir* dir = KnownParent(path, name);
  struct stat st {};
  if (dir == nullptr || stat(dir->path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_dev != dir->dev ||
      st.st_ino != dir->ino)
    return Resolve_Path(path);
  const DirListing* l = Dir_Listing_Get(dir->path, st, false);
  if (l == nullptr) return Resolve_Path(path);
  ResolvedPath r;
  r.parent_exists = true;
  bool taken = false;
  std::string_view found;
  DirKind found_kind = DirKind::kUnknown;
  l->names.Each_Folded(Dir_Folded(name), [&](std::string_view n, DirKind kind) {
    // Taken, in this case or another: the exact name first, as a lookup
    // finds it.
    if (!taken || n == name) {
      found = n;
      found_kind = kind;
    }
    taken = true;
  });
  if (taken) {
    r.path = Join(dir->path, found);
    r.exists = true;
    r.is_directory = found_kind == DirKind::kDirectory;
    return Outside(r.path) ? ResolvedPath{} : r;
  }
  r.path = Join(dir->path, name);
  if (Outside(r.path)) return ResolvedPath{};
  r.parent.ok = true;
  r.parent.dev = st.st_dev;
  r.parent.ino = st.st_ino;
  r.parent.ctime = st.st_ctim;
  return r;
}

bool Resolve_Directory(std::string_view dir, std::string& real, struct stat& st) {
  std::string path = Native_Separators(dir);
  if (Has_Nul(path)) return false;
  if (!path.empty()) {
    auto& known = Known();
    auto k = known.find(std::string(WithoutTrailingSlashes(path)));
    if (k != known.end()) {
      if (Outside(k->second.path)) return false;
      if (stat(k->second.path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_dev == k->second.dev &&
          st.st_ino == k->second.ino) {
        real = k->second.path;
        return true;
      }
      ++g_known_generation;
      known.erase(k);
    }
  }
  ResolvedPath rp = Resolve_Path(path);
  if (!rp.is_directory) return false;
  real = rp.path;
  return stat(real.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace zelnor
