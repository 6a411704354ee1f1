/*
 * Moves into a new temporary directory, checks that Current_Directory follows, then goes back and
 * checks the first path again.
 */
#include "platform/current_directory.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

namespace zelnor {
namespace {

TEST(CurrentDirectoryTest, FullPathOfTheCurrentDirectory) {
  std::string before = Current_Directory();
  char pattern[] = "/tmp/zelnor_cwd_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  ASSERT_EQ(chdir(pattern), 0);
  // getcwd gives a path with links resolved, so the expected path must be resolved too where /tmp
  // is a link.
  char* real = realpath(pattern, nullptr);
  EXPECT_EQ(Current_Directory(), std::string(real));
  free(real);
  ASSERT_EQ(chdir(before.c_str()), 0);
  rmdir(pattern);
  EXPECT_EQ(Current_Directory(), before);
}

}  // namespace
}  // namespace zelnor
