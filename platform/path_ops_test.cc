#include "platform/path_ops.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_io.h"
#include "platform/holder_for_test.h"
#include "platform/result_codes.h"
#include "platform/temp_dir_for_test.h"

namespace zelnor {
namespace {

TEST(PathOps, RenameNeverReplacesInAnyCase) {
  TempDirForTest t;
  t.Write("zlnrtmp.0", "new");
  t.Write("8.msg", "old");
  EXPECT_EQ(Platform_Rename(t.Path("ZLNRTMP.0"), t.Path("8.MSG")), 5);
  EXPECT_EQ(Platform_Rename(t.Path("zlnrtmp.0"), t.Path("8.msg")), 5);
  EXPECT_EQ(t.Read("zlnrtmp.0"), "new");
  EXPECT_EQ(t.Read("8.msg"), "old");
  EXPECT_FALSE(t.Exists("8.MSG"));
  EXPECT_EQ(Platform_Rename(t.Path("ZLNRTMP.0"), t.Path("9.msg")), 0);
  EXPECT_EQ(t.Read("9.msg"), "new");
  EXPECT_EQ(Platform_Rename(t.Path("missing"), t.Path("x")), 2);
  EXPECT_EQ(Platform_Rename(t.Path("9.msg"), t.Path("nodir/x")), 3);
}

TEST(PathOps, RenameChangingOnlyTheCase) {
  TempDirForTest t;
  t.Write("name", "x");
  EXPECT_EQ(Platform_Rename(t.Path("name"), t.Path("NAME")), 0);
  EXPECT_TRUE(t.Exists("NAME"));
  EXPECT_FALSE(t.Exists("name"));
}

TEST(PathOps, ReplacingRename) {
  TempDirForTest t;
  t.Write("a", "A");
  t.Write("b", "B");
  EXPECT_EQ(Platform_Rename_Replace(t.Path("A"), t.Path("B")), 0);
  EXPECT_EQ(t.Read("b"), "A");
  EXPECT_FALSE(t.Exists("a"));
  t.Write("c", "C");
  chmod(t.Path("b").c_str(), 0444);
  EXPECT_EQ(Platform_Rename_Replace(t.Path("c"), t.Path("b")), 5);
  EXPECT_EQ(t.Read("c"), "C");
}

// Rewriting a file: the old one is replaced only while nobody else holds it
// and only when it is a plain file; the new one takes the old one's mode
// (made writable, or read-only on request) and the given time, and a
// refused replace leaves both files as they were.
TEST(PathOps, ReplaceFileKeepsTheOldOneUnlessItCanBeReplaced) {
  TempDirForTest t;
  t.Write("8.MSG", "old");
  chmod(t.Path("8.MSG").c_str(), 0440);
  ReplaceStage stage = ReplaceStage::kRename;
  const uint32_t stamp = 0x5A2C6000;  // 2025-01-12 12:00:00 local time
  t.Write("zlnrtmp.0", "new");
  EXPECT_EQ(Platform_Replace_File(t.Path("ZLNRTMP.0"), t.Path("8.msg"), false, stamp, stage), 0);
  EXPECT_EQ(t.Read("8.MSG"), "new");
  EXPECT_FALSE(t.Exists("zlnrtmp.0"));
  EXPECT_FALSE(t.Exists("8.msg"));
  struct stat st {};
  ASSERT_EQ(stat(t.Path("8.MSG").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  int fd = -1;
  uint32_t got = 0;
  ASSERT_EQ(Platform_Open(t.Path("8.MSG"), 0x40, OpenAction::kOpenExisting, fd), 0);
  Platform_File_Time(fd, got);
  EXPECT_EQ(got, stamp);
  Platform_Close(fd);

  t.Write("zlnrtmp.0", "locked");
  EXPECT_EQ(Platform_Replace_File(t.Path("zlnrtmp.0"), t.Path("8.MSG"), true, 0, stage), 0);
  ASSERT_EQ(stat(t.Path("8.MSG").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0440u);

  struct Refused {
    const char* what;
    uint16_t code;
  };
  t.Write("zlnrtmp.1", "refused");
  for (const Refused& r : {Refused{"held", 32}, Refused{"link", os2::kNotPlainFile}, Refused{"missing", 2}}) {
    SCOPED_TRACE(r.what);
    std::string target = "8.MSG";
    std::unique_ptr<HolderProcessForTest> other;
    if (std::string(r.what) == "held") {
      other = std::make_unique<HolderProcessForTest>(t.Path("8.MSG"), 0x40);
      ASSERT_TRUE(other->held());
    } else if (std::string(r.what) == "link") {
      target = "9.msg";
      ASSERT_EQ(symlink(t.Path("8.MSG").c_str(), t.Path("9.msg").c_str()), 0);
    } else {
      target = "7.msg";
    }
    EXPECT_EQ(Platform_Replace_File(t.Path("zlnrtmp.1"), t.Path(target), false, 0, stage), r.code);
    EXPECT_NE(stage, ReplaceStage::kRename);
    EXPECT_EQ(t.Read("zlnrtmp.1"), "refused");
    EXPECT_EQ(t.Read("8.MSG"), "locked");
  }
}

TEST(PathOps, HeldFilesAreNeitherDeletedNorRenamed) {
  TempDirForTest t;
  t.Write("f", "data");
  t.Write("g", "other");
  int fd;
  ASSERT_EQ(Platform_Open(t.Path("f"), 0x40, OpenAction::kOpenExisting, fd), 0);
  EXPECT_EQ(Platform_Delete(t.Path("f")), 32);
  EXPECT_EQ(Platform_Rename(t.Path("f"), t.Path("h")), 32);
  EXPECT_EQ(Platform_Rename_Replace(t.Path("g"), t.Path("f")), 32);
  EXPECT_EQ(t.Read("f"), "data");
  Platform_Close(fd);
  {
    HolderProcessForTest other(t.Path("f"), 0x40);
    ASSERT_TRUE(other.held());
    EXPECT_EQ(Platform_Delete(t.Path("f")), 32);
  }
  EXPECT_EQ(Platform_Delete(t.Path("F")), 0);
  EXPECT_FALSE(t.Exists("f"));
}

// The folder's entries, sorted.
std::vector<std::string> Names(const TempDirForTest& t) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(t.Dir()))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A new file named under its own deny-all open, renamed from a temporary
// name or linked from a file without one: a destination taken in any case,
// by this program or by another one after the folder was listed, is never
// replaced; other processes cannot open a renamed file while it is held. A file
// without a name leaves nothing in the folder until it is named, nor when
// it is dropped.
TEST(PathOps, NewFileNamedUnderItsHoldNeverReplaces) {
  for (const bool unnamed : {false, true}) {
    SCOPED_TRACE(unnamed ? "unnamed" : "renamed");
    TempDirForTest t;
    t.Write("8.MSG", "old");
    int fd = -1;
    uint32_t done = 0;
    if (unnamed) {
      ASSERT_EQ(Platform_Create_Unnamed(t.Dir(), 0x11, fd), 0);
      ASSERT_EQ(Platform_Write(fd, "lost", 4, done), 0);
      EXPECT_EQ(Platform_Close(fd), 0);
      ASSERT_EQ(Platform_Create_Unnamed(t.Dir(), 0x11, fd), 0);
      EXPECT_EQ(Names(t), std::vector<std::string>{"8.MSG"});
    } else {
      ASSERT_EQ(Platform_Open(t.Path("ZLNRTMP.0"), 0x11, OpenAction::kCreateNew, fd), 0);
    }
    auto name = [&](const std::string& to) {
      return unnamed ? Platform_Link_Unnamed(fd, t.Path(to))
                     : Platform_Rename_Held(fd, t.Path("ZLNRTMP.0"), t.Path(to));
    };
    ASSERT_EQ(Platform_Write(fd, "new", 3, done), 0);
    EXPECT_EQ(name("8.msg"), 5);
    t.Write("9.msg", "another program's");  // after the listing above
    EXPECT_EQ(name("9.MSG"), 5);
    EXPECT_EQ(name("nodir/9.msg"), 3);
    if (!unnamed) {
      HolderProcessForTest other(t.Path("ZLNRTMP.0"), 0x40);
      EXPECT_FALSE(other.held());
    }
    EXPECT_EQ(name("10.msg"), 0);
    {
      // A renamed file is held until its close; a linked one was whole
      // before it had a name, and others may open it at once.
      HolderProcessForTest other(t.Path("10.msg"), 0x40);
      EXPECT_EQ(other.held(), unnamed);
    }
    EXPECT_EQ(Platform_Close(fd), 0);
    EXPECT_EQ(t.Read("10.msg"), "new");
    EXPECT_EQ(t.Read("8.MSG"), "old");
    EXPECT_EQ(t.Read("9.msg"), "another program's");
    EXPECT_EQ(Names(t), (std::vector<std::string>{"10.msg", "8.MSG", "9.msg"}));
    HolderProcessForTest other(t.Path("10.msg"), 0x40);
    EXPECT_TRUE(other.held());
  }
  int fd = -1;
  EXPECT_EQ(Platform_Rename_Held(-1, "10.msg", "11.msg"), 6);
  EXPECT_EQ(Platform_Link_Unnamed(-1, "11.msg"), 6);
  TempDirForTest t;
  EXPECT_EQ(Platform_Create_Unnamed(t.Path("nodir"), 0x11, fd), 3);
}

// A write at a place leaves the file position where it was.
TEST(PathOps, WriteAtKeepsThePosition) {
  TempDirForTest t;
  t.Write("p", "abcdef");
  int fd = -1;
  ASSERT_EQ(Platform_Open(t.Path("p"), 0x12, OpenAction::kOpenExisting, fd), 0);
  int64_t at = 0;
  ASSERT_EQ(Platform_Seek(fd, 4, SEEK_SET, at), 0);
  uint32_t done = 0;
  EXPECT_EQ(Platform_Write_At(fd, 1, "X", 1, done), 0);
  EXPECT_EQ(Platform_Write(fd, "Y", 1, done), 0);
  EXPECT_EQ(Platform_Close(fd), 0);
  EXPECT_EQ(t.Read("p"), "aXcdYf");
}

TEST(PathOps, DeleteCodes) {
  TempDirForTest t;
  t.Write("ro", "");
  chmod(t.Path("ro").c_str(), 0444);
  t.MakeDir("d");
  EXPECT_EQ(Platform_Delete(t.Path("ro")), 5);
  EXPECT_EQ(Platform_Delete(t.Path("d")), 5);
  EXPECT_EQ(Platform_Delete(t.Path("missing")), 2);
  EXPECT_EQ(Platform_Delete(t.Path("nodir/missing")), 3);
}

TEST(PathOps, Directories) {
  TempDirForTest t;
  t.MakeDir("out");
  EXPECT_EQ(Platform_Make_Dir(t.Path("OUT")), 5);
  EXPECT_EQ(Platform_Make_Dir(t.Path("OUT/New")), 0);
  EXPECT_TRUE(t.Exists("out/New"));
  EXPECT_EQ(Platform_Make_Dir(t.Path("a/b")), 3);
  EXPECT_EQ(Platform_Remove_Dir(t.Path("out/NEW")), 0);
  EXPECT_FALSE(t.Exists("out/New"));
}

TEST(PathOps, AttributesAndDiskSpace) {
  TempDirForTest t;
  t.Write("f", "");
  EXPECT_EQ(Platform_Set_Attributes(t.Path("F"), 0x21), 0);
  struct stat st;
  ASSERT_EQ(stat(t.Path("f").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0222, 0u);
  EXPECT_EQ(Platform_Set_Attributes(t.Path("f"), 0x20), 0);
  ASSERT_EQ(stat(t.Path("f").c_str(), &st), 0);
  EXPECT_NE(st.st_mode & S_IWUSR, 0u);
  EXPECT_EQ(Platform_Set_Attributes(t.Path("missing"), 0x20), 2);
  int fd;
  ASSERT_EQ(Platform_Open(t.Path("f"), 0x20, OpenAction::kOpenExisting, fd), 0);  // denies writing
  EXPECT_EQ(Platform_Set_Attributes(t.Path("f"), 0x21), 32);
  Platform_Close(fd);
  // A link changes nothing, whatever it points at.
  ASSERT_EQ(symlink(t.Path("f").c_str(), t.Path("link").c_str()), 0);
  ASSERT_EQ(symlink(t.Path("gone").c_str(), t.Path("dangling").c_str()), 0);
  EXPECT_EQ(Platform_Set_Attributes(t.Path("LINK"), 0x21), 1926);
  EXPECT_EQ(Platform_Set_Attributes(t.Path("dangling"), 0x21), 2);  // names nothing
  EXPECT_FALSE(t.Exists("gone"));
  ASSERT_EQ(stat(t.Path("f").c_str(), &st), 0);
  EXPECT_NE(st.st_mode & S_IWUSR, 0u);
  ASSERT_EQ(chmod(t.Path("f").c_str(), 0444), 0);
  EXPECT_EQ(Platform_Set_Attributes(t.Path("link"), 0x20), 1926);
  ASSERT_EQ(stat(t.Path("f").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0444u);

  uint64_t total = 0, free = 0;
  EXPECT_EQ(Platform_Disk_Space(t.Dir(), total, free), 0);
  EXPECT_GT(total, 0u);
  EXPECT_EQ(Platform_Disk_Space(t.Path("nodir/x"), total, free), 3);
}

}  // namespace
}  // namespace zelnor
