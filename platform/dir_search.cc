#include "platform/dir_search.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/dos_time.h"
#include "platform/fault_seam.h"
#include "platform/name_mask.h"
#include "platform/path_resolve.h"
#include "platform/result_codes.h"

namespace zelnor {

namespace {

uint16_t AttributesOf(std::string_view name, const struct stat& st) {
  uint16_t a = 0;
  if (S_ISDIR(st.st_mode)) {
    a |= attr::kDirectory;
  } else {
    a |= attr::kArchive;
    if ((st.st_mode & S_IWUSR) == 0) a |= attr::kReadOnly;
  }
  if (!name.empty() && name[0] == '.' && name != "." && name != "..") a |= attr::kHidden;
  return a;
}

FoundEntry MakeEntry(std::string_view name, const struct stat& st) {
  FoundEntry e;
  e.name = std::string(name);
  e.attributes = AttributesOf(name, st);
  e.time = Dos_Time_From_Unix(st.st_mtime);
  e.size = S_ISDIR(st.st_mode) ? 0 : static_cast<int64_t>(st.st_size);
  e.modified_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  e.changed_ns = static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  return e;
}

bool Allowed(uint16_t entry_attr, uint16_t search) {
  constexpr uint16_t kSpecial = attr::kHidden | attr::kSystem | attr::kDirectory;
  return (entry_attr & kSpecial & ~search) == 0;
}

}  // namespace

uint16_t DirSearch::First(std::string_view mask_text, uint16_t search) {
  entries_.clear();
  index_ = 0;
  if (Fault_Fires(FaultPoint::kList)) return Os2_Code_From_Errno(errno);
  std::string mask = Native_Separators(mask_text);
  if (mask.empty()) return os2::kFileNotFound;

  if (mask.back() == '/') {
    // "DIR/": the directory itself.
    while (mask.size() > 1 && mask.back() == '/') mask.pop_back();
    if (mask == "/") return os2::kFileNotFound;
    ResolvedPath rp = Resolve_Path(mask);
    if (!rp.parent_exists) return os2::kPathNotFound;
    if (!rp.is_directory) return os2::kFileNotFound;
    struct stat st {};
    if (stat(rp.path.c_str(), &st) != 0) return os2::kFileNotFound;
    FoundEntry e = MakeEntry(Path_Name_Of(rp.path), st);
    if (!Allowed(e.attributes, search)) return os2::kFileNotFound;
    entries_.push_back(std::move(e));
    return os2::kOk;
  }

  std::string dir = Path_Directory_Of(mask);
  std::string pattern = Path_Name_Of(mask);
  std::string real_dir = ".";
  if (!dir.empty()) {
    ResolvedPath rp = Resolve_Path(dir);
    if (!rp.is_directory) return os2::kPathNotFound;
    real_dir = rp.path;
  }

  int dfd = open(real_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return Os2_Code_From_Errno(errno, true);
  DIR* d = fdopendir(dfd);
  if (d == nullptr) {
    uint16_t code = Os2_Code_From_Errno(errno, true);
    close(dfd);
    return code;
  }
  bool is_root = real_dir == "/";
  while (struct dirent* de = readdir(d)) {
    std::string_view n(de->d_name);
    if (is_root && (n == "." || n == "..")) continue;
    if (!Name_Mask_Match(pattern, n)) continue;
    struct stat st {};
    if (fstatat(dfd, de->d_name, &st, 0) != 0) continue;  // vanished, or a dangling link
    FoundEntry e = MakeEntry(n, st);
    if (!Allowed(e.attributes, search)) continue;
    entries_.push_back(std::move(e));
  }
  closedir(d);
  if (entries_.empty()) return os2::kFileNotFound;
  std::sort(entries_.begin(), entries_.end(), [](const FoundEntry& a, const FoundEntry& b) {
    // "." and ".." come first, as they do on the original file systems.
    int ra = a.name == "." ? 0 : a.name == ".." ? 1 : 2;
    int rb = b.name == "." ? 0 : b.name == ".." ? 1 : 2;
    if (ra != rb) return ra < rb;
    return Name_Order_Less(a.name, b.name);
  });
  return os2::kOk;
}

uint16_t DirSearch::Next() {
  if (index_ + 1 >= entries_.size()) {
    index_ = entries_.empty() ? 0 : entries_.size() - 1;
    return os2::kNoMoreFiles;
  }
  ++index_;
  return os2::kOk;
}

}  // namespace zelnor
