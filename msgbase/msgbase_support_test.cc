#include "msgbase/msgbase_support.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/file_io.h"
#include "platform/temp_dir_for_test.h"

namespace zelnor {
namespace {

TEST(MsgbaseSupport, FormatDate) {
  DateTimeRec dt;
  dt.day = 5;
  dt.month = 3;
  dt.year = 2003;
  dt.hour = 7;
  dt.minute = 4;
  dt.second = 9;
  struct Case {
    const char* pattern;
    const char* want;
  };
  const Case cases[] = {
      {"MM-DD-YY", "03-05-03"},
      {"HH:II", " 7:04"},
      {"DD NNN YYYY", "05 Mar 2003"},
      {"yy/mm", "03/03"},
      {"HH:II:SS", " 7:04:09"},
      {"DD DD", "05 DD"},  // first occurrence only
      {"x", "x"},
  };
  for (const Case& c : cases) EXPECT_EQ(Msgbase_Format_Date(c.pattern, dt), c.want) << c.pattern;
  dt.month = 0;
  EXPECT_EQ(Msgbase_Format_Date("NNN", dt), "???");
}

TEST(MsgbaseSupport, Addresses) {
  NetAddress a;
  EXPECT_TRUE(Msgbase_Text_To_Address(" 2:240/1234.5@fidonet ", NetAddress{}, a));
  EXPECT_EQ(a, (NetAddress{2, 240, 1234, 5}));
  EXPECT_TRUE(Msgbase_Text_To_Address("1234", NetAddress{2, 240, 0, 0}, a));
  EXPECT_EQ(a, (NetAddress{2, 240, 1234, 0}));
  EXPECT_TRUE(Msgbase_Text_To_Address("2:240/5.x", NetAddress{}, a));
  EXPECT_EQ(a, (NetAddress{2, 240, 5, 0}));
  EXPECT_FALSE(Msgbase_Text_To_Address("2:240/abc", NetAddress{}, a));
  EXPECT_FALSE(Msgbase_Text_To_Address("2:70000/1", NetAddress{}, a));
  a = NetAddress{9, 9, 9, 9};
  EXPECT_FALSE(Msgbase_Text_To_Address("3:x/1", NetAddress{}, a));
  EXPECT_EQ(a.zone, 3);  // the parts read before the fault stay

  EXPECT_EQ(Msgbase_Address_Text(NetAddress{}), "0:0/0");
  EXPECT_EQ(Msgbase_Address_Text(NetAddress{2, 240, 5, 7}), "2:240/5.7");
  EXPECT_EQ(Msgbase_Address_Text(NetAddress{65535, 65535, 65535, 0}), "65535:65535/65535");
}

TEST(MsgbaseSupport, Texts) {
  uint8_t arr[4] = {'x', 'x', 'x', 'x'};
  Msgbase_Str_To_Array(arr, 3, "abc");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(arr), 4), std::string("ab\0x", 4));
  Msgbase_Str_To_Array(arr, 4, "a");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(arr), 4), std::string("a\0\0x", 4));
  const uint8_t full[3] = {'a', 'b', 'c'};
  EXPECT_EQ(Msgbase_Array_To_Str(full, 3), "abc");
  EXPECT_EQ(Msgbase_Pad_Left("7", '0', 3), "007");
  EXPECT_EQ(Msgbase_Pad_Left("12345", '0', 3), "123");
  EXPECT_EQ(Msgbase_Str_To_Long(" 42 "), 42);
  EXPECT_EQ(Msgbase_Str_To_Long("4x"), 0);
  EXPECT_EQ(Msgbase_Str_To_Long("99999999999"), 0);
  EXPECT_EQ(Msgbase_Trim_Char("::a::", ':'), "a");
  EXPECT_EQ(Msgbase_Last_Pos("a/b/c", '/'), 4);
  EXPECT_EQ(Msgbase_Last_Pos("abc", '/'), 0);
  EXPECT_EQ(Msgbase_With_Backslash("dir"), "dir/");
  EXPECT_EQ(Msgbase_With_Backslash("dir\\"), "dir\\");
  EXPECT_EQ(Msgbase_With_Backslash(""), "");
  EXPECT_EQ(Msgbase_Month_Abbrev(12), "Dec");
  EXPECT_EQ(Msgbase_Month_Abbrev(13), "???");
}

