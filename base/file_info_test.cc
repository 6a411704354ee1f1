/*
 * Checks time stamps, attributes, sizes and directory handling on real files in a temporary
 * directory, mostly by setting something with one call and reading it back with another. Expected
 * stamps are built by Stamp, and a fixed clock stands in where the present time matters. The
 * fixture resets the clock, ErrorFlag and AutoCreatePaths, which would otherwise carry over into
 * later tests. Names are often given in another case than on disk, because lookups must find them
 * all the same.
 */
#include "base/file_info.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "base/date_time.h"
#include "base/file_access.h"
#include "base/globals.h"
#include "platform/fault_seam.h"
#include "platform/temp_dir_for_test.h"
#include "tests/support/log_capture.h"

namespace zelnor {
namespace {

// Packs a date and time as DOS does: year since 1980, month and day in the high word, hour, minute
// and half seconds in the low word. 2024-03-04 05:06:08 gives 0x5864 and 0x28C4, so 0x586428C4. An
// odd second would lose its last bit, which is why the tests use even ones.
constexpr uint32_t Stamp(int y, int mo, int d, int h, int mi, int s) {
  return (uint32_t((y - 1980) << 9 | mo << 5 | d) << 16) | uint32_t(h << 11 | mi << 5 | s / 2);
}

class FileInfoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A tick of 0 ms makes lock waits take no time.
    setenv("ZELNOR_TEST_LOCK_TICK_MS", "0", 1);
    ErrorFlag = false;
    AutoCreatePaths = false;
    Sharing_On();
  }
  void TearDown() override {
    Set_Clock_For_Test(nullptr);
    ErrorFlag = false;
    AutoCreatePaths = false;
  }
  TempDirForTest t;
};

// The mask returns the stamp of the last name, not the newest one: B.PKT is the older file. It
// comes after a.pkt although 'B' precedes 'a' in byte order, so case does not count in the
// sorting.
TEST_F(FileInfoTest, TimesOfTheLastMatch) {
  t.Write("a.pkt", "");
  t.Write("B.PKT", "");
  File_Set_Time(t.Path("a.pkt"), Stamp(2020, 5, 6, 7, 8, 10));
  File_Set_Time(t.Path("b.pkt"), Stamp(1999, 12, 31, 23, 59, 58));
  EXPECT_EQ(File_Time(t.Path("A.PKT")), Stamp(2020, 5, 6, 7, 8, 10));
  EXPECT_EQ(File_Time(t.Path("*.pkt")), Stamp(1999, 12, 31, 23, 59, 58));  // B.PKT sorts last
  EXPECT_EQ(File_Time(t.Path("*.none")), 0u);
  EXPECT_EQ(File_Attr(t.Path("*.pkt")), 0x20);
  EXPECT_EQ(File_Attr(t.Path("missing")), 0);
}

TEST_F(FileInfoTest, SetTimeCreatesTouchAndReadOnly) {
  LogCapture log;
  File_Set_Time(t.Path("new"), Stamp(2010, 1, 2, 3, 4, 6));
  EXPECT_TRUE(t.Exists("new"));
  EXPECT_EQ(File_Time(t.Path("new")), Stamp(2010, 1, 2, 3, 4, 6));

  ClockReading now;
  now.year = 2024, now.month = 3, now.day = 4, now.hour = 5, now.minute = 6, now.second = 8;
  // From here until TearDown the present time stands still, which makes the touched stamps and the
  // ages exact.
  Set_Clock_For_Test([now] { return now; });
  t.Write("flag", "content");
  File_Touch(t.Path("FLAG"));
  // The touch opens for writing, but must leave the content of an existing file alone.
  EXPECT_EQ(t.Read("flag"), "content");
  EXPECT_EQ(File_Time(t.Path("flag")), Stamp(2024, 3, 4, 5, 6, 8));
  File_Touch(t.Path("touched"));
  EXPECT_EQ(t.Read("touched"), "");
  EXPECT_EQ(File_Age(t.Path("touched")), 0);
  File_Set_Time(t.Path("touched"), Stamp(2024, 3, 4, 5, 5, 8));
  EXPECT_EQ(File_Age(t.Path("touched")), 60);
  // An age of 0 is also what a file stamped just now has, so the age cannot tell whether a file
  // exists.
  EXPECT_EQ(File_Age(t.Path("missing")), 0);

  t.Write("ro", "");
  chmod(t.Path("ro").c_str(), 0444);
  // The writing open is refused before any stamp is set, and the error is reported once.
  File_Set_Time(t.Path("ro"), Stamp(2010, 1, 2, 3, 4, 6));
  EXPECT_EQ(log.Count("File Access Denied : " + t.Path("ro")), 1);
  EXPECT_NE(File_Time(t.Path("ro")), Stamp(2010, 1, 2, 3, 4, 6));
}

TEST_F(FileInfoTest, FilesSizeSumsEveryMaskAndMatch) {
  t.Write("a.pkt", "12345");
  t.Write("b.out", "123");
  t.Write("c.pkt", "1");
  std::string list = t.Path("*.PKT") + " " + t.Path("*.OUT") + "  " + t.Path("A.*");
  // *.PKT gives 5 + 1, *.OUT gives 3, and A.* counts a.pkt a second time with 5: 14 in all. The
  // double blank in the list adds no empty mask.
  EXPECT_EQ(Files_Size(list), 5 + 1 + 3 + 5);
  EXPECT_EQ(Files_Size(t.Path("none.*")), 0);
  EXPECT_EQ(Files_Size(""), 0);
}

