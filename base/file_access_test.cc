/*
 * Runs the opening, waiting, existence and block calls on real files in a temporary directory,
 * checking return values, ErrorFlag, log text and what is printed on the screen. The fixture puts
 * the global lock settings and the sharing switch back before and after each test, as the tests
 * change them freely. For a locked file, a HolderProcessForTest takes the file first, since the
 * lock must belong to another process. The test then sets LockRetryLimit, captures stdout around
 * the open and counts the wait notices.
 */
#include "base/file_access.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "base/globals.h"
#include "platform/holder_for_test.h"
#include "platform/temp_dir_for_test.h"
#include "tests/support/log_capture.h"

namespace zelnor {
namespace {

// The search resumes one character after each hit, so overlapping hits count: "aa" is found twice
// in "aaa".
int Count(const std::string& text, const std::string& part) {
  int n = 0;
  for (std::size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + 1)) ++n;
  return n;
}

class FileAccessTest : public ::testing::Test {
 protected:
  // The tick length comes from the environment, so it is set before any test can wait. WaitTicks
  // removes it again, and the next SetUp puts it back.
  void SetUp() override {
    setenv("ZELNOR_TEST_LOCK_TICK_MS", "1", 1);  // a wait of 36 ticks takes 36 ms
    ErrorFlag = false;
    LockRetryLimit = 20;
    LockWaitTicks = 36;
    Sharing_On();
    SharingEnabled = true;
  }
  void TearDown() override {
    ErrorFlag = false;
    LockRetryLimit = 20;
    LockWaitTicks = 36;
    Sharing_On();
  }
  TempDirForTest t;
};

// With sharing off only the access digit is left (0 read, 1 write, 2 both); with sharing on the
// high digit adds the deny mode. OpenReadWriteDenyWrite, for instance, is 0x22 with sharing and 2
// without.
TEST_F(FileAccessTest, SharingSwitchesTheTable) {
  Sharing_Off();
  EXPECT_EQ(OpenReadDenyNone, 0);
  EXPECT_EQ(OpenWriteDenyAll, 1);
  EXPECT_EQ(OpenReadWriteDenyWrite, 2);
  EXPECT_EQ(OpenWriteDenyWrite, 1);
  Sharing_On();
  EXPECT_EQ(OpenReadDenyNone, 0x40);
  EXPECT_EQ(OpenReadDenyWrite, 0x20);
  EXPECT_EQ(OpenWriteDenyAll, 0x11);
  EXPECT_EQ(OpenReadWriteDenyAll, 0x12);
  EXPECT_EQ(OpenReadWriteDenyWrite, 0x22);
  EXPECT_EQ(OpenReadWriteDenyNone, 0x42);
  EXPECT_EQ(OpenWriteDenyNone, 0x41);
  EXPECT_EQ(OpenWriteDenyWrite, 0x21);
}

TEST_F(FileAccessTest, ResultCodeMapping) {
  // Callers compare the mapped code: 110 reads as 2, the missing-file error, 132 counts as
  // success, and 0x8005 comes down to 5. A plain code such as 32 passes unchanged.
  struct Case {
    uint16_t raw, seen;
  } cases[] = {{0, 0}, {2, 2}, {110, 2}, {132, 0}, {32, 32}, {0x8005, 5}};
  for (auto c : cases) EXPECT_EQ(Result_Code(c.raw), c.seen);
}

TEST_F(FileAccessTest, OpenMissingFile) {
  LogCapture log;
  FileRec f;
  // Writing: created empty and opened.
  ASSERT_TRUE(File_Open_Wait(f, t.Path("NEW.TXT"), OpenReadWriteDenyWrite));
  EXPECT_TRUE(t.Exists("NEW.TXT"));
  EXPECT_FALSE(ErrorFlag);
  // Reading: error 2, which sets the flag.
  FileRec g;
  // The read mode decides this: the same call with a writing mode would have created the file, as
  // above.
  EXPECT_FALSE(File_Open_Wait(g, t.Path("missing"), OpenReadDenyNone));
  EXPECT_FALSE(g.Is_Open());
  EXPECT_TRUE(ErrorFlag);
  EXPECT_EQ(log.Count("File not Found : " + t.Path("missing")), 1);
  ErrorFlag = false;
  // A writing open creates the file but not its directory, so this fails with the path error
  // rather than the file error.
  EXPECT_FALSE(File_Open_Wait(g, t.Path("nodir/x"), OpenReadWriteDenyWrite));
  EXPECT_EQ(log.Count("Path not Found : "), 1);
}

TEST_F(FileAccessTest, GivingUpOnALockedFile) {
  LogCapture log;
  t.Write("held", "data");
  // 0x12 is the value of OpenReadWriteDenyAll with sharing on, so even a deny-none reader is
  // refused.
  HolderProcessForTest holder(t.Path("held"), 0x12);
  ASSERT_TRUE(holder.held());
  LockRetryLimit = 4;
  FileRec f;
  ::testing::internal::CaptureStdout();
  EXPECT_FALSE(File_Open_Wait(f, t.Path("held"), OpenReadDenyNone));
  std::string screen = ::testing::internal::GetCapturedStdout();
  // Four attempts have three waits between them, and the notice belongs to a wait: nothing is
  // shown after the last refusal.
  EXPECT_EQ(Count(screen, "Waiting for locked file"), 3);
  // The sequence saves the cursor, writes the coloured notice at row 1, column 10, and restores
  // the cursor, so other output goes on where it was.
  EXPECT_NE(
      screen.find("\x1b[s\x1b[1;10H\x1b[41;33;5;1m 3 Waiting for locked file " + t.Path("held") + "\x1b[u"),
      std::string::npos);
  // The notice is wiped the same way: colours reset, the line cleared from column 10 on, the
  // cursor put back.
  EXPECT_NE(screen.find("\x1b[s\x1b[0m\x1b[1;10H\x1b[K\x1b[u"), std::string::npos);
  EXPECT_EQ(log.Count("! "), 1);
  EXPECT_EQ(log.Count("Sharing violation : 32  Opening " + t.Path("held")), 1);
  EXPECT_FALSE(ErrorFlag);  // Show_Error: the run does not fail for it

  // A limit of 1 (or 0) gives up at once, without a notice.
  for (uint16_t limit : {1, 0}) {
    LockRetryLimit = limit;
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(File_Open_Wait(f, t.Path("held"), OpenReadDenyNone));
    EXPECT_EQ(Count(::testing::internal::GetCapturedStdout(), "Waiting"), 0);
  }
}

// The name carries an escape sequence that would clear the screen if printed raw. The notice shows
// '#' for the escape byte and keeps the printable rest, "[2J".
TEST_F(FileAccessTest, TheWaitNoticeShowsNoControlCharacters) {
  LogCapture log;
  std::string name = "held\x1b[2J";
  t.Write(name, "data");
  HolderProcessForTest holder(t.Path(name), 0x12);
  ASSERT_TRUE(holder.held());
  LockRetryLimit = 2;
  FileRec f;
  ::testing::internal::CaptureStdout();
  EXPECT_FALSE(File_Open_Wait(f, t.Path(name), OpenReadDenyNone));
  std::string screen = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(screen.find(" 1 Waiting for locked file " + t.Path("held#[2J") + "\x1b[u"), std::string::npos);
  // The notice has escape bytes of its own, so the search is for one directly after "held", where
  // only the name could put it.
  EXPECT_EQ(screen.find("held\x1b"), std::string::npos);
}

// The limit stays at 20, so up to 19 waits of 10 ms, about 190 ms in all, give the holder time to
// let go.
TEST_F(FileAccessTest, WaitsUntilTheHolderLetsGo) {
  t.Write("held", "data");
  HolderProcessForTest holder(t.Path("held"), 0x12);
  ASSERT_TRUE(holder.held());
  LockWaitTicks = 10;  // 10 ms per wait
  holder.ReleaseAfter(60);
  FileRec f;
  ::testing::internal::CaptureStdout();
  EXPECT_TRUE(File_Open_Wait(f, t.Path("held"), OpenReadDenyNone));
  std::string screen = ::testing::internal::GetCapturedStdout();
  // How many waits it takes depends on timing, so only the first one is certain.
  EXPECT_GE(Count(screen, "Waiting for locked file"), 1);
  EXPECT_FALSE(ErrorFlag);
}

// A limit of 1 makes every refusal immediate. Each block destroys its holder and file records at
// its end, so the next block starts with other owners.
TEST_F(FileAccessTest, ShareModesBetweenProcesses) {
  LockRetryLimit = 1;
  t.Write("f", "x");
  {
    HolderProcessForTest reader(t.Path("f"), 0x40);
    FileRec a;
    EXPECT_TRUE(File_Open_Wait(a, t.Path("f"), OpenReadDenyNone));  // two deny-none readers
  }
  {
    HolderProcessForTest reader(t.Path("f"), 0x20);  // a deny-write reader
    FileRec w, r;
    // The writer denies nothing itself; it is the deny-write of the existing reader that refuses
    // it. A further reader does not conflict with that.
    EXPECT_FALSE(File_Open_Wait(w, t.Path("f"), OpenReadWriteDenyNone));
    EXPECT_TRUE(File_Open_Wait(r, t.Path("f"), OpenReadDenyNone));
  }
  {
    // Sharing off: bare values take no deny markers but still register their
    // access, so the other copy's deny-all refuses them.
    HolderProcessForTest holder(t.Path("f"), 0x12);
    Sharing_Off();
    FileRec r;
    EXPECT_FALSE(File_Open_Wait(r, t.Path("f"), OpenReadDenyNone));
  }
}

// An entry counts when it has all the required bits and no bit outside allowed and required
// together. The read-only file has 0x21, so allowing 0x20 misses it and 0x21 finds it. The
// directory passes with 0x20 allowed and 0x10 required, because a required bit need not be allowed
// as well. Names match in any case, and wildcards work.
TEST_F(FileAccessTest, FileExistsAttributePairs) {
  t.Write("plain.txt", "");
  t.Write("ro.txt", "");
  chmod(t.Path("ro.txt").c_str(), 0444);
  t.Write(".hidden", "");
  t.MakeDir("dir");
  struct Case {
    const char* name;
    uint16_t allowed, required;
    bool exists;
  } cases[] = {
      {"PLAIN.TXT", 0x20, 0, true},     {"ro.txt", 0x20, 0, false},  {"ro.txt", 0x21, 0, true},
      {"ro.txt", 0x27, 0, true},        {".hidden", 0x20, 0, false}, {".hidden", 0x27, 0, true},
      {"dir", 0x27, 0, false},          {"DIR", 0x37, 0, true},      {"dir", 0x20, 0x10, true},
      {"plain.txt", 0x20, 0x10, false}, {"*.TXT", 0x20, 0, true},    {"*.XYZ", 0x37, 0, false},
      {"nodir/x", 0x37, 0, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(File_Exists(t.Path(c.name), c.allowed, c.required), c.exists) << c.name << " " << c.allowed;
}

TEST_F(FileAccessTest, BlockReadWriteAndPositions) {
  FileRec f;
  ASSERT_TRUE(File_Open_Wait(f, t.Path("f"), OpenReadWriteDenyAll));
  EXPECT_EQ(Block_Write(f, "0123456789", 10), 0);
  EXPECT_EQ(File_Size(f), 10);
  // Starts at -1 so that the 10 can only come from the call.
  int64_t size = -1;
  EXPECT_EQ(File_Size(f, size), 0);
  EXPECT_EQ(size, 10);
  File_Seek(f, 4);
  char buf[8];
  uint32_t done = 0;
  // From position 4 only 6 of the 10 bytes are left: a short read shows in done, which callers
  // must check.
  Block_Read(f, buf, 8, done);
  EXPECT_EQ(done, 6u);
  EXPECT_EQ(std::string(buf, done), "456789");
  File_Seek(f, 3);
  // Cuts at the current position, so the seek to 3 sets the new size.
  File_Truncate(f);
  EXPECT_EQ(File_Size(f), 3);
  f = FileRec();
  EXPECT_EQ(Block_Read(f, buf, 8, done), 103);  // not open
  EXPECT_EQ(File_Size(f, size), 103);
  // A failed size call overwrites the earlier 10 with 0, so no stale size is left behind.
  EXPECT_EQ(size, 0);
}

TEST_F(FileAccessTest, CreateNewIsExclusive) {
  EXPECT_TRUE(File_Create_New(t.Path("node.bsy"), OpenWriteDenyAll));
  EXPECT_FALSE(File_Create_New(t.Path("node.bsy"), OpenWriteDenyAll));
  EXPECT_FALSE(File_Create_New(t.Path("NODE.BSY"), OpenWriteDenyAll));  // taken in another case
  // Failure does not always mean that the name is taken: here the directory is missing.
  EXPECT_FALSE(File_Create_New(t.Path("nodir/node.bsy"), OpenWriteDenyAll));
  EXPECT_TRUE(t.Exists("node.bsy"));
  EXPECT_FALSE(t.Exists("NODE.BSY"));
}

// Without the environment setting a tick has its real length, at least 55 ms. Zero ticks must
// return well within one tick; the 20 ms leave room for scheduling.
TEST_F(FileAccessTest, WaitTicks) {
  unsetenv("ZELNOR_TEST_LOCK_TICK_MS");
  auto ms = [](uint16_t ticks) {
    auto start = std::chrono::steady_clock::now();
    Wait_Ticks(ticks);
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
        .count();
  };
  EXPECT_GE(ms(1), 55);
  EXPECT_LT(ms(0), 20);
}

}  // namespace
}  // namespace zelnor
