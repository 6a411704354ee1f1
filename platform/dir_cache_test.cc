#include "platform/dir_cache.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/dir_search.h"
#include "platform/file_io.h"
#include "platform/folder_lock.h"
#include "platform/other_process_for_test.h"
#include "platform/path_ops.h"
#include "platform/path_resolve.h"
#include "platform/temp_dir_for_test.h"

namespace zelnor {
namespace {

std::vector<std::string> Search(const std::string& mask) {
  std::vector<std::string> names;
  DirSearch s;
  if (s.First(mask, 0x37) != 0) return names;
  for (const FoundEntry& e : s.Entries()) names.push_back(e.name);
  return names;
}

uint16_t Create(const std::string& name) {
  int fd = -1;
  uint16_t code = Platform_Open(name, 0x12, OpenAction::kCreateNew, fd);
  if (code == 0) Platform_Close(fd);
  return code;
}

// The compact listing against a plain ordered set, through many adds and
// removes interleaved with lookups: names read from the folder or none, the
// added ones merged again and again through every run into the read ones,
// removed names dropped on the way, removed and added again. Lookups by
// folding and by prefix give the names in the listing's order, with their
// kinds.
TEST(DirNames, FollowsAnOrderedSetThroughAddsAndRemoves) {
  struct Case {
    int listed;      // names read from the folder
    int operations;  // adds and removes after that
    int adds;        // of every 8 operations
    int numbers;     // the names' numbers lie below this
  };
  for (const Case& c : {Case{2000, 3000, 4, 3000}, Case{0, 30000, 7, 60000}, Case{30000, 20000, 2, 40000}}) {
    SCOPED_TRACE(c.listed);
    // Keyed by the folded form, then the name: the listing's order.
    std::set<std::pair<std::string, std::string>> model;
    std::map<std::string, DirKind> kinds;
    DirNames names;
    std::mt19937 rng(42);
    auto random_name = [&] {
      static const char* forms[] = {"%d.msg", "%d.MSG", "%d.Msg", "0%d.msg", "x%d", "\xe0%d.msg"};
      char buf[32];
      snprintf(buf, sizeof buf, forms[rng() % 6], static_cast<int>(rng() % c.numbers));
      return std::string(buf);
    };
    for (int i = 0; i < c.listed; ++i) {
      std::string n = random_name();
      names.Append(n, DirKind::kFile);
      model.emplace(Dir_Folded(n), n);
      kinds[n] = DirKind::kFile;
    }
    names.Finish();
    auto check = [&](const std::string& prefix, std::size_t longest) {
      std::vector<std::string> want, got;
      std::string folded = Dir_Folded(prefix);
      for (auto it = model.lower_bound({folded, ""}); it != model.end() && it->first.starts_with(folded);
           ++it)
        if (it->second.size() <= longest) want.push_back(it->second);
      EXPECT_GE(names.Count_With_Prefix(folded), want.size());
      names.Each_With_Prefix(folded, longest, [&](std::string_view n, DirKind kind) {
        got.emplace_back(n);
        EXPECT_EQ(kind, kinds[std::string(n)]) << n;
      });
      EXPECT_EQ(got, want) << prefix;
    };
    for (int i = 1; i <= c.operations; ++i) {
      std::string n = random_name();
      if (static_cast<int>(rng() % 8) < c.adds) {
        DirKind kind = rng() % 2 == 0 ? DirKind::kFile : DirKind::kDirectory;
        names.Add(n, kind);
        model.emplace(Dir_Folded(n), n);
        kinds[n] = kind;
      } else {
        DirKind want = model.erase({Dir_Folded(n), n}) != 0 ? kinds[n] : DirKind::kUnknown;
        ASSERT_EQ(names.Remove(n), want) << n;
      }
      // Every lookup sees every run, without merging them.
      std::vector<std::pair<std::string, DirKind>> want_folded, got_folded;
      const std::string folded = Dir_Folded(n);
      for (auto it = model.lower_bound({folded, ""}); it != model.end() && it->first == folded; ++it)
        want_folded.emplace_back(it->second, kinds[it->second]);
      names.Each_Folded(folded, [&](std::string_view m, DirKind kind) { got_folded.emplace_back(m, kind); });
      ASSERT_EQ(got_folded, want_folded) << n;
      ASSERT_EQ(names.Size(), model.size());
      if (i % (c.operations / 10) == 0) {
        check("1", 8);
        check("12", 9);
        check("", std::string::npos);
        check("X", std::string::npos);
      }
    }
  }
}

// The program's own creates, renames and deletes keep the folder's listing:
// however many messages it writes, the folder is read once, and every
// lookup sees the names as they are.
TEST(DirCache, OwnChangesUpdateTheListingInPlace) {
  TempDirForTest t;
  t.MakeDir("netmail");
  for (int i = 1; i <= 20; ++i) t.Write("netmail/" + std::to_string(i) + ".MSG", "x");
  const std::string dir = t.Dir() + "NETMAIL/";
  ASSERT_EQ(Search(dir + "*.MSG").size(), 20u);
  const uint64_t reads = Dir_Listings_Read();
  for (int i = 21; i <= 220; ++i) {
    const std::string n = std::to_string(i);
    ASSERT_EQ(Create(dir + "ZLNRTMP.0"), 0) << i;
    EXPECT_TRUE(Resolve_Path(dir + "zlnrtmp.0").exists);
    ASSERT_EQ(Platform_Rename(dir + "ZLNRTMP.0", dir + n + ".msg"), 0) << i;
    EXPECT_EQ(Search(dir + n + ".MSG"), std::vector<std::string>{n + ".msg"});
    EXPECT_EQ(Resolve_Path(dir + n + ".MSG").path, t.Path("netmail/" + n + ".msg"));
    // A number taken in another case is taken.
    EXPECT_EQ(Platform_Rename(dir + std::to_string(i - 20) + ".msg", dir + n + ".MSG"), 5) << i;
  }
  for (int i = 1; i <= 100; ++i) ASSERT_EQ(Platform_Delete(dir + std::to_string(i) + ".msg"), 0) << i;
  EXPECT_TRUE(Search(dir + "1.MSG").empty());
  EXPECT_FALSE(Resolve_Path(dir + "100.msg").exists);
  EXPECT_EQ(Search(dir + "*.MSG").size(), 120u);
  EXPECT_EQ(Search(dir + "2??.MSG").size(), 21u);  // 200 to 220
  EXPECT_TRUE(Search(dir + "ZLNRTMP.*").empty());
  EXPECT_EQ(Dir_Listings_Read(), reads);
}

// A rewrite's temporary file enters the listing unstamped and the rename
// over the message records the folder's time for both: rewriting every
// message reads the folder once. A look between the two reads it again.
TEST(DirCache, ARewriteStampsTheFolderOnce) {
  TempDirForTest t;
  t.MakeDir("netmail");
  for (int i = 1; i <= 5; ++i) t.Write("netmail/" + std::to_string(i) + ".msg", "x");
  const std::string dir = t.Dir() + "NETMAIL/";
  ASSERT_EQ(Search(dir + "*.MSG").size(), 5u);
  const uint64_t reads = Dir_Listings_Read();
  for (int i = 1; i <= 5; ++i) {
    int held = -1, temp = -1;
    ClaimedFile file;
    ASSERT_EQ(Platform_Open_Claimed(dir + std::to_string(i) + ".MSG", held, file), 0) << i;
    ASSERT_EQ(Platform_Open(dir + "ZLNRTMP.0", 0x12 | kOpenRenamedAtOnce, OpenAction::kCreateNew, temp), 0);
    ReplaceStage stage = ReplaceStage::kHold;
    ASSERT_EQ(Platform_Replace_Held_Prepare(held, file, temp, false, 0, stage), 0);
    Platform_Close(temp);
    ASSERT_EQ(Platform_Replace_Held_Rename(dir + "ZLNRTMP.0", file, false, stage), 0);
    Platform_Claim_Release(held);
  }
  EXPECT_EQ(Search(dir + "*.MSG").size(), 5u);
  EXPECT_TRUE(Search(dir + "ZLNRTMP.*").empty());
  EXPECT_EQ(Dir_Listings_Read(), reads);
  int temp = -1;
  ASSERT_EQ(Platform_Open(dir + "ZLNRTMP.0", 0x12 | kOpenRenamedAtOnce, OpenAction::kCreateNew, temp), 0);
  EXPECT_EQ(Search(dir + "ZLNRTMP.*"), std::vector<std::string>{"ZLNRTMP.0"});
  EXPECT_EQ(Dir_Listings_Read(), reads + 1);
  Platform_Close(temp);
}

// Whatever another program does to the folder shows at the next lookup, and
// a listing it outdated is not patched by the program's own next change.
TEST(DirCache, ChangesOfAnotherProgramAreSeen) {
  TempDirForTest t;
  t.MakeDir("d");
  t.Write("d/1.msg", "x");
  const std::string dir = t.Dir() + "D/";
  EXPECT_EQ(Search(dir + "*.MSG"), (std::vector<std::string>{"1.msg"}));
  EXPECT_FALSE(Resolve_Path(dir + "2.msg").exists);

  ASSERT_TRUE(In_Other_Process_For_Test([&] { std::ofstream(t.Path("d/2.MSG")) << "y"; }));
  EXPECT_EQ(Resolve_Path(dir + "2.msg").path, t.Path("d/2.MSG"));
  EXPECT_EQ(Platform_Rename(dir + "1.msg", dir + "2.msg"), 5);

  // Another program adds a file, then this one adds its own before looking.
  ASSERT_TRUE(In_Other_Process_For_Test([&] { std::ofstream(t.Path("d/3.MSG")) << "z"; }));
  ASSERT_EQ(Create(dir + "4.msg"), 0);
  EXPECT_EQ(Search(dir + "*.MSG"), (std::vector<std::string>{"1.msg", "2.MSG", "3.MSG", "4.msg"}));

  ASSERT_TRUE(In_Other_Process_For_Test([&] { std::remove(t.Path("d/2.MSG").c_str()); }));
  EXPECT_EQ(Search(dir + "*.MSG"), (std::vector<std::string>{"1.msg", "3.MSG", "4.msg"}));
  EXPECT_FALSE(Resolve_Path(dir + "2.msg").exists);
  EXPECT_EQ(Platform_Rename(dir + "1.msg", dir + "2.msg"), 0);
}

// A fresh search reads the folder even when the listing looks current.
TEST(DirCache, FreshSearchReadsAgain) {
  TempDirForTest t;
  t.Write("a", "");
  DirSearch s;
  ASSERT_EQ(s.First(t.Dir() + "*", 0x37), 0);
  uint64_t reads = Dir_Listings_Read();
  ASSERT_EQ(s.First(t.Dir() + "*", 0x37), 0);
  EXPECT_EQ(Dir_Listings_Read(), reads);
  ASSERT_EQ(s.First(t.Dir() + "*", 0x37, kSearchFresh), 0);
  EXPECT_EQ(Dir_Listings_Read(), reads + 1);
}

// A search for names only finds what a full search finds, without its
// details: directories, hidden names and dangling links are told apart all
// the same.
TEST(DirCache, NamesOnlySearchMatchesTheFullSearch) {
  TempDirForTest t;
  t.Write("1.msg", "x");
  t.Write("2.MSG", "x");
  t.Write(".3.msg", "x");
  t.MakeDir("4.msg");
  ASSERT_EQ(symlink("1.msg", t.Path("5.msg").c_str()), 0);
  ASSERT_EQ(symlink("gone", t.Path("6.msg").c_str()), 0);
  chmod(t.Path("2.MSG").c_str(), 0444);
  ASSERT_EQ(Create(t.Dir() + "7.msg"), 0);
  ASSERT_EQ(Platform_Rename(t.Dir() + "7.msg", t.Dir() + "8.msg"), 0);
  for (uint16_t attributes : {0x21, 0x23, 0x31, 0x37}) {
    SCOPED_TRACE(attributes);
    DirSearch full, names;
    ASSERT_EQ(full.First(t.Dir() + "*.MSG", attributes), 0);
    ASSERT_EQ(names.First(t.Dir() + "*.MSG", attributes, kSearchNamesOnly), 0);
    ASSERT_EQ(names.Entries().size(), full.Entries().size());
    for (std::size_t i = 0; i < full.Entries().size(); ++i) {
      EXPECT_EQ(names.Entries()[i].name, full.Entries()[i].name);
      EXPECT_EQ(names.Entries()[i].attributes | attr::kReadOnly,
                full.Entries()[i].attributes | attr::kReadOnly);
    }
  }
}

// A folder that another program moves away and makes anew is followed: the
// remembered folder and its listing belong to the path, not to the old one.
TEST(DirCache, FolderReplacedByAnotherProgram) {
  TempDirForTest t;
  t.MakeDir("netmail");
  t.Write("netmail/1.msg", "x");
  const std::string dir = t.Dir() + "NETMAIL/";
  ASSERT_EQ(Resolve_Path(dir + "1.MSG").path, t.Path("netmail/1.msg"));
  ASSERT_EQ(Search(dir + "*.MSG"), std::vector<std::string>{"1.msg"});
  ASSERT_TRUE(In_Other_Process_For_Test([&] {
    std::filesystem::rename(t.Path("netmail"), t.Path("old"));
    std::filesystem::create_directory(t.Path("netmail"));
    std::ofstream(t.Path("netmail/2.MSG")) << "y";
  }));
  EXPECT_FALSE(Resolve_Path(dir + "1.msg").exists);
  EXPECT_EQ(Resolve_Path(dir + "2.msg").path, t.Path("netmail/2.MSG"));
  EXPECT_EQ(Search(dir + "*.MSG"), std::vector<std::string>{"2.MSG"});
  ASSERT_EQ(Create(dir + "3.msg"), 0);
  EXPECT_TRUE(t.Exists("netmail/3.msg"));
  EXPECT_FALSE(t.Exists("old/3.msg"));
}

}  // namespace
}  // namespace zelnor
