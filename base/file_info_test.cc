#include "base/file_info.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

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

constexpr uint32_t Stamp(int y, int mo, int d, int h, int mi, int s) {
  return (uint32_t((y - 1980) << 9 | mo << 5 | d) << 16) | uint32_t(h << 11 | mi << 5 | s / 2);
}

class FileInfoTest : public ::testing::Test {
 protected:
  void SetUp() override {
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
  TempDirForTest t_;
};

TEST_F(FileInfoTest, TimesOfTheLastMatch) {
  t_.Write("a.pkt", "");
  t_.Write("B.PKT", "");
  File_Set_Time(t_.Path("a.pkt"), Stamp(2020, 5, 6, 7, 8, 10));
  File_Set_Time(t_.Path("b.pkt"), Stamp(1999, 12, 31, 23, 59, 58));
  EXPECT_EQ(File_Time(t_.Path("A.PKT")), Stamp(2020, 5, 6, 7, 8, 10));
  EXPECT_EQ(File_Time(t_.Path("*.pkt")), Stamp(1999, 12, 31, 23, 59, 58));  // B.PKT sorts last
  EXPECT_EQ(File_Time(t_.Path("*.none")), 0u);
  EXPECT_EQ(File_Attr(t_.Path("*.pkt")), 0x20);
  EXPECT_EQ(File_Attr(t_.Path("missing")), 0);
}

TEST_F(FileInfoTest, SetTimeCreatesTouchAndReadOnly) {
  LogCapture log;
  File_Set_Time(t_.Path("new"), Stamp(2010, 1, 2, 3, 4, 6));
  EXPECT_TRUE(t_.Exists("new"));
  EXPECT_EQ(File_Time(t_.Path("new")), Stamp(2010, 1, 2, 3, 4, 6));

  ClockReading now;
  now.year = 2024, now.month = 3, now.day = 4, now.hour = 5, now.minute = 6, now.second = 8;
  Set_Clock_For_Test([now] { return now; });
  t_.Write("flag", "content");
  File_Touch(t_.Path("FLAG"));
  EXPECT_EQ(t_.Read("flag"), "content");
  EXPECT_EQ(File_Time(t_.Path("flag")), Stamp(2024, 3, 4, 5, 6, 8));
  File_Touch(t_.Path("touched"));
  EXPECT_EQ(t_.Read("touched"), "");
  EXPECT_EQ(File_Age(t_.Path("touched")), 0);
  File_Set_Time(t_.Path("touched"), Stamp(2024, 3, 4, 5, 5, 8));
  EXPECT_EQ(File_Age(t_.Path("touched")), 60);
  EXPECT_EQ(File_Age(t_.Path("missing")), 0);

  t_.Write("ro", "");
  chmod(t_.Path("ro").c_str(), 0444);
  File_Set_Time(t_.Path("ro"), Stamp(2010, 1, 2, 3, 4, 6));
  EXPECT_EQ(log.Count("File Access Denied : " + t_.Path("ro")), 1);
  EXPECT_NE(File_Time(t_.Path("ro")), Stamp(2010, 1, 2, 3, 4, 6));
}

TEST_F(FileInfoTest, FilesSizeSumsEveryMaskAndMatch) {
  t_.Write("a.pkt", "12345");
  t_.Write("b.out", "123");
  t_.Write("c.pkt", "1");
  std::string list = t_.Path("*.PKT") + " " + t_.Path("*.OUT") + "  " + t_.Path("A.*");
  EXPECT_EQ(Files_Size(list), 5 + 1 + 3 + 5);
  EXPECT_EQ(Files_Size(t_.Path("none.*")), 0);
  EXPECT_EQ(Files_Size(""), 0);
}

TEST_F(FileInfoTest, SetAttributes) {
  t_.Write("7.msg", "");
  EXPECT_TRUE(File_Set_Attr_Wait(t_.Path("7.MSG"), 0x21));
  EXPECT_EQ(File_Attr(t_.Path("7.msg")), 0x21);
  EXPECT_FALSE(File_Exists(t_.Path("7.msg"), 0x20, 0));
  EXPECT_TRUE(File_Set_Attr_Wait(t_.Path("7.msg"), 0x20));
  EXPECT_EQ(File_Attr(t_.Path("7.msg")), 0x20);
  EXPECT_TRUE(File_Set_Attr_Wait(t_.Path("missing"), 0x21));
  EXPECT_FALSE(t_.Exists("missing"));

  // A listing that fails is no missing file: the change is reported as
  // failed, never passed over as done.
  LogCapture log;
  ASSERT_TRUE(File_Set_Attr_Wait(t_.Path("7.msg"), 0x21));
  Fault_Arm(FaultPoint::kList, 1, EIO);
  EXPECT_FALSE(File_Set_Attr_Wait(t_.Path("7.msg"), 0x20));
  Fault_Disarm_All();
  EXPECT_TRUE(ErrorFlag);
  EXPECT_EQ(log.Count("General failure : " + t_.Path("7.msg")), 1) << log.Text();
  EXPECT_EQ(File_Attr(t_.Path("7.msg")), 0x21);
  EXPECT_TRUE(File_Set_Attr_Wait(t_.Path("7.msg"), 0x20));
}

TEST_F(FileInfoTest, MakePathAndCheckPath) {
  LogCapture log;
  EXPECT_TRUE(Make_Path(t_.Dir() + "a/b/c"));
  EXPECT_TRUE(t_.Exists("a/b/c"));
  EXPECT_FALSE(Make_Path(t_.Dir() + "A/B"));  // exists already
  ErrorFlag = false;

  EXPECT_TRUE(Check_Path(t_.Dir() + "A/B/"));
  EXPECT_TRUE(Check_Path(t_.Dir() + "A/B/NOTHERE"));  // the directory part only
  EXPECT_FALSE(Check_Path(t_.Dir() + "tpl/new/"));
  EXPECT_EQ(log.Count("Path not Found : " + t_.Dir() + "tpl/new/"), 1);
  EXPECT_TRUE(ErrorFlag);
  EXPECT_FALSE(t_.Exists("tpl"));

  AutoCreatePaths = true;
  EXPECT_TRUE(Check_Path(t_.Dir() + "TPL/NEW/"));
  EXPECT_TRUE(t_.Exists("tpl/new"));  // new directories are made in lower case
  EXPECT_TRUE(Check_Path(t_.Dir() + "A/B/C/D/"));
  EXPECT_TRUE(t_.Exists("a/b/c/d"));    // existing ones are used as they are
  EXPECT_TRUE(Check_Path("NAME.CFG"));  // the current directory
  EXPECT_TRUE(Check_Path("C:NAME.CFG"));
  EXPECT_TRUE(Check_Path("/NAME.CFG"));
}

TEST_F(FileInfoTest, DirEmptyAndBareNames) {
  t_.MakeDir("empty");
  t_.MakeDir("holder/sub");
  t_.MakeDir("files");
  t_.Write("files/.x", "");  // a hidden file counts too
  EXPECT_TRUE(Dir_Empty(t_.Dir() + "EMPTY/"));
  EXPECT_FALSE(Dir_Empty(t_.Dir() + "holder/"));
  EXPECT_FALSE(Dir_Empty(t_.Dir() + "files/"));
  EXPECT_TRUE(Dir_Empty(t_.Dir() + "missing/"));
  // A directory of 253 bytes: its listing mask is longer than a text.
  const std::string full(253 - t_.Dir().size() - 1, 'f');
  t_.MakeDir(full);
  t_.Write(full + "/x", "");
  ASSERT_EQ((t_.Dir() + full + "/").size(), 253u);
  EXPECT_FALSE(Dir_Empty(t_.Dir() + full + "/"));

  struct Case {
    const char* name;
    bool bare;
  } cases[] = {{"NAME", true},   {"", true},        {"NAME.TXT", false}, {"C:NAME", false},
               {"/NAME", false}, {"\\NAME", false}, {"DIR/NAME", false}};
  for (const auto& c : cases) EXPECT_EQ(Is_Bare_Name(c.name), c.bare) << c.name;
}

}  // namespace
}  // namespace zelnor
