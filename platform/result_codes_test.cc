/*
 * Runs a table of errno values through the conversion and compares the codes as plain numbers, so
 * a changed constant in the header fails here too. ENOENT stands in it twice, because it alone
 * depends on the missing-parent flag.
 */
#include "platform/result_codes.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace zelnor {
namespace {

TEST(ResultCodes, ErrnoTable) {
  struct Case {
    int err;
    bool parent_missing;
    uint16_t code;
  } cases[] = {
      {0, false, 0},        {ENOENT, false, 2},   {ENOENT, true, 3},    {ENOTDIR, false, 3},
      {EMFILE, false, 4},   {ENFILE, false, 4},   {EACCES, false, 5},   {EPERM, false, 5},
      {EISDIR, false, 5},   {EBADF, false, 6},    {ENOMEM, false, 8},   {EXDEV, false, 17},
      {EROFS, false, 19},   {EIO, false, 31},     {EBUSY, false, 32},   {ETXTBSY, false, 32},
      {EAGAIN, false, 33},  {EDEADLK, false, 33}, {EEXIST, false, 80},  {EINVAL, false, 87},
      {ENOSPC, false, 112}, {EDQUOT, false, 112}, {ENAMETOOLONG, false, 206},
      // Something unexpected must never read as success.
      {EPIPE, false, 31},
  };
  // The errno value is printed on failure, since the loop gives every row the same source line.
  for (const auto& c : cases) EXPECT_EQ(Os2_Code_From_Errno(c.err, c.parent_missing), c.code) << c.err;
}

}  // namespace
}  // namespace zelnor
