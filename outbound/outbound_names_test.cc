/*
 * Checks the outbound names, their parsers and the directory walk that reads them back. The
 * fixture makes "outb" in a temporary directory but hands over the root as "OUTB", so the expected
 * paths show where the given spelling is kept and where the one on disk is used. Globals the
 * fixture changes are restored after each of its tests; the parser and flavour tests need no
 * directory.
 */
#include "outbound/outbound_names.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "base/address.h"
#include "base/globals.h"
#include "base/keyword_codes.h"
#include "core/message.h"
#include "outbound/outbound_walk.h"
#include "platform/temp_dir_for_test.h"
#include "tests/support/log_capture.h"

namespace zelnor {
namespace {

namespace fs = std::filesystem;

NetAddress A(uint16_t zone, uint16_t net, uint16_t node, uint16_t point = 0) {
  return {zone, net, node, point};
}

class OutboundNamesTest : public testing::Test {
 protected:
  void SetUp() override {
    saved_main = MainAddress;
    saved_paths = AutoCreatePaths;
    MainAddress = A(2, 280, 1);
    // Sends missing zone directories through the plain make in Outbound_Name, which logs each one;
    // the counts below rely on that.
    AutoCreatePaths = false;
    fs::create_directory(tmp.Path("outb"));
  }
  void TearDown() override {
    MainAddress = saved_main;
    AutoCreatePaths = saved_paths;
  }
  // The root as the configuration reader hands it over: upper case.
  std::string Root() const {
    std::string root = tmp.Dir();
    return root + "OUTB";
  }
  std::string Disk(const std::string& rest) const { return tmp.Path("outb" + rest); }

