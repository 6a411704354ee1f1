/*
 * Turns an errno value into an OS/2 code with a single switch, in which several values may share a
 * code. It keeps no state and does not read errno itself, so callers pass the value in.
 */
#include "platform/result_codes.h"

#include <cerrno>

namespace zelnor {

uint16_t Os2_Code_From_Errno(int err, bool parent_missing) {
  switch (err) {
    case 0:
      return os2::kOk;
    case ENOENT:
      return parent_missing ? os2::kPathNotFound : os2::kFileNotFound;
    // Here a component of the path is at fault and not the last name alone, so `parent_missing`
    // plays no part.
    case ENOTDIR:
    case ELOOP:
      return os2::kPathNotFound;
    case EMFILE:
    case ENFILE:
      return os2::kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ENOTEMPTY:
      return os2::kAccessDenied;
    case EBADF:
      return os2::kInvalidHandle;
    case ENOMEM:
      return os2::kNotEnoughMemory;
    case EXDEV:
      return os2::kNotSameDevice;
    case EROFS:
      return os2::kWriteProtect;
    case EIO:
      return os2::kGeneralFailure;
    case EBUSY:
    case ETXTBSY:
      return os2::kSharingViolation;
    // EAGAIN is what a lock request that does not wait gets when another holder is in the way.
    case EAGAIN:
    case EDEADLK:
      return os2::kLockViolation;
    case EEXIST:
      return os2::kFileExists;
    case EINVAL:
      return os2::kInvalidParameter;
    // A full disk or an exhausted quota: a visible error, never a silent loss.
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return os2::kDiskFull;
    case ENAMETOOLONG:
      return os2::kFilenameExceedRange;
    default:
      return os2::kGeneralFailure;
  }
}

}  // namespace zelnor
