#include "platform/folder_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include "platform/result_codes.h"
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

}  // namespace
}  // namespace zelnor
