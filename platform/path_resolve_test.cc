/*
 * Looks up paths in one case against small trees written in another, and compares each answer with
 * the spelling on disk. Some tests change the disk between two lookups, because what a lookup
 * remembers must not outlive a change made by others. The working directory and the confinement
 * belong to the whole process, so the tests that set them put them back before they end.
 */
#include "platform/path_resolve.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/current_directory.h"
#include "platform/temp_dir_for_test.h"

namespace zelnor {
namespace {

TEST(PathResolve, UpperCasePathFindsLowerCaseTree) {
  TempDirForTest t;
  t.MakeDir("var/spool/fido/netmail");
  t.Write("var/spool/fido/netmail/1.msg", "x");
  // `Dir()` is joined to the next name with no slash between, so it has to end in one.
  ResolvedPath r = Resolve_Path(t.Dir() + "VAR/SPOOL/FIDO/NETMAIL/1.MSG");
  EXPECT_TRUE(r.exists);
  EXPECT_EQ(r.path, t.Path("var/spool/fido/netmail/1.msg"));
  // Backslashes separate too.
  r = Resolve_Path(t.Dir() + "VAR\\SPOOL\\FIDO\\NETMAIL\\");
  // The separator at the end is accepted but is not part of the path given back.
  EXPECT_TRUE(r.is_directory);
  EXPECT_EQ(r.path, t.Path("var/spool/fido/netmail"));
}

TEST(PathResolve, ExactMatchFirstThenFirstInByteOrder) {
  TempDirForTest t;
  // Three files whose names differ only in case need a case-sensitive file system; elsewhere these
  // writes would hit a single file.
  t.Write("foo", "lower");
  t.Write("FOO", "upper");
  t.Write("Foo", "mixed");
  EXPECT_EQ(Resolve_Path(t.Path("foo")).path, t.Path("foo"));
  EXPECT_EQ(Resolve_Path(t.Path("Foo")).path, t.Path("Foo"));
  EXPECT_EQ(Resolve_Path(t.Path("fOO")).path, t.Path("FOO"));  // "FOO" < "Foo" < "foo"
}

TEST(PathResolve, MissingPartsKeepTheirCase) {
  TempDirForTest t;
  t.MakeDir("in");
  ResolvedPath r = Resolve_Path(t.Dir() + "IN/New.Txt");
  EXPECT_FALSE(r.exists);
  EXPECT_TRUE(r.parent_exists);
  // The part that exists takes its disk spelling and the missing name stays as asked, so the path
  // can be used to create the file: IN/New.Txt becomes in/New.Txt.
  EXPECT_EQ(r.path, t.Path("in/New.Txt"));
  r = Resolve_Path(t.Dir() + "NOPE/x.txt");
  EXPECT_FALSE(r.parent_exists);
  // A file where a directory should be.
  t.Write("file", "");
  // "FILE" does match "file", but a match alone is not enough: the parent has to be a directory.
  EXPECT_FALSE(Resolve_Path(t.Dir() + "FILE/x").parent_exists);
}

TEST(PathResolve, TrailingDotIsIgnored) {
  TempDirForTest t;
  t.Write("lastread", "");
  ResolvedPath r = Resolve_Path(t.Dir() + "LASTREAD.");
  EXPECT_TRUE(r.exists);
  EXPECT_EQ(r.path, t.Path("lastread"));
  // A "." component means the folder itself and is not looked up as a name.
  EXPECT_TRUE(Resolve_Path(t.Dir() + "./LASTREAD").exists);
}

TEST(PathResolve, SeesFilesAddedAfterAnEarlierLookup) {
  TempDirForTest t;
  t.MakeDir("d");
  EXPECT_FALSE(Resolve_Path(t.Dir() + "d/ABC").exists);
  t.Write("d/abc", "");
  EXPECT_EQ(Resolve_Path(t.Dir() + "d/ABC").path, t.Path("d/abc"));
  std::filesystem::remove(t.Path("d/abc"));
  // The folder holds one entry before and after this change, so only its names tell that "abc" has
  // become "aBc".
  t.Write("d/aBc", "");
  EXPECT_EQ(Resolve_Path(t.Dir() + "d/ABC").path, t.Path("d/aBc"));
}

TEST(PathResolve, DirectoryAndName) {
  EXPECT_EQ(Path_Directory_Of("/a/b/c.txt"), "/a/b");
  // The root keeps its slash, while a bare name has no directory and gives the empty text.
  EXPECT_EQ(Path_Directory_Of("/c.txt"), "/");
  EXPECT_EQ(Path_Directory_Of("c.txt"), "");
  EXPECT_EQ(Path_Name_Of("/a/b/c.txt"), "c.txt");
  EXPECT_EQ(Native_Separators("C:\\a\\b"), "C:/a/b");
  EXPECT_FALSE(Resolve_Path("").exists);
}

}  // namespace
// A folder given relative to the working directory is remembered as an
// absolute one is: names in it are still found in any case, and a name
// another program adds later is seen.
TEST(PathResolve, RelativeFolderIsKnownAndFollowsOtherPrograms) {
  TempDirForTest t;
  t.MakeDir("relfolder");
  t.Write("relfolder/1.msg", "x");
  std::string before = Current_Directory();
  ASSERT_EQ(chdir(t.Path("").c_str()), 0);
  ResolvedPath first = Resolve_Path("RELFOLDER/1.MSG");
  EXPECT_TRUE(first.exists);
  EXPECT_EQ(first.path, "relfolder/1.msg");
  std::string exact;
  // The lookup above has made the folder known, so this succeeds although 2.msg does not exist.
  // The folder takes its disk spelling and the last name stays as given.
  EXPECT_TRUE(Resolve_Known_Exact("RELFOLDER/2.msg", exact));
  EXPECT_EQ(exact, "relfolder/2.msg");
  EXPECT_FALSE(Resolve_Path_For_Create("RELFOLDER/2.MSG").exists);
  t.Write("relfolder/2.Msg", "y");  // another program's
  ResolvedPath second = Resolve_Path_For_Create("RELFOLDER/2.MSG");
  EXPECT_TRUE(second.exists);
  EXPECT_EQ(second.path, "relfolder/2.Msg");
  EXPECT_EQ(Resolve_Path("relfolder/2.MSG").path, "relfolder/2.Msg");
  ASSERT_EQ(chdir(before.c_str()), 0);
  // Relative names mean other places once the working directory has changed back, so nothing
  // remembered under them may stay.
  Path_Cache_Forget_Directories();
}

// A name with a NUL byte in it names nothing: the system would be handed
// the shorter name before it.
TEST(PathResolve, NameWithANulByteNamesNothing) {
  TempDirForTest t;
  t.Write("a.pkt", "x");
  // The NUL is added as a counted string, because a literal converted to a string would end at it.
  const std::string with_nul = t.Path("a.pkt") + std::string(1, '\0') + ".msg";
  EXPECT_FALSE(Resolve_Path(with_nul).exists);
  EXPECT_TRUE(Resolve_Path(with_nul).path.empty());
  EXPECT_TRUE(Resolve_Path_For_Create(with_nul).path.empty());
  std::string full;
  EXPECT_TRUE(Resolve_Path(t.Path("a.pkt")).exists);
  // b.pkt does not exist, but its folder is known by now. The next call differs only in the NUL,
  // so the NUL is what makes it fail.
  EXPECT_TRUE(Resolve_Known_Exact(t.Path("b.pkt"), full));
  EXPECT_FALSE(Resolve_Known_Exact(t.Path("b.pkt") + std::string(1, '\0'), full));
  struct stat st {};
  EXPECT_FALSE(Resolve_Directory(t.Dir() + std::string(1, '\0') + "x", full, st));
}

// Confined to a folder, the lookups find nothing outside it, also by way
// of "..", relative names included.
TEST(PathResolve, ConfinedLookupsStayInTheirFolder) {
  TempDirForTest t;
  t.MakeDir("box/sub");
  t.Write("box/in.txt", "x");
  t.Write("out.txt", "x");
  Path_Confine_For_Test(t.Path("box") + "/");
  EXPECT_TRUE(Resolve_Path(t.Path("box/in.txt")).exists);
  EXPECT_TRUE(Resolve_Path(t.Path("BOX/SUB/../IN.TXT")).exists);
  EXPECT_FALSE(Resolve_Path(t.Path("out.txt")).exists);
  EXPECT_FALSE(Resolve_Path(t.Path("box/../out.txt")).exists);
  EXPECT_FALSE(Resolve_Path(t.Path("box/sub/../../out.txt")).exists);
  // "box2" begins with the letters of "box", so a comparison that left out the slash would let it
  // through.
  EXPECT_FALSE(Resolve_Path(t.Path("box2")).parent_exists);
  // The folder itself is looked up through the directories above it.
  EXPECT_TRUE(Resolve_Path(t.Dir()).exists);
  EXPECT_TRUE(Resolve_Path("/").exists);
  EXPECT_TRUE(Resolve_Path_For_Create(t.Path("box/new.txt")).parent_exists);
  // Outside the folder even a lookup for creating gives no path, so a caller has no name to
  // create.
  EXPECT_TRUE(Resolve_Path_For_Create(t.Path("new.txt")).path.empty());
  const std::string before = Current_Directory();
  ASSERT_EQ(chdir(t.Path("box/sub").c_str()), 0);
  // From box/sub one ".." still ends inside box, and two lead out of it.
  EXPECT_TRUE(Resolve_Path("../in.txt").exists);
  EXPECT_FALSE(Resolve_Path("../../out.txt").exists);
  ASSERT_EQ(chdir(before.c_str()), 0);
  Path_Confine_For_Test("");
  EXPECT_TRUE(Resolve_Path(t.Path("out.txt")).exists);
  Path_Cache_Forget_Directories();
}

}  // namespace zelnor