TEST(MsgbaseSupport, WallClockSeconds) {
  EXPECT_EQ(Msgbase_Wall_To_Seconds(0, 0, 0, 1, 1, 1970), 0u);
  EXPECT_EQ(Msgbase_Wall_To_Seconds(0, 23, 10, 17, 3, 2007), 1174126980u);
  for (uint32_t t : {0u, 951782400u, 1174126980u, 4102444799u}) {
    DateTimeRec dt;
    Msgbase_Seconds_To_Wall(t, dt);
    EXPECT_EQ(Msgbase_Wall_To_Seconds(dt.second, dt.minute, dt.hour, dt.day, dt.month, dt.year), t);
  }
  DateTimeRec leap;
  Msgbase_Seconds_To_Wall(951782400u, leap);  // 29 Feb 2000
  EXPECT_EQ(leap.day, 29);
  EXPECT_EQ(leap.month, 2);
  EXPECT_EQ(leap.year, 2000);
}

TEST(MsgbaseSupport, WriteAtCreatesAndKeeps) {
  TempDirForTest dir;
  EXPECT_EQ(Msgbase_Write_At(dir.Path("f.bin"), "abcdef", 6, 0), 0);
  EXPECT_EQ(Msgbase_Write_At(dir.Path("F.BIN"), "XY", 2, 2), 0);  // found in any case
  EXPECT_EQ(dir.Read("f.bin"), "abXYef");
  EXPECT_EQ(Msgbase_File_Size(dir.Path("F.bin")), 6);
  EXPECT_EQ(Msgbase_File_Size(dir.Path("none")), -1);
  EXPECT_NE(Msgbase_Write_At(dir.Path("no/such/dir/f"), "x", 1, 0), 0);
}

// Another program holds an fcntl lock on the byte: the lock is retried and
// then refused with 33; once the other lets go it is granted.
TEST(MsgbaseSupport, RegionLockAgainstAnotherProcess) {
  TempDirForTest dir;
  dir.Write("base.jhr", std::string(16, 'x'));
  int ready[2], done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  pid_t child = fork();
  if (child == 0) {
    int fd = ::open(dir.Path("base.jhr").c_str(), O_RDWR);
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 1;
    char c = fcntl(fd, F_SETLK, &fl) == 0 ? 'y' : 'n';
    (void)!write(ready[1], &c, 1);
    (void)!read(done[0], &c, 1);
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  const uint16_t saved_count = MsgbaseRetryCount, saved_pause = MsgbaseLockPauseMs;
  MsgbaseRetryCount = 5;
  MsgbaseLockPauseMs = 0;
  FileRec f;
  Msgbase_Assign(f, dir.Path("BASE.JHR"));
  ASSERT_TRUE(Msgbase_Reset(f));
  EXPECT_EQ(Msgbase_Lock_Region(f, 0, 1), 33);
  EXPECT_EQ(Msgbase_Lock_Region(f, 1, 1), 0);  // the next byte is free
  EXPECT_EQ(Msgbase_Unlock_Region(f, 1, 1), 0);
  (void)!write(done[1], "x", 1);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_EQ(Msgbase_Lock_Region(f, 0, 1), 0);
  EXPECT_EQ(Msgbase_Unlock_Region(f, 0, 1), 0);
  Msgbase_Close(f);
  MsgbaseRetryCount = saved_count;
  MsgbaseLockPauseMs = saved_pause;
}

// A read denied a few times, then let through, answers true; the retries
// give up only after MsgbaseRetryCount tries.
TEST(MsgbaseSupport, ReadRetriedWhileDenied) {
  TempDirForTest dir;
  dir.Write("f", "hello");
  FileRec f;
  Msgbase_Assign(f, dir.Path("f"));
  ASSERT_TRUE(Msgbase_Reset(f));
  Fault_Arm(FaultPoint::kRead, 1, EACCES);
  char buf[8] = {};
  uint32_t done = 0;
  EXPECT_TRUE(Msgbase_Read(f, buf, 5, done));
  EXPECT_EQ(done, 5u);
  EXPECT_EQ(std::string(buf, 5), "hello");
  EXPECT_EQ(MsgbaseLastError, 0);
  Fault_Disarm_All();
  Msgbase_Close(f);
}

}  // namespace
}  // namespace zelnor
