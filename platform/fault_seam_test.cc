#include "platform/fault_seam.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>

#include "platform/dir_search.h"
#include "platform/file_io.h"
#include "platform/path_ops.h"
#include "platform/temp_dir_for_test.h"

namespace zelnor {
namespace {

constexpr uint16_t kReadWriteDenyNone = 0x42;
constexpr uint16_t kGeneralFailure = 31;  // EIO

class FaultSeam : public ::testing::Test {
 protected:
  void TearDown() override { Fault_Disarm_All(); }
  TempDirForTest t;
};

// Every point fails its call when armed and changes nothing on the disk.
TEST_F(FaultSeam, EachPointFailsItsCallAndDoesNothing) {
  t.Write("a", "A");
  int fd = -1;

  Fault_Arm(FaultPoint::kOpen, 1, EIO);
  EXPECT_EQ(Platform_Open(t.Path("new"), kReadWriteDenyNone, OpenAction::kCreateNew, fd), kGeneralFailure);
  EXPECT_FALSE(t.Exists("new"));

  Fault_Arm(FaultPoint::kRename, 1, EIO);
  EXPECT_EQ(Platform_Rename(t.Path("a"), t.Path("b")), kGeneralFailure);
  Fault_Arm(FaultPoint::kRename, 1, EIO);
  EXPECT_EQ(Platform_Rename_Replace(t.Path("a"), t.Path("b")), kGeneralFailure);
  EXPECT_TRUE(t.Exists("a"));
  EXPECT_FALSE(t.Exists("b"));

  Fault_Arm(FaultPoint::kDelete, 1, EIO);
  EXPECT_EQ(Platform_Delete(t.Path("a")), kGeneralFailure);
  EXPECT_TRUE(t.Exists("a"));

  DirSearch search;
  Fault_Arm(FaultPoint::kList, 1, EIO);
  EXPECT_EQ(search.First(t.Dir() + "*", 0x37), kGeneralFailure);
  EXPECT_TRUE(search.Entries().empty());

  // Locking: the share markers of an open, and byte ranges. An exclusive
  // create that fails there takes back the file it made.
  Fault_Arm(FaultPoint::kLock, 1, EIO);
  EXPECT_EQ(Platform_Open(t.Path("a"), kReadWriteDenyNone, OpenAction::kOpenExisting, fd), kGeneralFailure);
  Fault_Arm(FaultPoint::kLock, 1, EIO);
  EXPECT_EQ(Platform_Open(t.Path("new"), kReadWriteDenyNone, OpenAction::kCreateNew, fd), kGeneralFailure);
  EXPECT_FALSE(t.Exists("new"));
  ASSERT_EQ(Platform_Open(t.Path("a"), kReadWriteDenyNone, OpenAction::kOpenExisting, fd), 0);
  Fault_Arm(FaultPoint::kLock, 1, EIO);
  EXPECT_EQ(Platform_Lock_Range(fd, 0, 1, true), kGeneralFailure);
  EXPECT_EQ(Platform_Lock_Range(fd, 0, 1, true), 0);
  // A failed seek leaves the position where it was.
  int64_t at = 0;
  Fault_Arm(FaultPoint::kSeek, 1, EIO);
  EXPECT_EQ(Platform_Seek(fd, 1, SEEK_SET, at), kGeneralFailure);
  uint32_t done = 0;
  EXPECT_EQ(Platform_Write(fd, "a", 1, done), 0);
  EXPECT_EQ(Platform_Close(fd), 0);
  EXPECT_EQ(t.Read("a"), "a");
}

// "The Nth call from now" counts the calls of every point together.
TEST_F(FaultSeam, NthCallFromNowOfAnyPoint) {
  t.Write("a", "A");
  FaultPoint where = FaultPoint::kRead;
  Fault_Arm_Any(3, EACCES);
  int fd = -1;
  // open (1) takes its share markers (2); the read is the third call.
  ASSERT_EQ(Platform_Open(t.Path("a"), kReadWriteDenyNone, OpenAction::kOpenExisting, fd), 0);
  EXPECT_FALSE(Fault_Any_Fired());
  char c = 0;
  uint32_t done = 0;
  EXPECT_EQ(Platform_Read(fd, &c, 1, done), 5);
  EXPECT_EQ(done, 0u);
  EXPECT_TRUE(Fault_Any_Fired(&where));
  EXPECT_EQ(where, FaultPoint::kRead);
  // It fires once.
  EXPECT_EQ(Platform_Read(fd, &c, 1, done), 0);
  EXPECT_EQ(c, 'A');
  EXPECT_EQ(Platform_Close(fd), 0);

  // A run that does not reach the fault leaves it unfired.
  Fault_Arm_Any(100, EIO);
  EXPECT_EQ(Platform_Rename(t.Path("a"), t.Path("b")), 0);
  EXPECT_FALSE(Fault_Any_Fired());
  Fault_Disarm_All();
  EXPECT_FALSE(Fault_Any_Fired());
}

}  // namespace
}  // namespace zelnor
