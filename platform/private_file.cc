/*
 * Sets owner-only permissions through the open handle, so no path is looked up again.
 */
#include "platform/private_file.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/result_codes.h"

namespace zelnor {

uint16_t Platform_Make_Private(int handle) {
  if (fchmod(handle, S_IRUSR | S_IWUSR) != 0) return Os2_Code_From_Errno(errno);
  return 0;
}

}  // namespace zelnor
