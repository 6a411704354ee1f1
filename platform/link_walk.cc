#include "platform/link_walk.h"

#include <sys/stat.h>

#include "platform/path_resolve.h"

namespace zelnor {

namespace {

bool Is_Separator(char c) { return c == '/' || c == '\\'; }

}  // namespace

bool Platform_Path_Has_Link(std::string_view name, std::size_t from) {
  std::size_t i = 0;
  while (i < name.size()) {
    std::size_t start = i;
    while (start < name.size() && Is_Separator(name[start])) ++start;
    std::size_t end = start;
    while (end < name.size() && !Is_Separator(name[end])) ++end;
    if (end == start) break;
    i = end;
    if (end <= from) continue;
    // The part as found on disk, in any case; its directory above was
    // looked at just before and is no link.
    const ResolvedPath part = Resolve_Path(name.substr(0, end));
    if (part.path.empty() || !part.parent_exists) return false;
    struct stat st {};
    if (lstat(part.path.c_str(), &st) != 0) return false;
    if (S_ISLNK(st.st_mode)) return true;
  }
  return false;
}

}  // namespace zelnor
