#include "platform/dir_search.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "platform/dir_cache.h"
#include "platform/dos_time.h"
#include "platform/fault_seam.h"
#include "platform/file_name_match.h"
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

uint16_t DirSearch::First(std::string_view mask_text, uint16_t search, unsigned flags) {
  entries.clear();
  index = 0;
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
    Keep(std::move(e));
    return os2::kOk;
  }

  std::string dir = Path_Directory_Of(mask);
  std::string pattern = Path_Name_Of(mask);
  std::string real_dir;
  struct stat dir_st {};
  if (!dir.empty()) {
    if (!Resolve_Directory(dir, real_dir, dir_st)) return os2::kPathNotFound;
  } else if (stat(".", &dir_st) != 0) {
    return Os2_Code_From_Errno(errno, true);
  }
  const DirListing* listing = Dir_Listing_Get(real_dir, dir_st, (flags & kSearchFresh) != 0);
  if (listing == nullptr) return Os2_Code_From_Errno(errno, true);

  const bool names_only = (flags & kSearchNamesOnly) != 0;
  auto add = [&](std::string_view n, DirKind kind) {
    if (names_only && kind != DirKind::kUnknown) {
      FoundEntry e;
      e.name = std::string(n);
      e.attributes = kind == DirKind::kDirectory ? attr::kDirectory : attr::kArchive;
      if (!n.empty() && n[0] == '.' && n != "." && n != "..") e.attributes |= attr::kHidden;
      if (Allowed(e.attributes, search)) Keep(std::move(e));
      return;
    }
    struct stat st {};
    std::string full =
        real_dir.empty() ? std::string(n) : real_dir + (real_dir == "/" ? "" : "/") + std::string(n);
    if (stat(full.c_str(), &st) != 0) return;  // vanished, or a dangling link
    FoundEntry e = MakeEntry(n, st);
    if (Allowed(e.attributes, search)) Keep(std::move(e));
  };
  // The listing holds no "." and ".."; a search for directories finds them
  // outside the root.
  if (real_dir != "/") {
    for (std::string_view n : {std::string_view("."), std::string_view("..")})
      if (Name_Mask_Match(pattern, n)) add(n, DirKind::kDirectory);
  }
  if (!Name_Has_Wildcards(pattern)) {
    // Without wildcards only the name itself matches, or the name without
    // the trailing dots of the mask ("LASTREAD." finds LASTREAD).
    std::string key = Dir_Folded(pattern);
    for (;;) {
      listing->names.Each_Folded(key, [&](std::string_view n, DirKind kind) {
        if (Name_Mask_Match(pattern, n)) add(n, kind);
      });
      if (key.empty() || key.back() != '.') break;
      key.pop_back();
    }
  } else {
    // Only names that start with the mask's leading letters can match; a dot
    // may also meet the end of a name, so the letters end at the first dot.
    // Without a star every character of the mask meets at most one of the
    // name: a longer name cannot match (the walk's "12???.MSG" passes over
    // 12000.MSG to 129999.MSG without looking at them).
    std::string prefix = Dir_Folded(pattern.substr(0, pattern.find_first_of("*?.")));
    const std::size_t longest = pattern.find('*') == std::string::npos ? pattern.size() : std::string::npos;
    if (sink == nullptr) entries.reserve(listing->names.Count_With_Prefix(prefix));
    listing->names.Each_With_Prefix(prefix, longest, [&](std::string_view n, DirKind kind) {
      if (Name_Mask_Match(pattern, n)) add(n, kind);
    });
  }
  if (sink != nullptr) return handed == 0 ? os2::kFileNotFound : os2::kOk;
  if (entries.empty()) return os2::kFileNotFound;
  auto less = [](const FoundEntry& a, const FoundEntry& b) {
    // "." and ".." come first, as they do on the original file systems.
    int ra = a.name == "." ? 0 : a.name == ".." ? 1 : 2;
    int rb = b.name == "." ? 0 : b.name == ".." ? 1 : 2;
    if (ra != rb) return ra < rb;
    return Name_Order_Less(a.name, b.name);
  };
  // The listing keeps its names in this order already (folded names in
  // byte order, then the names of one folding in byte order): a walk over
  // it needs no sort, only a check.
  if (!std::is_sorted(entries.begin(), entries.end(), less)) std::sort(entries.begin(), entries.end(), less);
  return os2::kOk;
}

uint16_t DirSearch::Each(std::string_view mask, uint16_t search_attributes, unsigned flags,
                         const std::function<void(const FoundEntry&)>& fn) {
  sink = &fn;
  handed = 0;
  const uint16_t code = First(mask, search_attributes, flags);
  sink = nullptr;
  return code;
}

void DirSearch::Keep(FoundEntry&& e) {
  if (sink == nullptr) {
    entries.push_back(std::move(e));
  } else {
    (*sink)(e);
    ++handed;
  }
}

uint16_t DirSearch::Next() {
  if (index + 1 >= entries.size()) {
    index = entries.empty() ? 0 : entries.size() - 1;
    return os2::kNoMoreFiles;
  }
  ++index;
  return os2::kOk;
}

}  // namespace zelnor
