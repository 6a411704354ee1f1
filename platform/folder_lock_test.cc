#include "platform/folder_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "platform/dos_time.h"
#include "platform/result_codes.h"
#include "platform/share_lock.h"
#include "platform/temp_dir_for_test.h"

namespace zelnor {
namespace {

// Two FolderLocks of one process stand for two copies: their locks belong
// to their descriptors and meet as those of two processes would.
TEST(FolderLockTest, ARenumberingAndTreatmentsExcludeEachOther) {
  TempDirForTest t;
  FolderLock scan, other_scan, renumber;
  EXPECT_EQ(scan.Share(t.Dir()), os2::kOk);
  EXPECT_EQ(other_scan.Share(t.Dir()), os2::kOk);
  // Held shared: the renumbering waits, and its wish keeps new holders out.
  EXPECT_EQ(renumber.Exclusive(t.Dir()), os2::kLockViolation);
  other_scan.Release();
  EXPECT_EQ(other_scan.Share(t.Dir()), os2::kLockViolation);
  scan.Release();
  EXPECT_EQ(renumber.Exclusive(t.Dir()), os2::kOk);
  EXPECT_EQ(scan.Share(t.Dir()), os2::kLockViolation);
  renumber.Release();
  EXPECT_EQ(scan.Share(t.Dir()), os2::kOk);
  // A hold is kept from one Share to the next; a renumbering's wish makes
  // the holder let go at its next Share, and the renumbering gets in.
  EXPECT_EQ(scan.Share(t.Dir()), os2::kOk);
  EXPECT_EQ(scan.Share(t.Dir()), os2::kOk);
  EXPECT_EQ(renumber.Exclusive(t.Dir()), os2::kLockViolation);
  EXPECT_EQ(scan.Share(t.Dir()), os2::kLockViolation);
  EXPECT_EQ(renumber.Exclusive(t.Dir()), os2::kOk);
  renumber.Release();
  EXPECT_EQ(scan.Share(t.Dir()), os2::kOk);
  // A shared hold of the same lock becomes exclusive when no one else holds.
  EXPECT_EQ(scan.Exclusive(t.Dir()), os2::kOk);
  EXPECT_EQ(scan.Share(t.Dir() + "missing/"), os2::kOk);  // open already: it stays on its folder
  FolderLock missing;
  EXPECT_EQ(missing.Share(t.Dir() + "missing/"), os2::kPathNotFound);
}

TEST(FolderLockTest, AClaimIsForOneCopyAndFollowsTheName) {
  TempDirForTest t;
  t.Write("5.msg", "five");
  const std::string path = t.Path("5.MSG");  // found in any case
  int a = open(t.Path("5.msg").c_str(), O_RDONLY);
  int b = open(t.Path("5.msg").c_str(), O_RDONLY);
  int claim_a = -1, claim_b = -1;
  EXPECT_EQ(Platform_Claim_File(a, path, claim_a), os2::kOk);
  EXPECT_GE(claim_a, 0);
  EXPECT_EQ(Platform_Claim_File(b, path, claim_b), os2::kSharingViolation);
  EXPECT_EQ(claim_b, -1);
  // The first copy replaces the message and lets go: the second finds the
  // name naming another file and must open it again.
  t.Write("new", "five, rewritten");
  ASSERT_EQ(rename(t.Path("new").c_str(), t.Path("5.msg").c_str()), 0);
  Platform_Claim_Release(claim_a);
  EXPECT_EQ(claim_a, -1);
  EXPECT_EQ(Platform_Claim_File(b, path, claim_b), os2::kFileNotFound);
  close(b);
  b = open(t.Path("5.msg").c_str(), O_RDONLY);
  EXPECT_EQ(Platform_Claim_File(b, path, claim_b), os2::kOk);
  Platform_Claim_Release(claim_b);
  // A removed message is no message.
  unlink(t.Path("5.msg").c_str());
  EXPECT_EQ(Platform_Claim_File(b, path, claim_b), os2::kFileNotFound);
  close(a);
  close(b);
}

// The claim taken on the descriptor the message is read through: what
// other opens of the file refuse it, and only those.
TEST(FolderLockTest, AClaimedOpenMeetsOtherOpens) {
  TempDirForTest t;
  t.Write("5.msg", "five");
  const std::string path = t.Path("5.MSG");  // found in any case
  struct Case {
    const char* what;
    uint16_t mode;  // the other open's mode word; 0: a claimed open
    uint16_t code;
  };
  const Case cases[] = {
      {"reading, denying nothing", 0x40, os2::kOk},
      {"reading, denying writing", 0x20, os2::kOk},
      {"reading, denying reading", 0x30, os2::kSharingViolation},
      {"writing, denying all", 0x12, os2::kSharingViolation},
      {"another claim", 0, os2::kSharingViolation},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int other = -1;
    ClaimedFile other_file;
    ASSERT_EQ(c.mode == 0 ? Platform_Open_Claimed(path, other, other_file)
                          : Platform_Open(path, c.mode, OpenAction::kOpenExisting, other),
              os2::kOk);
    int fd = -1;
    ClaimedFile file;
    EXPECT_EQ(Platform_Open_Claimed(path, fd, file), c.code);
    Platform_Close(other);
    if (fd >= 0) {
      EXPECT_EQ(file.path, t.Path("5.msg"));
      EXPECT_EQ(file.size, 4);
      // Read no more: the claim still refuses another copy, and the file
      // can be opened denying reading.
      Platform_Claim_Reads_No_More(fd);
      int third = -1;
      ClaimedFile third_file;
      EXPECT_EQ(Platform_Open_Claimed(path, third, third_file), os2::kSharingViolation);
      EXPECT_EQ(Platform_Open(path, 0x30, OpenAction::kOpenExisting, third), os2::kOk);
      if (third >= 0) Platform_Close(third);
      Platform_Claim_Release(fd);
    }
  }
}

// A copy that replaced the message lets go of its claim only after the
// rename: the copy that opened the old file before claims a file without a
// name and must open it again.
TEST(FolderLockTest, AClaimedOpenOfAReplacedFileIsGone) {
  TempDirForTest t;
  t.Write("5.msg", "five");
  int first = -1;
  ClaimedFile first_file;
  ASSERT_EQ(Platform_Open_Claimed(t.Path("5.msg"), first, first_file), os2::kOk);
  int late = open(t.Path("5.msg").c_str(), O_RDONLY);  // opened before the rename
  t.Write("new", "five, rewritten");
  ASSERT_EQ(rename(t.Path("new").c_str(), t.Path("5.msg").c_str()), 0);
  Platform_Claim_Release(first);
  // What Platform_Open_Claimed does after its open, on the old file.
  EXPECT_EQ(Share_Acquire_Read_Claimed(late), os2::kOk);
  struct stat st {};
  ASSERT_EQ(fstat(late, &st), 0);
  EXPECT_EQ(st.st_nlink, 0u);
  close(late);
  int fd = -1;
  ClaimedFile file;
  ASSERT_EQ(Platform_Open_Claimed(t.Path("5.msg"), fd, file), os2::kOk);
  EXPECT_EQ(file.size, 15);
  Platform_Claim_Release(fd);
  unlink(t.Path("5.msg").c_str());
  EXPECT_EQ(Platform_Open_Claimed(t.Path("5.msg"), fd, file), os2::kFileNotFound);
  EXPECT_FALSE(file.gone);
}

// The replace under the claimed descriptor: the name must still lead to the
// claimed file; the new file takes its mode and the stamp.
TEST(FolderLockTest, AReplaceUnderTheClaimFollowsTheName) {
  TempDirForTest t;
  t.Write("5.msg", "five");
  chmod(t.Path("5.msg").c_str(), 0640);
  int held = -1;
  ClaimedFile file;
  ASSERT_EQ(Platform_Open_Claimed(t.Path("5.msg"), held, file), os2::kOk);
  int temp = -1;
  ASSERT_EQ(Platform_Open(t.Path("zlnrtmp.0"), 0x12, OpenAction::kCreateNew, temp), os2::kOk);
  ReplaceStage stage = ReplaceStage::kHold;
  const uint32_t stamp = 0x5A210000;  // 2025-01-01 00:00
  ASSERT_EQ(Platform_Replace_Held_Prepare(held, file, temp, false, stamp, stage), os2::kOk);
  Platform_Close(temp);
  ASSERT_EQ(Platform_Replace_Held_Rename(t.Path("zlnrtmp.0"), file, false, stage), os2::kOk);
  struct stat st {};
  ASSERT_EQ(stat(t.Path("5.msg").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(st.st_mtime, Dos_Time_To_Unix(stamp));
  EXPECT_FALSE(t.Exists("zlnrtmp.0"));
  Platform_Claim_Release(held);

  // Another program put its own file in the message's place: not replaced.
  ASSERT_EQ(Platform_Open_Claimed(t.Path("5.msg"), held, file), os2::kOk);
  t.Write("theirs", "their five");
  ASSERT_EQ(rename(t.Path("theirs").c_str(), t.Path("5.msg").c_str()), 0);
  ASSERT_EQ(Platform_Open(t.Path("zlnrtmp.1"), 0x12, OpenAction::kCreateNew, temp), os2::kOk);
  EXPECT_EQ(Platform_Replace_Held_Prepare(held, file, temp, false, stamp, stage), os2::kFileNotFound);
  Platform_Close(temp);
  EXPECT_EQ(t.Read("5.msg"), "their five");
  Platform_Claim_Release(held);
}

}  // namespace
}  // namespace zelnor
