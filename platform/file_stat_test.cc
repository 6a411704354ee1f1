#include "platform/file_stat.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/dos_time.h"
#include "platform/temp_dir_for_test.h"

namespace zelnor {
namespace {

TEST(FileStat, Times) {
  TempDirForTest t;
  t.Write("old.msg", "a");

  const int64_t before = Platform_Real_Time_Ns();
  FileTimes times;
  ASSERT_EQ(Platform_File_Times(t.Path("OLD.MSG"), times), 0);  // found in any case
  EXPECT_GT(times.changed_ns, 0);
  EXPECT_LE(times.changed_ns, before);
  EXPECT_EQ(Platform_File_Times(t.Path("missing"), times), 2);
}

}  // namespace
}  // namespace zelnor

namespace zelnor {
namespace {

// A packed local time means another moment in another zone: the kept last
// answer of the conversion belongs to the zone it was made in.
TEST(DosTime, ConversionFollowsTheZone) {
  const char* saved = getenv("TZ");
  const std::string saved_zone = saved == nullptr ? "" : saved;
  const uint32_t stamp = (uint32_t{(2026 - 1980) << 9 | 12 << 5 | 17} << 16) | (12 << 11 | 0 << 5 | 0);
  setenv("TZ", "UTC0", 1);
  tzset();
  const time_t utc = Dos_Time_To_Unix(stamp);
  EXPECT_EQ(Dos_Time_To_Unix(stamp), utc);
  setenv("TZ", "XYZ-2", 1);  // two hours east
  tzset();
  EXPECT_EQ(Dos_Time_To_Unix(stamp), utc - 7200);
  EXPECT_EQ(Dos_Time_From_Unix(utc - 7200), stamp);
  if (saved == nullptr)
    unsetenv("TZ");
  else
    setenv("TZ", saved_zone.c_str(), 1);
  tzset();
}

}  // namespace
}  // namespace zelnor
