// OS/2 result codes and the one place where errno becomes one of them.
//
// Everything above platform/ branches on OS/2 return codes (2 not found,
// 5 access denied, 32 sharing violation ...). Every primitive of this folder
// turns a failed system call into such a code through Os2_Code_From_Errno and
// nowhere else.
#pragma once

#include <cstdint>

namespace zelnor {

// The codes the layer gives. 0 is success.
namespace os2 {
constexpr uint16_t kOk = 0;
constexpr uint16_t kFileNotFound = 2;
constexpr uint16_t kPathNotFound = 3;
constexpr uint16_t kTooManyOpenFiles = 4;
constexpr uint16_t kAccessDenied = 5;
constexpr uint16_t kInvalidHandle = 6;
constexpr uint16_t kNotEnoughMemory = 8;
constexpr uint16_t kNotSameDevice = 17;
constexpr uint16_t kNoMoreFiles = 18;
constexpr uint16_t kWriteProtect = 19;
constexpr uint16_t kGeneralFailure = 31;
constexpr uint16_t kSharingViolation = 32;
constexpr uint16_t kLockViolation = 33;
constexpr uint16_t kNotSupported = 50;
constexpr uint16_t kFileExists = 80;
constexpr uint16_t kInvalidParameter = 87;
constexpr uint16_t kDiskFull = 112;
constexpr uint16_t kFilenameExceedRange = 206;
// A plain-file open (kOpenPlainOnly, file_io.h) met a link, pipe, socket or
// device. Reported as access denied.
constexpr uint16_t kNotPlainFile = 1926;
}  // namespace os2

// The OS/2 code for a failed system call's errno. `parent_missing` tells
// ENOENT apart: 3 (path not found) when a directory of the path is missing,
// 2 (file not found) when only the last name is. Unknown values give 31
// (general failure), so a failure is never mistaken for success.
uint16_t Os2_Code_From_Errno(int err, bool parent_missing = false);

}  // namespace zelnor
