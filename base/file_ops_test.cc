/*
 * Runs the file operations against real files in a temporary directory and checks the returned
 * flag, what is left on disk and, for many failures, the logged text. Failures a disk seldom gives
 * are armed beforehand with Fault_Arm, which names the point, which call there fails and the error
 * code. Names are often passed in another case than the file has on disk, so finding files without
 * regard to case is tested along the way. The error flag and the retry limit are program-wide, so
 * the fixture sets them around each test.
 */
#include "base/file_ops.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "base/file_info.h"
#include "base/globals.h"
#include "platform/file_io.h"
#include "platform/temp_dir_for_test.h"
#include "tests/support/log_capture.h"

namespace zelnor {
namespace {

class FileOpsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("ZELNOR_TEST_LOCK_TICK_MS", "0", 1);
    ErrorFlag = false;
    LockRetryLimit = 20;
    Sharing_On();
  }
  // Runs even when an ASSERT leaves a test early. A fault that was armed but not reached would
  // otherwise strike in a later test, and a lowered retry limit would stay in force.
  void TearDown() override {
    Fault_Disarm_All();
    ErrorFlag = false;
    LockRetryLimit = 20;
  }
  // A packed stamp for 2001-02-03 04:05:06.
  static constexpr uint32_t kStamp =
      (uint32_t{(2001 - 1980) << 9 | 2 << 5 | 3} << 16) | (4 << 11 | 5 << 5 | 3);
  TempDirForTest t;
};

TEST_F(FileOpsTest, CreateWaitReplacesAndAFailedCutIsReported) {
  LogCapture log;
  t.Write("out.pkt", "old content");
  FileRec f;
  ASSERT_TRUE(File_Create_Wait(f, t.Path("OUT.PKT"), OpenWriteDenyAll));
  EXPECT_TRUE(File_Close(f, "out"));
  EXPECT_EQ(t.Read("out.pkt"), "");

  t.Write("keep", "data");
  // Emptying the existing file fails here, after it was opened: the old content must survive and f
  // must not stay open.
  Fault_Arm(FaultPoint::kTruncate, 1, EIO);
  EXPECT_FALSE(File_Create_Wait(f, t.Path("keep"), OpenWriteDenyAll));
  EXPECT_FALSE(f.Is_Open());
  EXPECT_TRUE(ErrorFlag);
  EXPECT_EQ(t.Read("keep"), "data");
  EXPECT_FALSE(File_Create_Wait(f, t.Path("nodir/x"), OpenWriteDenyAll));
  EXPECT_EQ(log.Count("Path not Found : " + t.Path("nodir/x")), 1);
}

// Goes through the outcomes of a delete in turn: done, missing, read-only, held and symbolic link.
// ErrorFlag is cleared between the parts so that each one shows its own effect.
TEST_F(FileOpsTest, DeleteWait) {
  LogCapture log;
  t.Write("a", "");
  EXPECT_TRUE(File_Delete_Wait(t.Path("A")));
  EXPECT_FALSE(t.Exists("a"));
  EXPECT_FALSE(File_Delete_Wait(t.Path("a")));
  EXPECT_TRUE(ErrorFlag);
  EXPECT_EQ(log.Count("File not Found : " + t.Path("a")), 1);

  // A read-only file is no held file: reported at once, once, never waited on.
  ErrorFlag = false;
  t.Write("ro", "");
  chmod(t.Path("ro").c_str(), 0444);
  // Stays in force for the held file below as well, where it keeps the wait short.
  LockRetryLimit = 3;
  ::testing::internal::CaptureStdout();
  EXPECT_FALSE(File_Delete_Wait(t.Path("ro")));
  std::string screen = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(screen.find("Waiting for locked file"), std::string::npos);
  EXPECT_EQ(log.Count("File Access Denied : " + t.Path("ro")), 1);
  EXPECT_EQ(log.Count("File Access Denied"), 1);
  EXPECT_TRUE(ErrorFlag);
  EXPECT_TRUE(t.Exists("ro"));

  // A file held by another open is waited on; the give-up line keeps a
  // blank before the name.
  ErrorFlag = false;
  t.Write("held", "");
  FileRec holder;
  // Even an open that denies nothing to others blocks the delete, because the delete first tries a
  // read-write deny-all open.
  ASSERT_TRUE(File_Open_Wait(holder, t.Path("held"), OpenReadDenyNone));
  ::testing::internal::CaptureStdout();
  EXPECT_FALSE(File_Delete_Wait(t.Path("held")));
  screen = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(screen.find(" 2 Waiting for locked file "), std::string::npos);
  EXPECT_EQ(log.Count("Sharing violation : 32   Deleting " + t.Path("held")), 1);
  File_Close(holder, "held");
  EXPECT_TRUE(t.Exists("held"));

  // A link goes itself; what it points at stays, even while held.
  ErrorFlag = false;
  ASSERT_EQ(symlink(t.Path("held").c_str(), t.Path("link").c_str()), 0);
  ASSERT_TRUE(File_Open_Wait(holder, t.Path("held"), OpenReadDenyNone));
  // Succeeds while the target is held, so the test open must not reach through the link.
  EXPECT_TRUE(File_Delete_Wait(t.Path("link")));
  File_Close(holder, "held");
  EXPECT_FALSE(ErrorFlag);
  EXPECT_FALSE(std::filesystem::is_symlink(t.Path("link")));
  EXPECT_TRUE(t.Exists("held"));
}