TEST_F(FileInfoTest, SetAttributes) {
  t.Write("7.msg", "");
  EXPECT_TRUE(File_Set_Attr_Wait(t.Path("7.MSG"), 0x21));
  EXPECT_EQ(File_Attr(t.Path("7.msg")), 0x21);
  // With only 0x20 allowed, the read-only bit hides the file from this check.
  EXPECT_FALSE(File_Exists(t.Path("7.msg"), 0x20, 0));
  EXPECT_TRUE(File_Set_Attr_Wait(t.Path("7.msg"), 0x20));
  EXPECT_EQ(File_Attr(t.Path("7.msg")), 0x20);
  EXPECT_TRUE(File_Set_Attr_Wait(t.Path("missing"), 0x21));
  EXPECT_FALSE(t.Exists("missing"));

  // A listing that fails is no missing file: the change is reported as
  // failed, never passed over as done.
  LogCapture log;
  ASSERT_TRUE(File_Set_Attr_Wait(t.Path("7.msg"), 0x21));
  // The next listing fails with EIO. It is armed only after the file has been made read-only, so
  // that an unchanged 0x21 proves that nothing was done.
  Fault_Arm(FaultPoint::kList, 1, EIO);
  EXPECT_FALSE(File_Set_Attr_Wait(t.Path("7.msg"), 0x20));
  // Must come before File_Attr below, which lists the directory too.
  Fault_Disarm_All();
  EXPECT_TRUE(ErrorFlag);
  EXPECT_EQ(log.Count("General failure : " + t.Path("7.msg")), 1) << log.Text();
  EXPECT_EQ(File_Attr(t.Path("7.msg")), 0x21);
  // Back to 0x20, the value the link check at the end expects to find untouched.
  EXPECT_TRUE(File_Set_Attr_Wait(t.Path("7.msg"), 0x20));

  // A link is refused as a writing open refuses it; what it points at keeps
  // its bits.
  ErrorFlag = false;
  ASSERT_EQ(symlink(t.Path("7.msg").c_str(), t.Path("8.msg").c_str()), 0);
  EXPECT_FALSE(File_Set_Attr_Wait(t.Path("8.msg"), 0x21));
  EXPECT_TRUE(ErrorFlag);
  EXPECT_EQ(log.Count("File Access Denied : " + t.Path("8.msg")), 1) << log.Text();
  EXPECT_EQ(File_Attr(t.Path("7.msg")), 0x20);
}

TEST_F(FileInfoTest, MakePathAndCheckPath) {
  LogCapture log;
  EXPECT_TRUE(Make_Path(t.Dir() + "a/b/c"));
  EXPECT_TRUE(t.Exists("a/b/c"));
  // The parent A is found as a, so only the last directory is tried, and making one that exists is
  // an error. That sets ErrorFlag, which is cleared before the next checks.
  EXPECT_FALSE(Make_Path(t.Dir() + "A/B"));  // exists already
  ErrorFlag = false;

  EXPECT_TRUE(Check_Path(t.Dir() + "A/B/"));
  EXPECT_TRUE(Check_Path(t.Dir() + "A/B/NOTHERE"));  // the directory part only
  // While AutoCreatePaths is off a missing directory is only reported, with the path as given, and
  // nothing is made.
  EXPECT_FALSE(Check_Path(t.Dir() + "tpl/new/"));
  EXPECT_EQ(log.Count("Path not Found : " + t.Dir() + "tpl/new/"), 1);
  EXPECT_TRUE(ErrorFlag);
  EXPECT_FALSE(t.Exists("tpl"));

  AutoCreatePaths = true;
  EXPECT_TRUE(Check_Path(t.Dir() + "TPL/NEW/"));
  EXPECT_TRUE(t.Exists("tpl/new"));  // new directories are made in lower case
  EXPECT_TRUE(Check_Path(t.Dir() + "A/B/C/D/"));
  EXPECT_TRUE(t.Exists("a/b/c/d"));     // existing ones are used as they are
  EXPECT_TRUE(Check_Path("NAME.CFG"));  // the current directory
  // There is no separator, so the directory part is empty and this asks for the size of the
  // current file system, just as the name without a drive does.
  EXPECT_TRUE(Check_Path("C:NAME.CFG"));
  EXPECT_TRUE(Check_Path("/NAME.CFG"));
}

TEST_F(FileInfoTest, DirEmptyAndBareNames) {
  t.MakeDir("empty");
  t.MakeDir("holder/sub");
  t.MakeDir("files");
  t.Write("files/.x", "");  // a hidden file counts too
  EXPECT_TRUE(Dir_Empty(t.Dir() + "EMPTY/"));
  EXPECT_FALSE(Dir_Empty(t.Dir() + "holder/"));
  EXPECT_FALSE(Dir_Empty(t.Dir() + "files/"));
  // A search that finds nothing, even for want of the directory, counts as empty.
  EXPECT_TRUE(Dir_Empty(t.Dir() + "missing/"));
  // A directory of 253 bytes: its listing mask is longer than a text.
  const std::string full(253 - t.Dir().size() - 1, 'f');
  t.MakeDir(full);
  // With a file inside, the right answer is false; a search that failed on the long mask would
  // give true.
  t.Write(full + "/x", "");
  ASSERT_EQ((t.Dir() + full + "/").size(), 253u);
  EXPECT_FALSE(Dir_Empty(t.Dir() + full + "/"));

  // One separator, colon or dot anywhere makes a name not bare. The empty name has none of them
  // and so is bare.
  struct Case {
    const char* name;
    bool bare;
  } cases[] = {{"NAME", true},   {"", true},        {"NAME.TXT", false}, {"C:NAME", false},
               {"/NAME", false}, {"\\NAME", false}, {"DIR/NAME", false}};
  for (const auto& c : cases) EXPECT_EQ(Is_Bare_Name(c.name), c.bare) << c.name;
}

}  // namespace
}  // namespace zelnor
