/*
 * Runs DirSearch::First against real files in a temporary folder and compares the names,
 * attributes and result codes it leaves behind. Each First call clears the previous matches, so
 * one DirSearch object serves several searches within a test, and Names must be read before the
 * next call.
 */
#include "platform/dir_search.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <vector>

#include "platform/temp_dir_for_test.h"

namespace zelnor {
namespace {

std::vector<std::string> Names(DirSearch& s) {
  std::vector<std::string> out;
  for (auto& e : s.Entries()) out.push_back(e.name);
  return out;
}

TEST(DirSearch, AttributeMasksAndOrder) {
  TempDirForTest t;
  t.Write("b.msg", "12345");
  t.Write("A.MSG", "1");
  t.Write(".hidden.msg", "");
  t.Write("ro.msg", "");
  chmod(t.Path("ro.msg").c_str(), 0444);
  t.MakeDir("sub.msg");

  DirSearch s;
  // 0x21 lacks the hidden and directory bits, which drops .hidden.msg and sub.msg; ro.msg stays
  // because the read-only bit never excludes an entry.
  ASSERT_EQ(s.First(t.Dir() + "*.MSG", 0x21), 0);
  EXPECT_EQ(Names(s), (std::vector<std::string>{"A.MSG", "b.msg", "ro.msg"}));
  ASSERT_EQ(s.First(t.Dir() + "*.MSG", 0x37), 0);
  EXPECT_EQ(Names(s), (std::vector<std::string>{".hidden.msg", "A.MSG", "b.msg", "ro.msg", "sub.msg"}));
  EXPECT_EQ(s.Entries()[0].attributes, attr::kHidden | attr::kArchive);
  EXPECT_EQ(s.Entries()[2].size, 5);
  EXPECT_EQ(s.Entries()[3].attributes, attr::kReadOnly | attr::kArchive);
  EXPECT_EQ(s.Entries()[4].attributes, attr::kDirectory);
  EXPECT_NE(s.Entries()[2].time, 0u);

  // First / Next walk, end code 18.
  ASSERT_EQ(s.First(t.Dir() + "*.msg", 0x20), 0);
  EXPECT_EQ(s.Entry().name, "A.MSG");
  EXPECT_EQ(s.Next(), 0);
  EXPECT_EQ(s.Entry().name, "b.msg");
  // This second step lands on ro.msg, listed although 0x20 lacks the read-only bit, so the third
  // step finds the end.
  EXPECT_EQ(s.Next(), 0);
  EXPECT_EQ(s.Next(), 18);
}

TEST(DirSearch, DotEntriesOnlyWithTheDirectoryBit) {
  TempDirForTest t;
  t.Write("x", "");
  DirSearch s;
  ASSERT_EQ(s.First(t.Dir() + "*.*", 0x37), 0);
  EXPECT_EQ(Names(s), (std::vector<std::string>{".", "..", "x"}));
  // 0x27 is 0x37 without the directory bit 0x10.
  ASSERT_EQ(s.First(t.Dir() + "*.*", 0x27), 0);
  EXPECT_EQ(Names(s), (std::vector<std::string>{"x"}));
}

TEST(DirSearch, EndCodes) {
  TempDirForTest t;
  t.MakeDir("Empty");
  DirSearch s;
  // The folder is found despite its case, and "." and ".." do not match the mask, hence 2 and not
  // 3.
  EXPECT_EQ(s.First(t.Dir() + "EMPTY/*.MSG", 0x37), 2);
  EXPECT_EQ(s.First(t.Dir() + "MISSING/*.MSG", 0x37), 3);
  EXPECT_EQ(s.First("", 0x37), 2);
  // A mask ending in a separator finds the directory itself.
  ASSERT_EQ(s.First(t.Dir() + "EMPTY/", 0x37), 0);
  EXPECT_EQ(s.Entry().name, "Empty");
  EXPECT_EQ(s.First(t.Dir() + "EMPTY/", 0x27), 2);
}

TEST(DirSearch, QuestionMarksListShortNamesOfABlock) {
  TempDirForTest t;
  for (const char* n : {"1.msg", "12.msg", "999.msg", "1000.msg", "1999.msg", "2000.msg"}) t.Write(n, "");
  DirSearch s;
  ASSERT_EQ(s.First(t.Dir() + "???.MSG", 0x21), 0);
  EXPECT_EQ(Names(s), (std::vector<std::string>{"1.msg", "12.msg", "999.msg"}));
  ASSERT_EQ(s.First(t.Dir() + "1???.MSG", 0x21), 0);
  // The order is by character, not by number: '.' sorts before '0', and "1000" before "12".
  EXPECT_EQ(Names(s), (std::vector<std::string>{"1.msg", "1000.msg", "12.msg", "1999.msg"}));
}

}  // namespace
}  // namespace zelnor