TEST_F(FileOpsTest, CloseReportsFailures) {
  LogCapture log;
  FileRec f;
  EXPECT_TRUE(File_Close(f, "never opened"));
  ASSERT_TRUE(File_Open_Wait(f, t.Path("x"), OpenReadWriteDenyAll));
  // A failed close still leaves f marked as not open, so nobody closes the same handle a second
  // time.
  Fault_Arm(FaultPoint::kClose, 1, EIO);
  EXPECT_FALSE(File_Close(f, "x"));
  EXPECT_FALSE(f.Is_Open());
  EXPECT_TRUE(ErrorFlag);
}

TEST_F(FileOpsTest, TemporaryNames) {
  LogCapture log;
  // Numbers 0 to 4 are taken by files and 5 by the directory below, so the first free number is 6.
  for (int n = 0; n < 5; ++n) t.Write("ZLNRTMP." + std::to_string(n), "");
  t.MakeDir("zlnrtmp.5");  // a directory counts as taken, in any case
  FileRec f;
  PString name;
  ASSERT_TRUE(Temp_File_Create(f, t.Dir(), name, OpenWriteDenyAll));
  // Upper-case leftovers are taken; the new name is made in lower case.
  EXPECT_EQ(name, "zlnrtmp.6");
  EXPECT_TRUE(f.Is_Open());
  EXPECT_TRUE(File_Close(f, name.view()));
  EXPECT_TRUE(t.Exists("zlnrtmp.6"));

  // A missing directory is not a taken name: the search ends at number 0 instead of trying all
  // thousand, and the error carries that first name.
  EXPECT_FALSE(Temp_File_Create(f, t.Dir() + "nodir/", name, OpenWriteDenyAll));
  EXPECT_EQ(log.Count("Path not Found : " + t.Dir() + "nodir/zlnrtmp.0"), 1);
}

TEST_F(FileOpsTest, TemporaryNamesRunOut) {
  LogCapture log;
  // Fills the whole range 0 to 999. The error then shows ### where the number would stand, as no
  // single name is to blame.
  for (int n = 0; n < 1000; ++n) t.Write("ZLNRTMP." + std::to_string(n), "");
  FileRec f;
  PString name;
  EXPECT_FALSE(Temp_File_Create(f, t.Dir(), name, OpenWriteDenyAll));
  EXPECT_EQ(log.Count("No Temporary Filename available : " + t.Dir() + "zlnrtmp.###"), 1);
}

// A directory too long for the next free name: error 206 with the whole
// name, and no file under a cut name.
TEST_F(FileOpsTest, TemporaryNameThatDoesNotFit) {
  LogCapture log;
  const std::string base = t.Dir();
  // The 9 is the length of "ZLNRTMP.9" and the 1 is the separator after the directory. That makes
  // dir 246 bytes: a one-digit name ends at exactly 255, a two-digit one would need 256.
  const std::string sub(255 - 9 - base.size() - 1, 'd');  // "ZLNRTMP.9" just fits
  t.MakeDir(sub);
  const std::string dir = base + sub + "/";
  ASSERT_EQ(dir.size(), 246u);
  // With all one-digit names taken, number 10 is next. Cut to 255 bytes it would read as number 1,
  // a name already in use.
  for (int n = 0; n < 10; ++n) t.Write(sub + "/ZLNRTMP." + std::to_string(n), "");
  FileRec f;
  PString name;
  EXPECT_FALSE(Temp_File_Create(f, dir, name, OpenWriteDenyAll));
  EXPECT_FALSE(f.Is_Open());
  EXPECT_EQ(log.Count("Name too long : " + dir.substr(0, 200)), 1) << log.Text();
  int files = 0;
  for (auto& e : std::filesystem::directory_iterator(dir)) files += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 10);
  for (auto& e : std::filesystem::directory_iterator(t.Dir()))
    EXPECT_EQ(e.path().filename().string().find("ZLNRTMP"), std::string::npos) << e.path();
  ErrorFlag = false;
}

