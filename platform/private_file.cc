#include "platform/private_file.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/path_resolve.h"
#include "platform/result_codes.h"

namespace zelnor {

uint16_t Platform_Make_Private_Like(int handle, std::string_view like) {
  mode_t mode = S_IRUSR | S_IWUSR;
  struct stat st;
  ResolvedPath rp = Resolve_Path(like);
  if (rp.exists && stat(rp.path.c_str(), &st) == 0) mode = (mode & st.st_mode) | S_IWUSR;
  if (fchmod(handle, mode) != 0) return Os2_Code_From_Errno(errno);
  return 0;
}

}  // namespace zelnor
