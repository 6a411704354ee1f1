#include "platform/write_open.h"

#include <sys/stat.h>

#include "platform/path_resolve.h"

namespace zelnor {

uint16_t Platform_Open_For_Write(std::string_view name, uint16_t mode, OpenAction action, int& fd) {
  // An exclusive create adds O_EXCL, and follows no link even for the
  // sysop's names.
  if ((mode & kOpenFollowLink) != 0 && action != OpenAction::kCreateNew)
    return Platform_Open(name, mode, action, fd);
  return Platform_Open(name, mode | kOpenNoFollow, action, fd);
}

bool Platform_Is_Link(std::string_view name) {
  const ResolvedPath rp = Resolve_Path(name);
  if (rp.path.empty()) return false;
  struct stat st {};
  return lstat(rp.path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

}  // namespace zelnor
