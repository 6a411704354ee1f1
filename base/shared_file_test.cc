#include "base/shared_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "base/globals.h"
#include "platform/clock_for_test.h"
#include "platform/holder_for_test.h"
#include "platform/temp_dir_for_test.h"

namespace zelnor {
namespace {

TEST(SharedFile, WriteNamedCreatesAndKeeps) {
  TempDirForTest dir;
  EXPECT_EQ(Shared_Write_Named(dir.Path("f.bin"), "abcdef", 6, 0), 0);
  EXPECT_EQ(Shared_Write_Named(dir.Path("F.BIN"), "XY", 2, 2), 0);  // found in any case
  EXPECT_EQ(dir.Read("f.bin"), "abXYef");
  EXPECT_EQ(Shared_File_Size(dir.Path("F.bin")), 6);
  EXPECT_EQ(Shared_File_Size(dir.Path("none")), -1);
  EXPECT_TRUE(Shared_File_Exists(dir.Path("F.Bin")));
  EXPECT_FALSE(Shared_File_Exists(dir.Path("none")));
  EXPECT_NE(Shared_Write_Named(dir.Path("no/such/dir/f"), "x", 1, 0), 0);
}

// Another program holds an fcntl lock on the byte: the lock is tried
// BaseLockTries times with BaseLockPauseMs between (on the test clock) and
// then refused with 33; once the other lets go it is granted at once.
TEST(SharedFile, RegionLockWaitsForAnotherProcess) {
  TempDirForTest dir;
  dir.Write("base.jhr", std::string(16, 'x'));
  HolderProcessForTest other(Byte_Lock_For_Test(dir.Path("base.jhr"), 0));
  ASSERT_TRUE(other.held());
  BaseLockTries = 5;
  BaseLockPauseMs = 1000;
  FileRec f;
  ASSERT_EQ(Shared_Open(f, dir.Path("BASE.JHR"), 0x42, OpenAction::kOpenExisting), 0);
  {
    TestClockForTest clock;
    EXPECT_EQ(Shared_Lock_Range(f, 0, 1), 33);
    EXPECT_EQ(clock.Seconds_Waited(), 4);
    EXPECT_EQ(Shared_Lock_Range(f, 1, 1), 0);  // the next byte is free
    EXPECT_EQ(clock.Seconds_Waited(), 4);
  }
  EXPECT_EQ(Shared_Unlock_Range(f, 1, 1), 0);
  other.Release();
  EXPECT_EQ(Shared_Lock_Range(f, 0, 1), 0);
  EXPECT_EQ(Shared_Unlock_Range(f, 0, 1), 0);
  EXPECT_EQ(Shared_Close(f), 0);
}

// Only a held file is waited on: an open another process holds deny-all is
// tried again after each pause, a refused permission fails at once.
TEST(SharedFile, HeldFileWaitTakesOnlyHeldFiles) {
  TempDirForTest dir;
  dir.Write("msgt001.bbs", "text");
  BaseLockTries = 3;
  BaseLockPauseMs = 2000;
  {
    HolderProcessForTest holder(dir.Path("msgt001.bbs"), 0x12);
    ASSERT_TRUE(holder.held());
    TestClockForTest clock;
    FileRec f;
    EXPECT_EQ(Held_File_Wait(
                  [&] { return Shared_Open(f, dir.Path("msgt001.bbs"), 0x22, OpenAction::kOpenExisting); }),
              32);
    EXPECT_FALSE(f.Is_Open());
    EXPECT_EQ(clock.Seconds_Waited(), 4);
  }
  TestClockForTest clock;
  FileRec f;
  Fault_Arm(FaultPoint::kOpen, 1, EACCES);
  EXPECT_EQ(Held_File_Wait(
                [&] { return Shared_Open(f, dir.Path("msgt001.bbs"), 0x22, OpenAction::kOpenExisting); }),
            5);
  EXPECT_EQ(clock.Seconds_Waited(), 0);
  Fault_Arm(FaultPoint::kRead, 1, EACCES);
  ASSERT_EQ(Shared_Open(f, dir.Path("msgt001.bbs"), 0x22, OpenAction::kOpenExisting), 0);
  char buf[8] = {};
  uint32_t done = 0;
  EXPECT_EQ(Shared_Read(f, buf, 4, done), 5);  // not tried again
  EXPECT_EQ(Shared_Read_At(f, 0, buf, 4, done), 0);
  EXPECT_EQ(std::string(buf, done), "text");
  Fault_Disarm_All();
}

}  // namespace
}  // namespace zelnor
