/*
 * Checks Simple_Full_Path with a table of absolute names and with two relative ones, whose
 * expected results are built from the current directory. A current directory of "/" counts as
 * empty there, because joining it would give two slashes.
 */
#include "platform/simple_file.h"

#include <gtest/gtest.h>

#include "platform/current_directory.h"

namespace zelnor {
namespace {

TEST(SimpleFileTest, FullPathIsAbsoluteAndNormalised) {
  struct Case {
    const char* name;
    const char* full;
  } cases[] = {
      {"/var/log/zelnor.log", "/var/log/zelnor.log"},
      {"/var/./spool/../log//zelnor.log", "/var/log/zelnor.log"},
      {"\\VAR\\LOG\\ZELNOR.LOG", "/VAR/LOG/ZELNOR.LOG"},
      {"/../..", "/"},
      {"/", "/"},
  };
  for (const Case& c : cases) EXPECT_EQ(Simple_Full_Path(c.name), c.full) << c.name;
  std::string cwd = Current_Directory();
  EXPECT_EQ(Simple_Full_Path("zelnor.log"), (cwd == "/" ? "" : cwd) + "/zelnor.log");
  EXPECT_EQ(Simple_Full_Path("./x/../zelnor.log"), (cwd == "/" ? "" : cwd) + "/zelnor.log");
}

}  // namespace
}  // namespace zelnor
