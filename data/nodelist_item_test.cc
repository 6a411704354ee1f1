/*
 * Runs item lines through the whole of Init against real files in a temporary directory, then
 * checks the two index files byte for byte, the log, the global flags and lists, and what Match
 * finds. The fixture supplies two small lists with fixed time stamps and sets the globals around
 * each test. Registered items stay in the global list until they are destroyed, so tests reset an
 * item when the next step needs that list empty or the item gone. Many tests build a good index
 * first and then damage one thing, so that a single cause explains the result.
 */
#include "data/nodelist_item.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/file_access.h"
#include "base/file_info.h"
#include "base/globals.h"
#include "base/strings.h"
#include "core/statement_module.h"
#include "data/nodelist_lookup.h"
#include "data/nodelist_test_support.h"
#include "platform/holder_for_test.h"
#include "platform/temp_dir_for_test.h"
#include "tests/support/log_capture.h"

namespace zelnor {
namespace {

using test::AddressKey;
using test::Make_Nodelist;
using test::Set_Mtime;

// File times are this value plus an offset, so which file is newer does not depend on the order of
// writing.
constexpr std::time_t kBaseTime = 1700000000;  // November 2023

// A nodelist with CR LF line ends, a node line over 254 characters, Point
// lines, a lower-case Host line and an end-of-file ^Z.
std::string First_List() {
  // The line with 300 x characters checks that an overlong line does not upset the offsets of
  // those after it, such as the lower-case Host line.
  return ";A test list\r\n"
         "Zone,2,Europe,B,Sysop,-Unpublished-,300,CM\r\n"
         ",2,Zone_Net_Node,B,Sysop,-Unpublished-,300\r\n"
         "Region,24,Germany,H,Sysop,-Unpublished-,300\r\n"
         "Host,240,Nordnetz,H,Sysop,-Unpublished-,300\r\n"
         ",3,Before_Hub,H,Sysop,-Unpublished-,300\r\n"
         "Hub,100,The_Hub,H,Sysop,-Unpublished-,300\r\n"
         ",105,Under_Hub,H,Sysop,-Unpublished-,300\r\n" +
         std::string(",7,") + std::string(300, 'x') +
         "\r\n"
         ",8,Eight,H,Sysop,-Unpublished-,300\r\n"
         "Point,1,Pt_One,H,Sysop,-Unpublished-,300\r\n"
         "Point,3,Pt_Three,H,Sysop,-Unpublished-,300\r\n"
         "host,2401,Lower_Case,H,Sysop,-Unpublished-,300\r\n"
         ",1,Only,H,Sysop,-Unpublished-,300\r\n"
         "\x1A";
}

// A second file with LF line ends that lists net 240 once more.
std::string Second_List() {
  // Net 240 comes before any Zone line of this file, yet its node 6 must be found in zone 2.
  return "Host,240,Second_File,H,Sysop,-Unpublished-,300\n"
         ",6,Six,H,Sysop,-Unpublished-,300\n"
         "Zone,3,Far,X,Sysop,-Unpublished-,300\n"
         "Host,30,Net,X,Sysop,-Unpublished-,300\n"
         ",1,One,X,Sysop,-Unpublished-,300\n";
}

// Builds the expected 10 bytes by hand, low byte first, independently of the code under test.
// Number 2401 is 0x0961 and gives 61 09; byte 0 is the kind, byte 5 the file number, and the
// offset fills bytes 6 to 9.
void Put_Record(std::string& out, uint8_t kind, uint16_t number, uint8_t file, std::size_t offset) {
  const uint8_t bytes[10] = {kind,
                             static_cast<uint8_t>(number & 0xFF),
                             static_cast<uint8_t>(number >> 8),
                             0,
                             0,
                             file,
                             static_cast<uint8_t>(offset & 0xFF),
                             static_cast<uint8_t>((offset >> 8) & 0xFF),
                             static_cast<uint8_t>((offset >> 16) & 0xFF),
                             static_cast<uint8_t>(offset >> 24)};
  out.append(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

// Builds a 17-byte file record: a length byte, the name filled up with NUL to 12, and the stamp
// low byte first. `R24.100` has length 7 and gets 5 NULs. The name must not exceed 12 characters,
// or the fill count would wrap around.
void Put_File(std::string& out, const std::string& name, uint32_t stamp) {
  out += static_cast<char>(name.size());
  out += name;
  out.append(12 - name.size(), '\0');
  for (int i = 0; i < 4; ++i) out += static_cast<char>((stamp >> (8 * i)) & 0xFF);
}

class NodelistItemTest : public testing::Test {
 protected:
  // One try without waiting makes the tests with held files fail at once instead of sitting
  // through the retries.
  void SetUp() override {
    ForceNodelistCompile = false;
    LockRetryLimit = 1;
    LockWaitTicks = 0;
  }
  // These are globals shared by the whole test program, so they are put back for whichever test
  // runs next.
  void TearDown() override {
    ForceNodelistCompile = false;
    LockRetryLimit = 20;
    LockWaitTicks = 36;
    ErrorFlag = false;
  }

  // The two lists, the first older than the second.
  void Write_Lists() {
    // The stamps matter as well as the texts: they go into NODEINC and decide whether a later run
    // compiles.
    dir.Write("NODELIST.100", First_List());
    dir.Write("R24.100", Second_List());
    Set_Mtime(dir.Path("NODELIST.100"), kBaseTime);
    Set_Mtime(dir.Path("R24.100"), kBaseTime + 100);
  }
  // Extension ZLN and zone 2 start nearly all lines; `rest` begins with the policy or the
  // directory.
  std::string Line(const std::string& rest) { return "ZLN 2 " + rest; }

  TempDirForTest dir;
  LogCapture log;
};

TEST_F(NodelistItemTest, CompilesBothIndexFilesByteForByte) {
  Write_Lists();
  // The line is in lower case, while the stored names and the logged path are expected in upper
  // case and the new index files in lower case on disk.
  auto built = Make_Nodelist("zln 2 " + dir.Dir() + " nodelist.100 r24.100");
  ASSERT_TRUE(built.ok);
  EXPECT_FALSE(built.item->disabled);
  EXPECT_FALSE(ErrorFlag);

  const std::string a = First_List(), b = Second_List();
  std::string index;
  // Records follow the order of the lines, file by file, and net 240 is kept twice. The first list
  // opens with a comment of 12 characters and CR LF, so its Zone record holds offset 14.
  Put_Record(index, 0, 2, 1, a.find("Zone,2"));
  Put_Record(index, 1, 24, 1, a.find("Region,24"));
  Put_Record(index, 2, 240, 1, a.find("Host,240"));
  Put_Record(index, 2, 2401, 1, a.find("host,2401"));
  Put_Record(index, 2, 240, 2, 0);
  Put_Record(index, 0, 3, 2, b.find("Zone,3"));
  Put_Record(index, 2, 30, 2, b.find("Host,30"));
  EXPECT_EQ(dir.Read("nodeidx.zln"), index);

  std::string include;
  Put_File(include, "NODELIST.100", File_Time(dir.Path("NODELIST.100")));
  Put_File(include, "R24.100", File_Time(dir.Path("R24.100")));
  EXPECT_EQ(dir.Read("nodeinc.zln"), include);

  // The full path is expected once and the bare prefix twice, one line for each list.
  EXPECT_EQ(log.Count("Compiling Nodelist : " + Str_Upper(dir.Dir()).str() + "NODELIST.100"), 1);
  EXPECT_EQ(log.Count("Compiling Nodelist : "), 2);
  EXPECT_NE(built.screen.find("    Region  : 24"), std::string::npos);
  EXPECT_NE(built.screen.find("       Net  : 2401"), std::string::npos);
  EXPECT_NE(built.screen.find("    Zone : 3"), std::string::npos);

  // Loaded and registered as the first (and active) nodelist.
  EXPECT_EQ(built.item->records.size(), 7u);
  // Asserted, because the next line reads through the pointer.
  ASSERT_NE(NodelistListHead, nullptr);
  EXPECT_EQ(NodelistListHead->item, built.item.get());
  EXPECT_EQ(ActiveNodelists, NodelistListHead);
  EXPECT_EQ(Nodelist_File_Names(*built.item), "NODELIST.100 R24.100 ");

  // A net listed in both files is searched in each; lookups read the lines
  // at the offsets the index holds.
  struct Case {
    NetAddress address;
    bool listed;
  };
  // 2:240/6 stands only in the second file and 2:30/1 fails because net 30 belongs to zone 3.
  // 2:240/1 must fail although node 1 follows under net 2401: a search may not run past the end of
  // its net.
  const Case cases[] = {
      {{2, 240, 6, 0}, true}, {{2, 240, 105, 0}, true}, {{2, 2401, 1, 0}, true},
      {{3, 30, 1, 0}, true},  {{2, 30, 1, 0}, false},   {{2, 240, 8, 3}, true},
      {{2, 2, 2, 0}, true},   {{2, 24, 0, 0}, true},    {{2, 240, 1, 0}, false},
  };
  for (const Case& c : cases) {
    AddressKey key(c.address);
    EXPECT_EQ(built.item->Match(0, key), c.listed) << c.address.net << "/" << c.address.node;
  }
  // Destroying the item must take its node out of both lists.
  built.item.reset();
  EXPECT_EQ(NodelistListHead, nullptr);
  EXPECT_EQ(ActiveNodelists, nullptr);
}

TEST_F(NodelistItemTest, LinesHoldingNulArePassedOver) {
  // The lengths 14 and 26 are given because a string built from a plain literal would end at the
  // first NUL. The three NULs stand at the start of a line, in the middle of one, and alone at the
  // end of the file.
  const std::string list = std::string(
                               "Zone,2,Europe,B,Sysop,-Unpublished-,300\r\n"
                               "Host,240,Nordnetz,H,Sysop,-Unpublished-,300\r\n") +
                           std::string("\0,5,Broken,H\r\n", 14) +  // NUL first
                           ",8,Eight,H\r\n"
                           "Host,241,Next,H,Sysop,-Unpublished-,300\r\n,6,Six,H\r\n" +
                           std::string("Host,242,Half\0Host,999,X\r\n", 26) +  // the whole line goes
                           "Host,243,Last,H\r\n,7,Seven,H\r\n" + std::string(1, '\0');
  dir.Write("NODELIST.100", list);
  auto built = Make_Nodelist(Line(dir.Dir() + " NODELIST.100"));
  ASSERT_TRUE(built.ok);
  EXPECT_FALSE(built.item->disabled);
  EXPECT_FALSE(ErrorFlag);
  std::string index;
  // Neither 242 nor 999 gets a record: what precedes the NUL is dropped together with what follows
  // it.
  Put_Record(index, 0, 2, 1, list.find("Zone,2"));
  Put_Record(index, 2, 240, 1, list.find("Host,240"));
  Put_Record(index, 2, 241, 1, list.find("Host,241"));
  Put_Record(index, 2, 243, 1, list.find("Host,243"));
  EXPECT_EQ(dir.Read("nodeidx.zln"), index);
  const std::string passed =
      "Nodelist line with NUL passed over : " + Str_Upper(dir.Dir()).str() + "NODELIST.100";
  // The first broken line starts with its NUL, so the NUL's position is also the line offset that
  // is logged.
  EXPECT_EQ(log.Count(passed + " at offset " + std::to_string(list.find('\0'))), 1) << log.Text();
  EXPECT_EQ(log.Count(passed), 3) << log.Text();
  // 2:240/8 follows a broken line within its net, so the lookup has to pass over that line just as
  // the compile did.
  for (const auto& [address, listed] : std::vector<std::pair<NetAddress, bool>>{{{2, 240, 8, 0}, true},
                                                                                {{2, 241, 6, 0}, true},
                                                                                {{2, 243, 7, 0}, true},
                                                                                {{2, 242, 0, 0}, false},
                                                                                {{2, 999, 0, 0}, false}}) {
    AddressKey key(address);
    EXPECT_EQ(built.item->Match(0, key), listed) << address.net << "/" << address.node;
  }
}

TEST_F(NodelistItemTest, CompilesOnlyWhenTheFilesChangeOrWhenForced) {
  Write_Lists();
  const std::string line = Line(dir.Dir() + " NODELIST.100 R24.100");
  // The returned item is temporary and gone after this statement; only the index files remain for
  // the next run.
  Make_Nodelist(line);
  EXPECT_EQ(log.Count("Compiling Nodelist : "), 2);

  log.Clear();
  auto again = Make_Nodelist(line);
  EXPECT_EQ(log.Count("Compiling Nodelist : "), 0);
  EXPECT_EQ(again.item->records.size(), 7u);
  again.item.reset();

  // A line without names takes the list from NODEINC and uses the index.
  auto listless = Make_Nodelist(Line(dir.Dir()));
  EXPECT_FALSE(listless.item->disabled);
  EXPECT_EQ(Nodelist_File_Names(*listless.item), "NODELIST.100 R24.100 ");
  EXPECT_EQ(log.Count("Compiling Nodelist : "), 0);
  listless.item.reset();

  // Only the time changes, not the text, which shows that the stamp alone makes an index stale.
  Set_Mtime(dir.Path("R24.100"), kBaseTime + 200);
  // The list-less line notices the stale index and cannot rebuild it.
  auto stale = Make_Nodelist(Line("IGNORE " + dir.Dir()));
  EXPECT_TRUE(stale.item->disabled);
  EXPECT_EQ(log.Count("Nodeidx out of date"), 1);
  EXPECT_EQ(log.Count("Nodelist ignored"), 1);
  stale.item.reset();
  Make_Nodelist(line);
  // The log was last cleared before the runs that compiled nothing, so both lines come from this
  // rebuild.
  EXPECT_EQ(log.Count("Compiling Nodelist : "), 2);

  log.Clear();
  ForceNodelistCompile = true;
  Make_Nodelist(line);
  EXPECT_EQ(log.Count("Compiling Nodelist : "), 2);
  // The index is current here, but a forced compile cannot be done without names, so the item is
  // disabled.
  auto forced = Make_Nodelist(Line("DISABLE " + dir.Dir()));
  EXPECT_TRUE(forced.item->disabled);
  EXPECT_EQ(log.Count("Nodelist disabled"), 1);
  EXPECT_FALSE(ErrorFlag);
}

TEST_F(NodelistItemTest, DayNumberedNamesPickTheNewestFileByTimeStamp) {
  struct Case {
    const char* name;
    std::time_t offset;
  };
  // For `.#` only 100 and 107 qualify, and 100 wins with offset 300 over 200 although its number
  // is lower. For `.*` 400 and 0 join in, and 0 wins with 700. The file at 800 would win both if
  // its length were not tested.
  const Case files[] = {
      {"NODELIST.100", 300}, {"NODELIST.107", 200},  {"NODELIST.400", 400},
      {"NODELIST.TXT", 500}, {"NODELIST.1234", 800},  // over 12 characters: passed over
      {"NODELIST.0", 700},                            // day 0 is no day
  };
  for (const Case& f : files) {
    dir.Write(f.name, "Host,1,x\r\n");
    Set_Mtime(dir.Path(f.name), kBaseTime + f.offset);
  }
  struct Expect {
    const char* word;
    const char* chosen;
  };
  const Expect cases[] = {
      {"NODELIST.#", "NODELIST.100"},
      {"nodelist.*", "NODELIST.0"},
  };
  for (const Expect& e : cases) {
    auto built = Make_Nodelist(Line(dir.Dir() + " " + e.word));
    // Asserted before files[0] is read; a failed search must not lead to an access outside the
    // vector.
    ASSERT_EQ(built.item->files.size(), 1u) << e.word;
    EXPECT_EQ(built.item->files[0].name, e.chosen) << e.word;
    EXPECT_EQ(built.item->files[0].stamp, File_Time(dir.Path(e.chosen))) << e.word;
    EXPECT_FALSE(built.item->disabled) << e.word;
  }
  // Equal stamps: the first in listing order stays.
  Set_Mtime(dir.Path("NODELIST.107"), kBaseTime + 300);
  // Now 100 and 107 both stand at offset 300, and a candidate has to be strictly newer to replace
  // the one held.
  auto tie = Make_Nodelist(Line(dir.Dir() + " NODELIST.#"));
  EXPECT_EQ(tie.item->files[0].name, "NODELIST.100");

  // No file of that base name at all.
  log.Clear();
  // Both reports show the mask with `*`, not the `#` from the line.
  auto none = Make_Nodelist(Line("IGNORE " + dir.Dir() + " NOSUCH.#"));
  EXPECT_TRUE(none.item->disabled);
  EXPECT_EQ(log.Count("File not Found : " + Str_Upper(dir.Dir()).str() + "NOSUCH.*"), 1);
  EXPECT_EQ(log.Count("Warning Error Initializing Nodelist : NOSUCH.*"), 1);
}

TEST_F(NodelistItemTest, AMissingFileFollowsThePolicy) {
  Write_Lists();
  struct Case {
    const char* policy;
    bool error_flag;
    const char* detail;
    bool matches;
  };
  // The empty policy must behave like ABORT, the default. Under DISABLE Match is expected to give
  // true even though no index was loaded, so that answer comes from the policy and not from a
  // list.
  const Case cases[] = {
      {"ABORT ", true, "Aborting", false},
      {"", true, "Aborting", false},
      {"IGNORE ", false, "Nodelist ignored", false},
      {"DISABLE ", false, "Nodelist disabled", true},
  };
  for (const Case& c : cases) {
    // The ABORT cases raise the flag, which would otherwise spoil the check of the cases after
    // them.
    ErrorFlag = false;
    log.Clear();
    auto built = Make_Nodelist(Line(std::string(c.policy) + dir.Dir() + " NODELIST.100 MISSING.100"));
    EXPECT_TRUE(built.ok);
    EXPECT_TRUE(built.item->disabled) << c.policy;
    EXPECT_EQ(ErrorFlag, c.error_flag) << c.policy;
    // Two warnings: one names the missing file, the other tells what the policy did.
    EXPECT_EQ(log.Count("Warning Error Initializing Nodelist : "), 2) << c.policy;
    EXPECT_EQ(log.Count("Warning Error Initializing Nodelist : MISSING.100"), 1) << c.policy;
    EXPECT_EQ(log.Count(std::string("Warning Error Initializing Nodelist : ") + c.detail), 1) << c.policy;
    EXPECT_EQ(NodelistListHead, nullptr);
    // A missing file stops Init before the compile, so nothing may have been written.
    EXPECT_FALSE(dir.Exists("nodeidx.zln"));
    AddressKey key(NetAddress{2, 240, 3, 0});
    EXPECT_EQ(built.item->Match(0, key), c.matches) << c.policy;
    EXPECT_EQ(Nodelist_File_Names(*built.item), "");
  }
}

TEST_F(NodelistItemTest, LineFormsAndTheirErrors) {
  Write_Lists();
  // No extension: the constructor fails.
  EXPECT_FALSE(Make_Nodelist("").ok);
  // A policy word without a directory: fails.
  EXPECT_FALSE(Make_Nodelist("ZLN 2 IGNORE").ok);
  // The line ends after the zone: an item without files that finds nothing.
  auto bare = Make_Nodelist("ZLN 2");
  EXPECT_TRUE(bare.ok);
  EXPECT_FALSE(bare.item->disabled);
  AddressKey key(NetAddress{2, 240, 3, 0});
  EXPECT_FALSE(bare.item->Match(0, key));
  EXPECT_EQ(NodelistListHead, nullptr);
  // No zone: the next word is the policy or the directory.
  auto no_zone = Make_Nodelist("ZLN ignore " + dir.Dir() + " NODELIST.100");
  EXPECT_EQ(no_zone.item->default_zone, 0);
  EXPECT_EQ(no_zone.item->policy, NodelistItem::kIgnore);
  EXPECT_FALSE(no_zone.item->disabled);
  no_zone.item.reset();
  // A name with a directory.
  log.Clear();
  // The file need not exist: the separator in the name is refused before any search for it.
  auto with_dir = Make_Nodelist(Line("IGNORE " + dir.Dir() + " SUB/NODELIST.100"));
  EXPECT_TRUE(with_dir.item->disabled);
  EXPECT_EQ(log.Count("Error in FileName : NN"), 1);
}

TEST_F(NodelistItemTest, AnIndexThatDoesNotFitItsListIsNotCurrent) {
  Write_Lists();
  const std::string line = Line(dir.Dir() + " NODELIST.100 R24.100");
  Make_Nodelist(line);
  const std::string good = dir.Read("nodeidx.zln");
  struct Case {
    const char* what;
    std::string bytes;
  };
  // Records are 10 bytes long, so index 10 is the kind of the second record, 15 its file number,
  // and 5 the file number of the first. With two files in the list both 9 and 0 are out of range.
  std::string kind3 = good, file9 = good, file0 = good;
  kind3[10] = 3;
  file9[15] = 9;
  file0[5] = 0;
  const Case cases[] = {
      {"size", good + "x"},
      {"kind", kind3},
      {"file number above", file9},
      {"file number 0", file0},
  };
  for (const Case& c : cases) {
    // With the names on the line it is compiled again.
    dir.Write("nodeidx.zln", c.bytes);
    // NODEINC and the stamps still agree, so the check passes and it is the load that refuses the
    // index and brings about the compile.
    log.Clear();
    auto built = Make_Nodelist(line);
    EXPECT_FALSE(built.item->disabled) << c.what;
    EXPECT_EQ(log.Count("Compiling Nodelist : "), 2) << c.what;
    EXPECT_EQ(dir.Read("nodeidx.zln"), good) << c.what;
    built.item.reset();
    // Without names the item is Disabled.
    dir.Write("nodeidx.zln", c.bytes);
    log.Clear();
    // The compile above repaired the index, which is why the damaged bytes were written once more
    // before this run.
    auto listless = Make_Nodelist(Line("IGNORE " + dir.Dir()));
    EXPECT_TRUE(listless.item->disabled) << c.what;
    EXPECT_EQ(log.Count("Nodeidx out of date"), 1) << c.what;
    EXPECT_TRUE(listless.item->records.empty());
  }
}

TEST_F(NodelistItemTest, ForeignOrDamagedFileListsAreRefused) {
  Write_Lists();
  std::string many;
  // Each of the 256 records is valid by itself, so only their number can be the reason for the
  // refusal.
  for (int i = 0; i < 256; ++i) Put_File(many, "NODELIST.100", File_Time(dir.Path("NODELIST.100")));
  // Exactly one record long, so the size passes and the length byte of 13, one over the limit, is
  // what fails.
  std::string long_name(17, '\0');
  long_name[0] = 13;
  struct Case {
    const char* what;
    std::string bytes;
    std::string detail;
  };
  const Case cases[] = {
      {"more than 255", many, " more than 255 files"},
      {"empty", "", ""},
      {"name length 13", long_name, ""},
  };
  for (const Case& c : cases) {
    dir.Write("nodeinc.zln", c.bytes);
    log.Clear();
    auto built = Make_Nodelist(Line("IGNORE " + dir.Dir()));
    EXPECT_TRUE(built.item->disabled) << c.what;
    EXPECT_TRUE(built.item->files.empty()) << c.what;
    EXPECT_EQ(log.Count(dir.Dir() + "nodeinc.zln" + c.detail), 1) << c.what;
    EXPECT_EQ(log.Count("Nodelist ignored"), 1) << c.what;
  }
}

TEST_F(NodelistItemTest, AnIndexThatCannotBeWrittenLeavesNoFileListBehind) {
  Write_Lists();
  const std::string line = Line("IGNORE " + dir.Dir() + " NODELIST.100 R24.100");
  Make_Nodelist(line);
  ASSERT_TRUE(dir.Exists("nodeinc.zln"));
  // Makes the next run compile; with a current index it would have no need to write to the held
  // file.
  Set_Mtime(dir.Path("R24.100"), kBaseTime + 200);
  {
    HolderProcessForTest holder(dir.Path("nodeidx.zln"), 0x12);  // read-write, deny all
    ASSERT_TRUE(holder.held());
    log.Clear();
    auto built = Make_Nodelist(line);
    EXPECT_TRUE(built.item->disabled);
    EXPECT_EQ(log.Count("Nodelist ignored"), 1);
    // The compile deletes NODEINC before it tries to create the index, so the old list cannot
    // vouch for an index in doubt.
    EXPECT_FALSE(dir.Exists("nodeinc.zln"));
    EXPECT_EQ(NodelistListHead, nullptr);
  }
  // The next run compiles.
  log.Clear();
  // Keeps anything raised by the failed run out of the next one.
  ErrorFlag = false;
  auto next = Make_Nodelist(line);
  EXPECT_FALSE(next.item->disabled);
  EXPECT_EQ(log.Count("Compiling Nodelist : "), 2);
  EXPECT_TRUE(dir.Exists("nodeinc.zln"));
}

TEST_F(NodelistItemTest, AnUnreadableNodelistDeletesBothIndexFiles) {
  Write_Lists();
  const std::string line = Line("DISABLE " + dir.Dir() + " NODELIST.100 R24.100");
  Make_Nodelist(line);
  Set_Mtime(dir.Path("R24.100"), kBaseTime + 200);
  // The first list can be read and the second cannot, so the compile breaks off with part of the
  // index already produced.
  HolderProcessForTest holder(dir.Path("R24.100"), 0x12);
  ASSERT_TRUE(holder.held());
  log.Clear();
  auto built = Make_Nodelist(line);
  EXPECT_TRUE(built.item->disabled);
  // The log text joins the extension on without a dot, and the expected string follows that.
  EXPECT_EQ(log.Count("Deleting IDX : " + Str_Upper(dir.Dir()).str() + "NodeINC/IDXZLN"), 1);
  EXPECT_FALSE(dir.Exists("nodeinc.zln"));
  // The partial index has to go as well as the file list.
  EXPECT_FALSE(dir.Exists("nodeidx.zln"));
  EXPECT_EQ(log.Count("Nodelist disabled"), 1);
}

TEST_F(NodelistItemTest, AnEmptyIndexFromTheFileListIsReported) {
  Write_Lists();
  Make_Nodelist(Line(dir.Dir() + " NODELIST.100"));
  dir.Write("nodeidx.zln", "");
  log.Clear();
  // No names on the line: with names, an index of length 0 would simply be compiled again and the
  // report never reached.
  auto built = Make_Nodelist(Line("IGNORE " + dir.Dir()));
  EXPECT_TRUE(built.item->disabled);
  EXPECT_EQ(log.Count(dir.Dir() + "nodeidx.zln 0 Length"), 1);
}

}  // namespace
}  // namespace zelnor
