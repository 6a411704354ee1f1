#include "platform/file_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/holder_for_test.h"
#include "platform/path_ops.h"
#include "platform/share_lock.h"
#include "platform/temp_dir_for_test.h"

namespace zelnor {
namespace {

// The OS/2 open-mode words the system uses.
constexpr uint16_t kReadDenyNone = 0x40, kReadDenyWrite = 0x20, kWriteDenyAll = 0x11,
                   kReadWriteDenyAll = 0x12, kReadWriteDenyWrite = 0x22, kReadWriteDenyNone = 0x42;

uint16_t OpenClose(const std::string& name, uint16_t mode, OpenAction action = OpenAction::kOpenExisting) {
  int fd = -1;
  uint16_t code = Platform_Open(name, mode, action, fd);
  if (code == 0) Platform_Close(fd);
  return code;
}

// A plain-file open takes a regular file only; links, pipes and devices are
// refused at once, without following the link or waiting on the pipe.
TEST(FileIo, PlainOnlyOpen) {
  TempDirForTest t;
  t.Write("plain.msg", "abc");
  ASSERT_EQ(symlink(t.Path("plain.msg").c_str(), t.Path("link.msg").c_str()), 0);
  ASSERT_EQ(symlink("/dev/zero", t.Path("zero.msg").c_str()), 0);
  ASSERT_EQ(mkfifo(t.Path("pipe.msg").c_str(), 0600), 0);
  const struct {
    const char* name;
    uint16_t mode;
    uint16_t code;
  } cases[] = {
      {"plain.msg", kReadDenyNone, 0},       {"PLAIN.MSG", kReadWriteDenyAll, 0},
      {"link.msg", kReadDenyNone, 1926},     {"link.msg", kReadWriteDenyAll, 1926},
      {"zero.msg", kReadDenyNone, 1926},     {"pipe.msg", kReadDenyNone, 1926},
      {"pipe.msg", kReadWriteDenyAll, 1926},
  };
  for (const auto& c : cases)
    EXPECT_EQ(OpenClose(t.Path(c.name), c.mode | kOpenPlainOnly), c.code) << c.name << " " << c.mode;
  // Without the bit a pipe still never holds the open.
  EXPECT_EQ(OpenClose(t.Path("pipe.msg"), kReadDenyNone), 0);
  EXPECT_EQ(OpenClose(t.Path("link.msg"), kReadDenyNone), 0);
}

// Every open that writes or creates refuses a link in the last part of
// the name, whatever it points at, and leaves both as they are; a reading
// open follows it.
TEST(FileIo, WritingOpensFollowNoLink) {
  TempDirForTest t;
  t.Write("target.jhr", "keep");
  ASSERT_EQ(symlink(t.Path("target.jhr").c_str(), t.Path("link.jhr").c_str()), 0);
  ASSERT_EQ(symlink(t.Path("nothing").c_str(), t.Path("dangling.jhr").c_str()), 0);
  const struct {
    const char* name;
    uint16_t mode;
    OpenAction action;
    uint16_t code;
  } cases[] = {
      {"link.jhr", kReadDenyNone, OpenAction::kOpenExisting, 0},
      {"LINK.JHR", kReadDenyWrite, OpenAction::kOpenExisting, 0},
      {"link.jhr", kReadWriteDenyNone, OpenAction::kOpenExisting, 1926},
      {"LINK.JHR", kReadWriteDenyNone, OpenAction::kOpenExisting, 1926},
      {"link.jhr", kWriteDenyAll, OpenAction::kOpenExisting, 1926},
      {"link.jhr", kReadWriteDenyWrite, OpenAction::kOpenOrCreate, 1926},
      {"link.jhr", kReadDenyNone, OpenAction::kOpenOrCreate, 1926},
      {"link.jhr", kWriteDenyAll, OpenAction::kCreateReplace, 1926},
      {"link.jhr", kReadDenyNone, OpenAction::kCreateReplace, 1926},
      {"dangling.jhr", kReadWriteDenyNone, OpenAction::kOpenOrCreate, 1926},
      {"dangling.jhr", kWriteDenyAll, OpenAction::kCreateReplace, 1926},
  };
  for (const auto& c : cases)
    EXPECT_EQ(OpenClose(t.Path(c.name), c.mode, c.action), c.code)
        << c.name << " " << c.mode << " " << static_cast<int>(c.action);
  EXPECT_EQ(t.Read("target.jhr"), "keep");
  EXPECT_FALSE(t.Exists("nothing"));
}

// New files and folders take 0666 and 0777 less the umask, however they
// are made, so that another user of the sysop's group reads them.
TEST(FileIo, NewFilesFollowTheUmask) {
  const struct {
    mode_t umask;
    mode_t file;
    mode_t dir;
  } cases[] = {{022, 0644, 0755}, {002, 0664, 0775}, {077, 0600, 0700}};
  for (const auto& c : cases) {
    TempDirForTest t;
    const mode_t old_mask = umask(c.umask);
    EXPECT_EQ(OpenClose(t.Path("new.tmp"), kWriteDenyAll, OpenAction::kCreateNew), 0);
    EXPECT_EQ(OpenClose(t.Path("made.txt"), kWriteDenyAll, OpenAction::kCreateReplace), 0);
    EXPECT_EQ(OpenClose(t.Path("kept.txt"), kWriteDenyAll, OpenAction::kOpenOrCreate), 0);
    EXPECT_EQ(Platform_Make_Dir(t.Path("sub")), 0);
    int fd = -1;
    const uint16_t unnamed = Platform_Create_Unnamed(t.Dir(), kWriteDenyAll, fd);
    if (unnamed == 0) {
      EXPECT_EQ(Platform_Link_Unnamed(fd, t.Path("unnamed.msg")), 0);
      Platform_Close(fd);
    }
    umask(old_mask);
    for (const char* name : {"new.tmp", "made.txt", "kept.txt", "unnamed.msg"}) {
      struct stat st {};
      if (unnamed != 0 && std::string(name) == "unnamed.msg") continue;
      ASSERT_EQ(stat(t.Path(name).c_str(), &st), 0) << name;
      EXPECT_EQ(st.st_mode & 0777, c.file) << name << " umask " << std::oct << c.umask;
    }
    struct stat st {};
    ASSERT_EQ(stat(t.Path("sub").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, c.dir) << "umask " << std::oct << c.umask;
  }
}

TEST(FileIo, OpenCodes) {
  TempDirForTest t;
  t.Write("a.txt", "abc");
  t.MakeDir("sub");
  EXPECT_EQ(OpenClose(t.Path("A.TXT"), kReadDenyNone), 0);
  EXPECT_EQ(OpenClose(t.Path("missing"), kReadDenyNone), 2);
  EXPECT_EQ(OpenClose(t.Path("nodir/x"), kReadDenyNone), 3);
  EXPECT_EQ(OpenClose(t.Path("nodir/x"), kWriteDenyAll, OpenAction::kCreateReplace), 3);
  EXPECT_EQ(OpenClose(t.Path("SUB"), kReadDenyNone), 5);
  EXPECT_EQ(OpenClose(t.Path("a.txt"), 0, OpenAction::kCreateNew), 80);
  EXPECT_EQ(OpenClose(t.Path("A.txt"), 0, OpenAction::kCreateNew), 80);  // exists in another case
  EXPECT_EQ(OpenClose(t.Path("new.flg"), 0, OpenAction::kCreateNew), 0);
  EXPECT_TRUE(t.Exists("new.flg"));
}

TEST(FileIo, ReadOnlyRefusesWritingOpensEvenForRoot) {
  TempDirForTest t;
  t.Write("ro", "keep");
  chmod(t.Path("ro").c_str(), 0444);
  EXPECT_EQ(OpenClose(t.Path("ro"), kReadWriteDenyNone), 5);
  EXPECT_EQ(OpenClose(t.Path("ro"), kWriteDenyAll, OpenAction::kCreateReplace), 5);
  EXPECT_EQ(OpenClose(t.Path("ro"), kReadDenyNone), 0);
  EXPECT_EQ(t.Read("ro"), "keep");
}

TEST(FileIo, CreateReusesANameInAnotherCase) {
  TempDirForTest t;
  t.Write("report.txt", "old");
  int fd;
  ASSERT_EQ(Platform_Open(t.Path("REPORT.TXT"), kWriteDenyAll, OpenAction::kCreateReplace, fd), 0);
  uint32_t done;
  EXPECT_EQ(Platform_Write(fd, "new", 3, done), 0);
  EXPECT_EQ(Platform_Close(fd), 0);
  EXPECT_EQ(t.Read("report.txt"), "new");
  EXPECT_FALSE(t.Exists("REPORT.TXT"));
}

TEST(FileIo, ShareModesWithinOneProcess) {
  TempDirForTest t;
  t.Write("f", "data");
  int a;
  ASSERT_EQ(Platform_Open(t.Path("f"), kReadDenyWrite, OpenAction::kOpenExisting, a), 0);
  EXPECT_EQ(OpenClose(t.Path("f"), kReadDenyNone), 0);        // another reader: fine
  EXPECT_EQ(OpenClose(t.Path("f"), kReadWriteDenyNone), 32);  // a writer: refused
  // A refused create must not have emptied the file.
  EXPECT_EQ(OpenClose(t.Path("f"), kWriteDenyAll, OpenAction::kCreateReplace), 32);
  EXPECT_EQ(t.Read("f"), "data");
  Platform_Close(a);
  EXPECT_EQ(OpenClose(t.Path("f"), kReadWriteDenyNone), 0);  // markers went with the close

  ASSERT_EQ(Platform_Open(t.Path("f"), kReadWriteDenyNone, OpenAction::kOpenExisting, a), 0);
  EXPECT_EQ(OpenClose(t.Path("f"), kReadDenyWrite), 32);  // it denies an access that is held
  EXPECT_EQ(OpenClose(t.Path("f"), kReadWriteDenyNone), 0);
  EXPECT_EQ(OpenClose(t.Path("f"), kReadWriteDenyAll), 32);
  Platform_Close(a);
}

TEST(FileIo, BareModesRegisterAccessButDenyNothing) {
  TempDirForTest t;
  t.Write("f", "");
  int a;
  ASSERT_EQ(Platform_Open(t.Path("f"), 2, OpenAction::kOpenExisting, a), 0);  // bare read-write
  EXPECT_EQ(OpenClose(t.Path("f"), 2), 0);
  EXPECT_EQ(OpenClose(t.Path("f"), kReadWriteDenyAll), 32);  // another copy's deny still refuses
  Platform_Close(a);
  ASSERT_EQ(Platform_Open(t.Path("f"), kReadWriteDenyAll, OpenAction::kOpenExisting, a), 0);
  EXPECT_EQ(OpenClose(t.Path("f"), 0), 32);
  Platform_Close(a);
}

TEST(FileIo, ShareModesBetweenProcesses) {
  TempDirForTest t;
  t.Write("f", "data");
  {
    HolderProcessForTest holder(t.Path("f"), kReadWriteDenyAll);
    ASSERT_TRUE(holder.held());
    EXPECT_EQ(OpenClose(t.Path("F"), kReadDenyNone), 32);
    EXPECT_EQ(OpenClose(t.Path("f"), kWriteDenyAll, OpenAction::kCreateReplace), 32);
    EXPECT_EQ(t.Read("f"), "data");
    holder.Release();
    EXPECT_EQ(OpenClose(t.Path("f"), kReadDenyNone), 0);
  }
  {
    HolderProcessForTest a(t.Path("f"), kReadDenyNone), b(t.Path("f"), kReadDenyNone);
    EXPECT_TRUE(a.held());
    EXPECT_TRUE(b.held());
  }
  {
    HolderProcessForTest reader(t.Path("f"), kReadDenyWrite);
    ASSERT_TRUE(reader.held());
    EXPECT_EQ(OpenClose(t.Path("f"), kReadWriteDenyWrite), 32);
    EXPECT_EQ(OpenClose(t.Path("f"), kReadDenyNone), 0);
  }
  // A deny-all writing open (one exclusive lock over the markers) is refused
  // by a plain reader of another process, and empties nothing.
  {
    HolderProcessForTest reader(t.Path("f"), kReadDenyNone);
    ASSERT_TRUE(reader.held());
    EXPECT_EQ(OpenClose(t.Path("f"), kReadWriteDenyAll), 32);
    EXPECT_EQ(OpenClose(t.Path("f"), kWriteDenyAll, OpenAction::kCreateReplace), 32);
    EXPECT_EQ(t.Read("f"), "data");
  }
  // A file made new and held deny-all refuses every open of another process.
  int fd = -1;
  ASSERT_EQ(Platform_Open(t.Path("new"), kWriteDenyAll, OpenAction::kCreateNew, fd), 0);
  {
    HolderProcessForTest reader(t.Path("new"), kReadDenyNone);
    EXPECT_FALSE(reader.held());
  }
  Platform_Close(fd);
  HolderProcessForTest reader(t.Path("new"), kReadDenyNone);
  EXPECT_TRUE(reader.held());
}

TEST(FileIo, OpenOrCreateKeepsContent) {
  TempDirForTest t;
  t.Write("log", "line\r\n");
  EXPECT_EQ(OpenClose(t.Path("LOG"), kReadWriteDenyWrite, OpenAction::kOpenOrCreate), 0);
  EXPECT_EQ(t.Read("log"), "line\r\n");
  EXPECT_EQ(OpenClose(t.Path("new"), kReadWriteDenyWrite, OpenAction::kOpenOrCreate), 0);
  EXPECT_TRUE(t.Exists("new"));
}

TEST(FileIo, ReadWriteSeekTruncateAndTime) {
  TempDirForTest t;
  int fd;
  ASSERT_EQ(Platform_Open(t.Path("f"), kReadWriteDenyAll, OpenAction::kCreateReplace, fd), 0);
  uint32_t done;
  ASSERT_EQ(Platform_Write(fd, "hello world", 11, done), 0);
  EXPECT_EQ(done, 11u);
  int64_t pos, size;
  ASSERT_EQ(Platform_Seek(fd, 6, SEEK_SET, pos), 0);
  char buf[16] = {};
  ASSERT_EQ(Platform_Read(fd, buf, sizeof buf, done), 0);
  EXPECT_EQ(std::string(buf, done), "world");
  ASSERT_EQ(Platform_Truncate(fd, 5), 0);
  ASSERT_EQ(Platform_File_Size(fd, size), 0);
  EXPECT_EQ(size, 5);
  uint32_t stamp = (uint32_t{(2024 - 1980) << 9 | 2 << 5 | 29} << 16) | (13 << 11 | 45 << 5 | 58 / 2);
  ASSERT_EQ(Platform_Set_File_Time(fd, stamp), 0);
  uint32_t back = 0;
  ASSERT_EQ(Platform_File_Time(fd, back), 0);
  EXPECT_EQ(back, stamp);
  EXPECT_EQ(Platform_Close(fd), 0);
}

TEST(FileIo, FaultInjectionFailsTheNthCall) {
  TempDirForTest t;
  int fd;
  ASSERT_EQ(Platform_Open(t.Path("f"), kReadWriteDenyAll, OpenAction::kCreateReplace, fd), 0);
  uint32_t done;
  Fault_Arm(FaultPoint::kWrite, 2, ENOSPC);
  EXPECT_EQ(Platform_Write(fd, "a", 1, done), 0);
  EXPECT_EQ(Platform_Write(fd, "b", 1, done), 112);
  EXPECT_EQ(Platform_Write(fd, "c", 1, done), 0);
  Fault_Arm(FaultPoint::kTruncate, 1, EIO);
  EXPECT_EQ(Platform_Truncate(fd, 0), 31);
  Fault_Disarm_All();
  EXPECT_EQ(Platform_Close(fd), 0);
  EXPECT_EQ(t.Read("f"), "ac");
}

// Seeks, reads and writes of a plain file agree on one position, whether
// a positioned write, the end or a place before the start comes between.
TEST(FileIo, OnePositionForSeeksReadsAndWrites) {
  TempDirForTest t;
  t.Write("f", "0123456789");
  int fd;
  ASSERT_EQ(Platform_Open(t.Path("f"), kReadWriteDenyNone, OpenAction::kOpenExisting, fd), 0);
  char buf[8] = {};
  uint32_t done = 0;
  int64_t at = -1;
  ASSERT_EQ(Platform_Read(fd, buf, 1, done), 0);  // from the start, before any seek
  EXPECT_EQ(std::string(buf, done), "0");
  EXPECT_EQ(Platform_Seek(fd, 2, SEEK_SET, at), 0);
  ASSERT_EQ(Platform_Read(fd, buf, 3, done), 0);
  EXPECT_EQ(std::string(buf, done), "234");
  EXPECT_EQ(Platform_Seek(fd, 1, SEEK_CUR, at), 0);
  EXPECT_EQ(at, 6);
  ASSERT_EQ(Platform_Write(fd, "X", 1, done), 0);
  ASSERT_EQ(Platform_Write_At(fd, 0, "A", 1, done), 0);
  EXPECT_EQ(Platform_Seek(fd, 0, SEEK_CUR, at), 0);
  EXPECT_EQ(at, 7);
  EXPECT_NE(Platform_Seek(fd, -8, SEEK_CUR, at), 0);
  ASSERT_EQ(Platform_Read(fd, buf, 8, done), 0);
  EXPECT_EQ(std::string(buf, done), "789");
  EXPECT_EQ(Platform_Seek(fd, -2, SEEK_END, at), 0);
  EXPECT_EQ(at, 8);
  ASSERT_EQ(Platform_Write(fd, "YZ!", 3, done), 0);
  EXPECT_EQ(Platform_Seek(fd, 0, SEEK_CUR, at), 0);
  EXPECT_EQ(at, 11);
  EXPECT_EQ(Platform_Close(fd), 0);
  EXPECT_EQ(t.Read("f"), "A12345X7YZ!");
}

// Whether an open file is still the one its name leads to: after a rename,
// a replacement and a removal, and on a descriptor number used again.
TEST(FileIo, OpenFileStillNamed) {
  TempDirForTest t;
  t.Write("a", "first");
  int fd, other;
  ASSERT_EQ(Platform_Open(t.Path("a"), kReadWriteDenyNone, OpenAction::kOpenExisting, fd), 0);
  EXPECT_TRUE(Platform_Is_File_Named(fd, t.Path("a")));
  EXPECT_TRUE(Platform_Is_File_Named(fd, t.Path("A")));  // in any case
  ASSERT_EQ(std::rename(t.Path("a").c_str(), t.Path("b").c_str()), 0);
  EXPECT_FALSE(Platform_Is_File_Named(fd, t.Path("a")));
  EXPECT_TRUE(Platform_Is_File_Named(fd, t.Path("b")));
  t.Write("a", "another");
  EXPECT_FALSE(Platform_Is_File_Named(fd, t.Path("a")));
  ASSERT_EQ(std::remove(t.Path("b").c_str()), 0);
  EXPECT_FALSE(Platform_Is_File_Named(fd, t.Path("b")));
  EXPECT_EQ(Platform_Close(fd), 0);
  // The same descriptor number for another file.
  ASSERT_EQ(Platform_Open(t.Path("a"), kReadWriteDenyNone, OpenAction::kOpenExisting, other), 0);
  EXPECT_TRUE(Platform_Is_File_Named(other, t.Path("a")));
  EXPECT_EQ(Platform_Close(other), 0);
  ASSERT_EQ(Platform_Open(t.Path("c"), kReadWriteDenyNone, OpenAction::kCreateNew, other), 0);
  EXPECT_TRUE(Platform_Is_File_Named(other, t.Path("c")));
  EXPECT_FALSE(Platform_Is_File_Named(other, t.Path("a")));
  EXPECT_EQ(Platform_Close(other), 0);
}

TEST(FileIo, ByteRangeLocks) {
  TempDirForTest t;
  int a, b;
  ASSERT_EQ(Platform_Open(t.Path("base.jhr"), kReadWriteDenyNone, OpenAction::kOpenOrCreate, a), 0);
  ASSERT_EQ(Platform_Open(t.Path("base.jhr"), kReadWriteDenyNone, OpenAction::kOpenExisting, b), 0);
  EXPECT_EQ(Platform_Lock_Range(a, 0, 1, true), 0);
  EXPECT_EQ(Platform_Lock_Range(b, 0, 1, true), 33);  // another open of this process
  EXPECT_EQ(Platform_Lock_Range(b, 1, 10, true), 0);
  EXPECT_EQ(Platform_Lock_Range(a, 0, 1, false), 0);
  EXPECT_EQ(Platform_Lock_Range(b, 0, 1, true), 0);
  EXPECT_EQ(Platform_Lock_Range(a, kShareMarkerBase, 1, true), 87);
  // Range locks never touch the share markers: a new open still shares.
  EXPECT_EQ(OpenClose(t.Path("base.jhr"), kReadWriteDenyNone), 0);
  Platform_Close(b);
  EXPECT_EQ(Platform_Lock_Range(a, 0, 11, true), 0);  // b's locks went with it
  // A read-only open can hold a range too, and it keeps a writer out.
  int r;
  ASSERT_EQ(Platform_Open(t.Path("base.jhr"), 0x40, OpenAction::kOpenExisting, r), 0);
  EXPECT_EQ(Platform_Lock_Range(r, 0, 1, true), 33);
  EXPECT_EQ(Platform_Lock_Range(r, 20, 5, true), 0);
  EXPECT_EQ(Platform_Lock_Range(a, 22, 1, true), 33);
  EXPECT_EQ(Platform_Lock_Range(r, 20, 5, false), 0);
  EXPECT_EQ(Platform_Lock_Range(a, 22, 1, true), 0);
  Platform_Close(r);
  Platform_Close(a);
}

TEST(FileIo, DescriptorsAreCloseOnExec) {
  TempDirForTest t;
  int fd;
  ASSERT_EQ(Platform_Open(t.Path("f"), kWriteDenyAll, OpenAction::kCreateReplace, fd), 0);
  EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC);
  Platform_Close(fd);
}

}  // namespace
}  // namespace zelnor
