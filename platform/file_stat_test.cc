#include "platform/file_stat.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/temp_dir_for_test.h"

namespace zelnor {
namespace {

TEST(FileStat, TimesAndMode) {
  TempDirForTest t;
  t.Write("old.msg", "a");
  t.Write("new.tmp", "b");
  ASSERT_EQ(chmod(t.Path("old.msg").c_str(), 0640), 0);
  ASSERT_EQ(chmod(t.Path("new.tmp").c_str(), 0600), 0);

  const int64_t before = Platform_Real_Time_Ns();
  FileTimes times;
  ASSERT_EQ(Platform_File_Times(t.Path("OLD.MSG"), times), 0);  // found in any case
  EXPECT_GT(times.changed_ns, 0);
  EXPECT_LE(times.changed_ns, before);
  EXPECT_EQ(Platform_File_Times(t.Path("missing"), times), 2);

  ASSERT_EQ(Platform_Copy_Mode_Owner(t.Path("old.msg"), t.Path("new.tmp")), 0);
  struct stat st {};
  ASSERT_EQ(stat(t.Path("new.tmp").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(Platform_Copy_Mode_Owner(t.Path("missing"), t.Path("new.tmp")), 2);
}

// Root gives the new file the old one's owner and group.
TEST(FileStat, OwnerFollowsForRoot) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  TempDirForTest t;
  t.Write("old.msg", "a");
  t.Write("new.tmp", "b");
  ASSERT_EQ(chown(t.Path("old.msg").c_str(), 65534, 65534), 0);
  ASSERT_EQ(Platform_Copy_Mode_Owner(t.Path("old.msg"), t.Path("new.tmp")), 0);
  struct stat st {};
  ASSERT_EQ(stat(t.Path("new.tmp").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65534u);
}

}  // namespace
}  // namespace zelnor