  TempDirForTest tmp;
  LogCapture log;
  NetAddress saved_main;
  bool saved_paths = false;
};

TEST_F(OutboundNamesTest, NodeAndPointNamesAreLowerCaseAndMakeTheirDirectories) {
  // Zone 2 is the default here, so the root comes back in the spelling given and no zone directory
  // is made.
  EXPECT_EQ(Outbound_Name(Root(), A(2, 280, 5), 2).str(), Root() + "/01180005");
  EXPECT_FALSE(fs::exists(Disk(".002")));

  // With default zone 1, zone 2 is a foreign one: the name now starts from "outb" as found on
  // disk, and node 10 ends in "a".
  EXPECT_EQ(Outbound_Name(Root(), A(2, 280, 10), 1).str(), Disk(".002/0118000a"));
  EXPECT_TRUE(fs::is_directory(Disk(".002")));

  EXPECT_EQ(Outbound_Name(Root(), A(1, 2, 3, 4), 2).str(), Disk(".001/00020003.pnt/00000004"));
  EXPECT_TRUE(fs::is_directory(Disk(".001/00020003.pnt")));
  // Two directories for zone 1 (zone and point) and one for zone 2; the default zone added none.
  EXPECT_EQ(log.Count("Created directory : "), 3);

  EXPECT_EQ(Busy_Flag_Name(Root(), A(2, 280, 5), 2).str(), Root() + "/01180005.bsy");
  // Zones above 4095 take more digits, as the mailer writes them.
  EXPECT_EQ(Outbound_Name(Root(), A(4096, 1, 1), 2).str(), Disk(".1000/00010001"));
}

TEST_F(OutboundNamesTest, ExistingDirectoriesAreFoundInAnyCase) {
  fs::create_directories(Disk(".002/0118000A.PNT"));
  // The existing directory is used, yet the returned path keeps the lower-case spelling, not the
  // one on disk.
  EXPECT_EQ(Outbound_Name(Root(), A(2, 280, 10, 1), 1).str(), Disk(".002/0118000a.pnt/00000001"));
  EXPECT_EQ(log.Count("Created directory : "), 0);
  EXPECT_FALSE(fs::exists(Disk(".002/0118000a.pnt")) && !fs::exists(Disk(".002/0118000A.PNT")));
}

TEST(OutboundNameParsing, NetNodeZoneAndCrcNames) {
  struct {
    const char* name;
    bool ok;
    uint16_t net, node;
  } net_node[] = {{"01180005.OUT", true, 0x118, 5},
                  {"0118000a.clo", true, 0x118, 10},
                  {"0118ZZZZ.OUT", false, 0, 0},
                  {"ABC.OUT", false, 0, 0},
                  {"fFfF0000", true, 0xFFFF, 0}};
  for (const auto& c : net_node) {
    uint16_t net = 0, node = 0;
    EXPECT_EQ(Parse_Net_Node(c.name, net, node), c.ok) << c.name;
    if (c.ok) {
      EXPECT_EQ(net, c.net) << c.name;
      EXPECT_EQ(node, c.node) << c.name;
    }
  }
  // A name without a dot is read from its first three characters: "outb" gives "out", and "o" is
  // no hex digit.
  struct {
    const char* name;
    bool ok;
    uint16_t zone;
  } zones[] = {{"OUTB.002", true, 2},  {"outb.00f", true, 15}, {"outb.1000", true, 4096},
               {"outb.zln", false, 0}, {"outb.02", false, 0},  {"outb", false, 0}};
  for (const auto& c : zones) {
    uint16_t zone = 0;
    EXPECT_EQ(Parse_Zone_Ext(c.name, zone), c.ok) << c.name;
    if (c.ok) {
      EXPECT_EQ(zone, c.zone) << c.name;
    }
  }
  // Pins the address text, the CRC's starting value and the missing final inversion at once.
  EXPECT_EQ(Address_Crc_Name(A(2, 280, 5)).str(), "76349247");
  EXPECT_EQ(Hex_Digits(0xABC, 8).str(), "00000abc");
}

TEST(OutboundFlavour, FirstAttributeWinsAndNamesTheExtension) {
  struct {
    std::vector<uint16_t> attributes;
    const char* extension;
  } cases[] = {{{}, "oip"},
               {{kAttrCRASH}, "cip"},
               {{kAttrDIR, kAttrCRASH}, "cip"},
               {{kAttrIMM, kAttrCRASH}, "iip"},
               {{kAttrHOLD, kAttrIMM}, "hip"},
               {{kAttrDIR}, "dip"}};
  // The pairs cover each neighbouring step of the order, HOLD over IMM, IMM over CRASH and CRASH
  // over DIR, which fixes the whole chain.
  for (const auto& c : cases) {
    Message m;
    Message_Init(m);
    for (uint16_t a : c.attributes) m.attributes_as_read.add(a);
    EXPECT_EQ(BinkArea_Get_Extension(m).str(), c.extension);
    Message_Clear(m);
  }
  EXPECT_EQ(Flavour_Flow_Letter(Flavour::kNormal), 'f');
  EXPECT_EQ(Flavour_Flow_Letter(Flavour::kCrash), 'c');
}

// Every file the walk reports once, with its address and extension.
std::set<std::string> Walk(const OutboundPlace& place, const char* extension, NetAddress pattern) {
  OutboundSearch search;
  search.extension_pattern = extension;
  search.address_pattern = pattern;
  std::set<std::string> found;
  while (Find_Next_Outbound_File(search, place)) {
    std::string key = Address_To_Str(search.found_address).str() + " " + search.found_extension.str();
    // A set would swallow a file reported twice, so the insert itself is checked.
    EXPECT_TRUE(found.insert(key).second) << "twice: " << key;
  }
  return found;
}

TEST_F(OutboundNamesTest, TheWalkReportsNodeAndPointFilesOfEveryZone) {
  // Five of these must never be reported: a node that is not hex, a name too short, the file in
  // ".pnt2", a point file whose first four digits are not zero, and the file in ".zln".
  for (const char* f : {"/01180005.OUT", "/01180005.clo", "/0118ZZZZ.OUT", "/ABC.OUT", ".003/00010002.hut",
                        ".003/00010002.PNT/00000007.cut", ".003/00010002.pnt2/00000008.cut",
                        ".003/00010002.PNT/00010007.out", ".zln/01180005.out"})
    fs::create_directories(fs::path(Disk(f)).parent_path()), tmp.Write("outb" + std::string(f), "x");
  OutboundPlace place;
  place.root = Root();
  NetAddress any{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
  EXPECT_EQ(Walk(place, "?UT", any), (std::set<std::string>{"2:280/5 OUT", "3:1/2 hut", "3:1/2.7 cut"}));
  EXPECT_EQ(Walk(place, "?LO", any), (std::set<std::string>{"2:280/5 clo"}));
  // Point 0 in the pattern asks for the node's own files, so 3:1/2.7 drops out.
  EXPECT_EQ(Walk(place, "?UT", A(3, 0xFFFF, 0xFFFF, 0)), (std::set<std::string>{"3:1/2 hut"}));

  // With NOMAINZONE the root itself is not walked.
  place.no_main_zone = true;
  EXPECT_EQ(Walk(place, "?UT", any), (std::set<std::string>{"3:1/2 hut", "3:1/2.7 cut"}));
}

}  // namespace
}  // namespace zelnor
