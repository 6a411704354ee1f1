/*
 * Runs the meminfo parser on literal texts, then calls the live function with its environment
 * override set and again without it.
 */
#include "platform/memory.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace zelnor {
namespace {

// Figures are in bytes: 7 kB gives 7 * 1024 = 7168. A missing line or one without digits gives 0.
TEST(MemoryTest, MemAvailableFromMeminfo) {
  struct Case {
    const char* meminfo;
    int32_t figure;
  } cases[] = {
      {"MemTotal:       24000000 kB\nMemFree:  100 kB\nMemAvailable:    1000 kB\n", 1024000},
      {"MemAvailable: 7 kB", 7168},
      // More than the signed 32-bit range shows is clamped.
      {"MemAvailable:   20000000 kB\n", 2147483647},
      {"MemAvailable: 999999999999999999999999 kB\n", 2147483647},
      {"MemTotal:       24000000 kB\n", 0},
      {"MemAvailable:\n", 0},
      {"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(Mem_Available_From_Meminfo(c.meminfo), c.figure) << c.meminfo;
}

TEST(MemoryTest, TestSettingFixesBothFigures) {
  setenv("ZELNOR_TEST_MEMORY", "123456", 1);
  MemoryFigures fixed = Memory_Available();
  setenv("ZELNOR_TEST_MEMORY", "99999999999", 1);
  MemoryFigures clamped = Memory_Available();
  // The variable is looked up on each call and would fix the figures below too.
  unsetenv("ZELNOR_TEST_MEMORY");
  EXPECT_EQ(fixed.largest_block, 123456);
  EXPECT_EQ(fixed.total_free, 123456);
  EXPECT_EQ(clamped.total_free, 2147483647);

  // Needs a readable /proc/meminfo with a MemAvailable line, else the figure is 0.
  MemoryFigures real = Memory_Available();
  EXPECT_GT(real.total_free, 0);
  EXPECT_EQ(real.largest_block, real.total_free);
}

}  // namespace
}  // namespace zelnor