TEST_F(FileOpsTest, MoveRenamesOrCopiesKeepingTheStamp) {
  t.Write("a", "AAA");
  EXPECT_TRUE(File_Move(t.Path("A"), t.Path("b")));
  EXPECT_EQ(t.Read("b"), "AAA");
  EXPECT_FALSE(t.Exists("a"));

  // Onto an existing name: the rename refuses, the copy replaces.
  t.Write("c", "CC");
  // The stamp lies far in the past, so a copy that kept its own time of writing would fail the
  // check below.
  File_Set_Time(t.Path("c"), kStamp);
  EXPECT_TRUE(File_Move(t.Path("c"), t.Path("B")));
  EXPECT_EQ(t.Read("b"), "CC");
  EXPECT_FALSE(t.Exists("c"));
  EXPECT_FALSE(t.Exists("B"));
  EXPECT_EQ(File_Time(t.Path("b")), kStamp);

  // Onto itself: nothing is lost.
  EXPECT_TRUE(File_Move(t.Path("b"), t.Path("b")));
  // A copy followed by deleting the source would remove the only file, so the content is read back
  // too.
  EXPECT_EQ(t.Read("b"), "CC");
}

TEST_F(FileOpsTest, AMoveWhoseSourceStaysTakesItsCopyBack) {
  // The rename is refused (a folder the run may not write), so the file is
  // copied; its source cannot be deleted either: the copy goes again, the
  // failure is reported once, and the file stands only where it was.
  LogCapture log;
  t.Write("src", "DATA");
  Fault_Arm(FaultPoint::kRename, 1, EACCES);
  // Only the first delete fails, and that is the one of the source. The second, which takes the
  // copy away, goes through.
  Fault_Arm(FaultPoint::kDelete, 1, EACCES);
  EXPECT_FALSE(File_Move(t.Path("src"), t.Path("dst")));
  Fault_Disarm_All();
  EXPECT_TRUE(ErrorFlag);
  EXPECT_EQ(t.Read("src"), "DATA");
  EXPECT_FALSE(t.Exists("dst"));
  EXPECT_EQ(log.Count("File Access Denied : " + t.Path("src")), 1);
  ErrorFlag = false;
}

TEST_F(FileOpsTest, MoveAcrossFileSystemsCopiesAndKeepsTheStamp) {
  struct stat a, b;
  // On one file system the rename would simply succeed and the copy would not be tested, so the
  // device numbers must differ.
  if (stat("/dev/shm", &b) != 0 || stat(t.Dir().c_str(), &a) != 0 || a.st_dev == b.st_dev)
    GTEST_SKIP() << "no second file system at /dev/shm";
  const char* old = getenv("TMPDIR");
  // Copied into a string because the pointer from getenv may no longer be valid once setenv
  // changes the variable.
  std::string saved = old ? old : "";
  // Changed only while shm is made, then put back, so that later temporary directories go to their
  // usual place.
  setenv("TMPDIR", "/dev/shm", 1);
  TempDirForTest shm;
  if (old)
    setenv("TMPDIR", saved.c_str(), 1);
  else
    unsetenv("TMPDIR");
  shm.Write("mail.pkt", "packet");
  File_Set_Time(shm.Path("mail.pkt"), kStamp);
  EXPECT_TRUE(File_Move(shm.Path("MAIL.PKT"), t.Path("mail.pkt")));
  EXPECT_FALSE(shm.Exists("mail.pkt"));
  EXPECT_EQ(t.Read("mail.pkt"), "packet");
  EXPECT_EQ(File_Time(t.Path("mail.pkt")), kStamp);
}

TEST_F(FileOpsTest, CopyAndAFailedCopy) {
  LogCapture log;
  // Large enough to need more than one write, so that the fault on the second write below leaves a
  // partial copy. The 26-letter pattern makes a lost or repeated block visible for block sizes
  // that 26 does not divide, such as any power of two.
  std::string big(100000, 'x');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + i % 26);
  t.Write("src", big);
  File_Set_Time(t.Path("src"), kStamp);
  t.Write("dst", "old");
  EXPECT_TRUE(File_Copy(t.Path("SRC"), t.Path("DST")));
  EXPECT_EQ(t.Read("dst"), big);
  EXPECT_EQ(File_Time(t.Path("dst")), kStamp);
  EXPECT_EQ(t.Read("src"), big);

  // A write error: reported with the source's name, the partial copy deleted.
  Fault_Arm(FaultPoint::kWrite, 2, ENOSPC);
  EXPECT_FALSE(File_Copy(t.Path("src"), t.Path("part")));
  EXPECT_FALSE(t.Exists("part"));
  EXPECT_EQ(log.Count("Disk full : " + t.Path("src")), 1);
  EXPECT_TRUE(ErrorFlag);
  EXPECT_EQ(t.Read("src"), big);
}

TEST_F(FileOpsTest, CopyOntoItselfIsASharingViolation) {
  t.Write("self", "keep me");
  LockRetryLimit = 2;
  ::testing::internal::CaptureStdout();
  // Both names lead to one file, so opening the destination collides with the source's own open
  // until the retries run out. The share check comes before the emptying, which is why the content
  // survives.
  EXPECT_FALSE(File_Copy(t.Path("self"), t.Path("SELF")));
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(t.Read("self"), "keep me");
}

TEST_F(FileOpsTest, AppendKeepsOrRestoresTheDestination) {
  t.Write("src", "more");
  File_Set_Time(t.Path("src"), kStamp);
  t.Write("dst", "base-");
  EXPECT_TRUE(File_Append(t.Path("src"), t.Path("DST")));
  EXPECT_EQ(t.Read("dst"), "base-more");
  EXPECT_EQ(File_Time(t.Path("dst")), kStamp);
  EXPECT_TRUE(File_Append(t.Path("src"), t.Path("new")));
  EXPECT_EQ(t.Read("new"), "more");

  LogCapture log;
  Fault_Arm(FaultPoint::kWrite, 1, EIO);
  // The destination must come back to its 9 bytes from before the call, with no part of the source
  // left behind.
  EXPECT_FALSE(File_Append(t.Path("src"), t.Path("dst")));
  EXPECT_EQ(t.Read("dst"), "base-more");
  EXPECT_TRUE(ErrorFlag);
}

// Each case has a file of its own. The limit of 255 counts the line end: 254 letters leave room
// for the CR but not the LF, and 300 letters are cut to 255 with no line end at all.
TEST_F(FileOpsTest, AppendLine) {
  struct Case {
    const char* before;  // nullptr: no file
    std::string text;
    std::string after;
  } cases[] = {
      {nullptr, "hello", "hello\r\n"},
      {"", "hello", "hello\r\n"},
      {"abc", "hello", "abc\r\nhello\r\n"},
      {"abc\r\n", "hello", "abc\r\nhello\r\n"},
      {"abc\n", "x", "abc\nx\r\n"},
      {nullptr, std::string(254, 'a'), std::string(254, 'a') + "\r"},
      {nullptr, std::string(300, 'a'), std::string(255, 'a')},
  };
  int n = 0;
  for (const auto& c : cases) {
    std::string name = "line" + std::to_string(n++);
    if (c.before) t.Write(name, c.before);
    EXPECT_TRUE(File_Append_Line(t.Path(name), c.text));
    EXPECT_EQ(t.Read(name), c.after) << name;
  }
  // A final zero byte counts as a line end, so no CR LF goes in front of the x. The explicit
  // lengths 4 and 7 keep the zero byte from ending the strings early.
  t.Write("nul", std::string("abc\0", 4));
  EXPECT_TRUE(File_Append_Line(t.Path("nul"), "x"));
  EXPECT_EQ(t.Read("nul"), std::string("abc\0x\r\n", 7));
}

TEST_F(FileOpsTest, FindFreeNameStageZero) {
  t.Write("FILE.TXT", "");
  PString name = t.Path("FILE.TXT");
  uint16_t stage = 0;
  ASSERT_TRUE(Find_Free_Name(name, false, stage));
  EXPECT_EQ(name, t.Path("FILE.TX0"));
  EXPECT_EQ(stage, 0);
  // Takes TX0 to TX9 in lower case, which still blocks the upper-case candidates. The last
  // character then moves on from 9 to A.
  for (char c = '0'; c <= '9'; ++c) t.Write(std::string("file.tx") + c, "");
  name = t.Path("FILE.TXT");
  ASSERT_TRUE(Find_Free_Name(name, false, stage));
  EXPECT_EQ(name, t.Path("FILE.TXA"));

  PString free_name = t.Path("free.txt");
  // A name that is free already comes back unchanged, with the stage it started at.
  stage = 1;
  ASSERT_TRUE(Find_Free_Name(free_name, true, stage));
  EXPECT_EQ(free_name, t.Path("free.txt"));
  EXPECT_EQ(stage, 1);
}

// Stage 1 pads AB to AB0, and restarts an existing digit at 0, so AB1 becomes AB0. Stage 2 counts
// from the left: after 0BCDEFGH to 9BCDEFGH the first position returns to 0 and the second becomes
// 0, giving 00CDEFGH.
TEST_F(FileOpsTest, FindFreeNameStagesOneAndTwo) {
  struct Case {
    std::vector<std::string> existing;
    const char* start;
    uint16_t stage;
    const char* result;
    uint16_t end_stage;
  } cases[] = {
      {{"AB.PKZ"}, "AB.PKZ", 1, "AB0.PKZ", 1},
      {{"AB.PKZ", "AB0.PKZ", "AB1.PKZ"}, "AB.PKZ", 1, "AB2.PKZ", 1},
      {{"AB1.PKZ"}, "AB1.PKZ", 1, "AB0.PKZ", 1},
      {{"ABCDEFGH.PKZ"}, "ABCDEFGH.PKZ", 2, "0BCDEFGH.PKZ", 2},
      {{"ABCDEFGH.PKZ", "0BCDEFGH.PKZ", "1BCDEFGH.PKZ", "2BCDEFGH.PKZ", "3BCDEFGH.PKZ", "4BCDEFGH.PKZ",
        "5BCDEFGH.PKZ", "6BCDEFGH.PKZ", "7BCDEFGH.PKZ", "8BCDEFGH.PKZ", "9BCDEFGH.PKZ"},
       "ABCDEFGH.PKZ",
       2,
       "00CDEFGH.PKZ",
       2},
      // Stage 1 finds no digit in an eight-letter base: stage 2 takes over.
      {{"ABCDEFGH.PKZ"}, "ABCDEFGH.PKZ", 1, "0BCDEFGH.PKZ", 2},
  };
  for (const auto& c : cases) {
    // Hides the fixture's directory with a new one for each case, so files of earlier cases do not
    // count as taken.
    TempDirForTest t;
    for (const auto& e : c.existing) t.Write(e, "");
    PString name = t.Path(c.start);
    uint16_t stage = c.stage;
    ASSERT_TRUE(Find_Free_Name(name, true, stage)) << c.start;
    EXPECT_EQ(name, t.Path(c.result));
    EXPECT_EQ(stage, c.end_stage);
  }
}

// A name that fills the 255 bytes cannot grow a digit: it is never cut into
// another name, and the stage that varies it in place finds the free one.
TEST_F(FileOpsTest, FindFreeNameNeverCutsAFullName) {
  // The 6 is the length of "AB.PKZ" and the 1 the separator, which brings the full name to 255
  // bytes. Padding to AB0.PKZ would need 256, so stage 2 overwrites the A instead.
  const std::string sub(255 - 6 - t.Dir().size() - 1, 'd');
  t.MakeDir(sub);
  t.Write(sub + "/AB.PKZ", "");
  PString name = t.Path(sub + "/AB.PKZ");
  ASSERT_EQ(name.size(), 255u);
  uint16_t stage = 1;
  ASSERT_TRUE(Find_Free_Name(name, true, stage));
  EXPECT_EQ(name, t.Path(sub + "/0B.PKZ"));
  EXPECT_EQ(stage, 2);
}

TEST_F(FileOpsTest, CopyAndMoveWithRename) {
  t.Write("src", "S");
  t.Write("name.txt", "existing");
  PString dst = t.Path("NAME.TXT");
  EXPECT_TRUE(File_Copy_Rename(t.Path("src"), dst, false));
  EXPECT_EQ(dst, t.Path("NAME.TX0"));
  EXPECT_EQ(t.Read("NAME.TX0"), "S");
  EXPECT_EQ(t.Read("name.txt"), "existing");
  // Set again because the copy left the name it used in dst. With second_stage the search starts
  // at stage 1, which adds a digit to the base name instead of changing the extension.
  dst = t.Path("name.txt");
  EXPECT_TRUE(File_Move_Rename(t.Path("src"), dst, true));
  EXPECT_EQ(dst, t.Path("name0.txt"));
  EXPECT_FALSE(t.Exists("src"));
}

}  // namespace
}  // namespace zelnor
