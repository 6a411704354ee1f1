/*
 * Runs the region, hub, entry text and file name searches, and NodelistItem::Match, over small
 * lists written to a temporary directory and over one real nodelist. The tests build items from a
 * definition line with Make_Nodelist and then compare answers with expected values, largely from
 * tables of addresses written as zone, net, node, point. One test asks through the Active_
 * functions instead, which go over the items currently registered, so there the order of building
 * and the lifetime of the items decide the answer.
 */
#include "data/nodelist_lookup.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/globals.h"
#include "core/message.h"
#include "core/message_key.h"
#include "core/statement_module.h"
#include "data/address_list_match.h"
#include "data/data_unit.h"
#include "data/nodelist_item.h"
#include "data/nodelist_test_support.h"
#include "platform/temp_dir_for_test.h"
#include "tests/support/log_capture.h"

namespace zelnor {
namespace {

using test::AddressKey;
using test::Make_Nodelist;

// The shared real nodelists; ZELNOR_FIXTURES names another place.
std::string Fixture(const std::string& name) {
  // A variable that is set but empty counts as unset, so the result never starts at the root
  // directory by accident.
  const char* root = std::getenv("ZELNOR_FIXTURES");
  return std::string(root != nullptr && *root ? root : "/work/shared/fixtures") + "/" + name;
}

// The gaps matter as much as the entries. Node 3 stands before the Hub line, while 105, 5 and 9
// follow it. Node 5 has points 1, 3 and 7 but no 2, and there is a Point 7 but no node 7. Node 6
// exists only in net 241, so a search of net 240 that ran past the next Host line would find it
// wrongly.
std::string Small_List() {
  return ";S small list\r\n"
         "Zone,2,Europe,B,Sysop,-Unpublished-,300\r\n"
         "Host,240,Nordnetz,H,Sysop,-Unpublished-,300\r\n"
         ",3,Before_Hub,H,Sysop,-Unpublished-,300\r\n"
         "Hub,100,The_Hub,H,Sysop,-Unpublished-,300\r\n"
         "Pvt,105,Under_Hub,H,Sysop,-Unpublished-,300\r\n"
         ",5,Five,H,Sysop,-Unpublished-,300\r\n"
         "Point,1,Pt_One,H,Sysop,-Unpublished-,300\r\n"
         "Point,3,Pt_Three,H,Sysop,-Unpublished-,300\r\n"
         "Point,7,Pt_Seven,H,Sysop,-Unpublished-,300\r\n"
         "Down,9,Nine,H,Sysop,-Unpublished-,300\r\n"
         "Host,241,Next,H,Sysop,-Unpublished-,300\r\n"
         ",6,Six,H,Sysop,-Unpublished-,300\r\n";
}

class NodelistLookupTest : public testing::Test {
 protected:
  // ForceNodelistCompile and ErrorFlag are globals that outlive a test, so each test starts with
  // the first cleared and leaves the second cleared for the next.
  void SetUp() override { ForceNodelistCompile = false; }
  void TearDown() override { ErrorFlag = false; }

  // Asks through Match rather than Nodelist_Lookup, so its own checks, such as the refusal of zone
  // 0, are covered too.
  bool Listed(NodelistItem& item, NetAddress a, uint8_t mode = 0) {
    AddressKey key(a);
    return item.Match(mode, key);
  }

  TempDirForTest dir;
  LogCapture log;
};

TEST_F(NodelistLookupTest, PointsOfNodelistAndNodelist4D) {
  dir.Write("SMALL.100", Small_List());
  const std::string line = "ZLN 2 " + dir.Dir() + " SMALL.100";
  auto plain = Make_Nodelist(line);
  auto four_d = Make_Nodelist(line, true);
  ASSERT_FALSE(plain.item->disabled);
  ASSERT_FALSE(four_d.item->disabled);
  struct Case {
    NetAddress address;
    uint8_t mode;
    bool plain, four_d;
  };
  // For 2:240/5.2 the plain list says yes because it ignores the point. The 4D list walks points
  // 1, 3 and 7 under node 5 without a hit and says no, unless mode 1 lets the node line itself
  // count. 2:240/7 fails in both: Point,7 is never taken for a node.
  const Case cases[] = {
      {{2, 240, 5, 0}, 0, true, true},   {{2, 240, 5, 1}, 0, true, true},   {{2, 240, 5, 3}, 0, true, true},
      {{2, 240, 5, 2}, 0, true, false},  {{2, 240, 5, 2}, 1, true, true},   {{2, 240, 7, 0}, 0, false, false},
      {{2, 240, 0, 0}, 0, true, true},   {{2, 240, 6, 0}, 0, false, false}, {{2, 241, 6, 0}, 0, true, true},
      {{2, 240, 105, 0}, 0, true, true}, {{2, 240, 9, 0}, 0, true, true},   {{2, 240, 100, 0}, 0, true, true},
      {{2, 240, 3, 4}, 0, true, false},  {{0, 240, 5, 0}, 0, false, false}, {{3, 240, 5, 0}, 0, false, false},
      {{2, 242, 0, 0}, 0, false, false},
  };
  for (const Case& c : cases) {
    std::string shown = std::to_string(c.address.zone) + ":" + std::to_string(c.address.net) + "/" +
                        std::to_string(c.address.node) + "." + std::to_string(c.address.point) + " mode " +
                        std::to_string(c.mode);
    EXPECT_EQ(Listed(*plain.item, c.address, c.mode), c.plain) << shown;
    EXPECT_EQ(Listed(*four_d.item, c.address, c.mode), c.four_d) << shown;
  }

  // A key without an address matches; an INTL counterpart of another zone
  // must be listed too.
  AddressKey none;
  EXPECT_TRUE(plain.item->Match(0, none));
  AddressKey intl_listed(NetAddress{2, 240, 5, 0}, NetAddress{2, 999, 1, 0});
  EXPECT_TRUE(plain.item->Match(0, intl_listed));  // same zone: not looked up
  // Net 240 is listed, but only in zone 2. The walk for zone 1 meets no Zone record with that
  // number, so the second lookup fails and with it the match.
  AddressKey intl_other(NetAddress{2, 240, 5, 0}, NetAddress{1, 240, 5, 0});
  EXPECT_FALSE(plain.item->Match(0, intl_other));

  // A message key: without an INTL kludge only the address itself counts,
  // with one into another zone both must be listed.
  Message m;
  m.to_address = NetAddress{2, 240, 5, 0};
  m.from_address = NetAddress{2, 241, 6, 0};
  MessageKey to, from;
  Message_Key_Init_To(to, m);
  Message_Key_Init_From(from, m);
  EXPECT_TRUE(plain.item->Match(0, to));
  EXPECT_TRUE(plain.item->Match(0, from));
  m.intl_destination = NetAddress{2, 240, 5, 0};
  m.intl_origin = NetAddress{1, 241, 6, 0};
  Message_Key_Init_From(from, m);
  EXPECT_TRUE(plain.item->Match(0, to));
  EXPECT_FALSE(plain.item->Match(0, from));

  uint16_t hub = 0;
  struct HubCase {
    NetAddress address;
    uint16_t hub;
  };
  // Hub 100 is its own hub because the current hub is set before the node number is compared. Node
  // 7 gives 0xFFFF despite the Point,7 line, since the hub search reads a Point line's number from
  // the word itself and not from the field after it. 2:241/6 gives 0 because the current hub
  // starts afresh with each net.
  const HubCase hubs[] = {
      {{2, 240, 105, 0}, 100}, {{2, 240, 100, 0}, 100},  {{2, 240, 3, 0}, 0}, {{2, 240, 5, 1}, 100},
      {{2, 240, 0, 0}, 0},     {{2, 240, 7, 0}, 0xFFFF}, {{2, 241, 6, 0}, 0},
  };
  for (const HubCase& h : hubs) {
    Nodelist_Hub_Of_Node(h.address, hub, *plain.item);
    EXPECT_EQ(hub, h.hub) << h.address.node;
  }
}

TEST_F(NodelistLookupTest, TheFourSearchesOnARealNodelist) {
  const std::string source = Fixture("nodelist/gossiped-2024/NODELIST.299");
  if (!std::filesystem::exists(source)) GTEST_SKIP() << "no " << source;
  // The index files are kept in the directory of the nodelist, so the list is copied to keep them
  // out of the shared fixtures.
  std::filesystem::copy_file(source, dir.Path("NODELIST.299"));
  auto built = Make_Nodelist("ZLN 2 " + dir.Dir() + " NODELIST.299");
  ASSERT_FALSE(built.item->disabled);
  NodelistItem& item = *built.item;

  // Zone and Region lines act as nets here: 2:2/1000 is found below the Zone line and 2:24/901
  // below a Region line. Point 3 of node 5890 counts as listed because this is a plain item.
  struct MatchCase {
    NetAddress address;
    bool listed;
  };
  const MatchCase matches[] = {
      {{2, 240, 5890, 0}, true},  {{2, 240, 4030, 0}, true},  {{2, 240, 0, 0}, true},
      {{2, 240, 9999, 0}, false}, {{1, 105, 7, 0}, true},     {{2, 105, 7, 0}, false},  // zone 1's net
      {{2, 2, 1000, 0}, true},    {{2, 24, 901, 0}, true},    {{2, 240, 5890, 3}, true},
      {{0, 240, 5890, 0}, false}, {{3, 240, 5890, 0}, false}, {{2, 240, 2120, 0}, true},
  };
  for (const MatchCase& m : matches)
    EXPECT_EQ(Listed(item, m.address), m.listed)
        << m.address.zone << ":" << m.address.net << "/" << m.address.node;

  struct NumberCase {
    NetAddress address;
    uint16_t value;
  };
  // A Region record sets the current region before its number is compared with the net, so 2:24
  // lies in region 24 itself. Net 2 matches the Zone record, where the region is still the zone
  // number.
  const NumberCase regions[] = {
      {{2, 240, 1, 0}, 24},      {{2, 250, 1, 0}, 25},     {{2, 2, 1, 0}, 2},
      {{2, 24, 1, 0}, 24},       {{2, 20, 1, 0}, 20},      {{1, 105, 1, 0}, 17},
      {{2, 9999, 1, 0}, 0xFFFF}, {{5, 240, 1, 0}, 0xFFFF}, {{2, 105, 1, 0}, 0xFFFF},
  };
  for (const NumberCase& r : regions) {
    uint16_t region = 0;
    Nodelist_Region_Of_Net(r.address, region, item);
    EXPECT_EQ(region, r.value) << r.address.zone << ":" << r.address.net;
  }
  const NumberCase hubs[] = {
      {{2, 240, 4030, 0}, 5700},   {{2, 240, 5700, 0}, 5700}, {{2, 240, 77, 0}, 0},
      {{2, 240, 2120, 0}, 2100},   {{2, 240, 5890, 0}, 5700}, {{2, 240, 0, 0}, 0},
      {{2, 240, 9999, 0}, 0xFFFF}, {{1, 105, 7, 0}, 1},
  };
  for (const NumberCase& h : hubs) {
    uint16_t hub = 0;
    Nodelist_Hub_Of_Node(h.address, hub, item);
    EXPECT_EQ(hub, h.value) << h.address.net << "/" << h.address.node;
  }
  struct TextCase {
    NetAddress address;
    std::string start;
  };
  // Node 0 gives the net's own line, whichever kind that is. A Zone line qualifies only when net
  // and zone are equal, as in 2:2/0.
  const TextCase texts[] = {
      {{2, 240, 5890, 0}, ",5890,Herbies_BBS_II,"},
      {{2, 240, 5890, 1}, ",5890,Herbies_BBS_II,"},
      {{2, 240, 0, 0}, "Host,240,Host_Nordnetz,"},
      {{2, 2, 0, 0}, "Zone,2,Eur_(299),"},
      {{2, 24, 0, 0}, "Region,24,Germany,"},
      {{2, 240, 4030, 0}, "Hold,4030,HOLO-BBS_I,"},
      {{2, 240, 9999, 0}, ""},
      {{2, 105, 7, 0}, ""},
  };
  for (const TextCase& t : texts) {
    PString text;
    Nodelist_Entry_Text(t.address, text, item);
    EXPECT_EQ(text.view().substr(0, t.start.size()), t.start) << t.address.net << "/" << t.address.node;
    // back() needs a non-empty text, so the line end is checked only where a line is expected. It
    // is the CR, as the LF of the pair is not part of the returned line.
    if (!t.start.empty()) {
      EXPECT_EQ(text.view().back(), '\r');
    }
  }
  EXPECT_EQ(Nodelist_File_Names(item), "NODELIST.299 ");
}

TEST_F(NodelistLookupTest, TheActiveNodelistsAnswerInOrder) {
  dir.Write("SMALL.100", Small_List());
  dir.MakeDir("other");
  dir.Write("other/OTHER.100",
            "Zone,2,E,B,S,-,300\r\nRegion,25,R,B,S,-,300\r\nHost,250,N,B,S,-,300\r\n,1,A,B,S,-,300\r\n");
  Data_Unit_Init();  // installs the nodelist readers
  EXPECT_EQ(ActiveNodelists, nullptr);
  EXPECT_EQ(Active_Region_Of_Net(NetAddress{2, 250, 1, 0}), 0xFFFF);
  auto first = Make_Nodelist("ZLN 2 " + dir.Dir() + " SMALL.100");
  auto second = Make_Nodelist("ZLN 2 " + dir.Path("other") + " OTHER.100");
  ASSERT_NE(ActiveNodelists, nullptr);
  // The first item does not know net 250 and yields 0xFFFF, so the answer comes from the second,
  // where Region,25 precedes the Host line.
  EXPECT_EQ(Active_Region_Of_Net(NetAddress{2, 250, 1, 0}), 25);
  EXPECT_EQ(Active_Region_Of_Net(NetAddress{2, 240, 1, 0}), 2);
  EXPECT_EQ(Active_Hub_Of_Node(NetAddress{2, 240, 105, 0}), 100);
  EXPECT_EQ(Active_Hub_Of_Node(NetAddress{2, 250, 1, 0}), 0);
  // Destroying an item takes it off the active list. Net 240 becomes unknown, while the second
  // item goes on answering for net 250.
  first.item.reset();
  EXPECT_EQ(Active_Region_Of_Net(NetAddress{2, 240, 1, 0}), 0xFFFF);
  EXPECT_EQ(Active_Region_Of_Net(NetAddress{2, 250, 1, 0}), 25);
}

TEST_F(NodelistLookupTest, WithoutALeadingZoneTheDefaultZoneHolds) {
  // The first index record is a Host, so net 240 falls in the default zone 2 of the definition
  // line. From the Zone,3 line on, nets belong to zone 3.
  dir.Write(
      "PART.100",
      "Host,240,N,B,S,-,300\r\n,5,A,B,S,-,300\r\nZone,3,Z,B,S,-,300\r\nHost,30,N,B,S,-,300\r\n,1,A\r\n");
  auto built = Make_Nodelist("ZLN 2 " + dir.Dir() + " PART.100");
  EXPECT_TRUE(Listed(*built.item, {2, 240, 5, 0}));
  EXPECT_FALSE(Listed(*built.item, {3, 240, 5, 0}));
  EXPECT_TRUE(Listed(*built.item, {3, 30, 1, 0}));
  EXPECT_FALSE(Listed(*built.item, {2, 30, 1, 0}));
  uint16_t region = 1;
  // Reached without a seek, nets before a Region line have region 0.
  Nodelist_Region_Of_Net({2, 240, 5, 0}, region, *built.item);
  EXPECT_EQ(region, 0);
  // Looking for zone 3 from default zone 2 skips the records up to Zone,3, and that seek sets the
  // region to 3.
  Nodelist_Region_Of_Net({3, 30, 1, 0}, region, *built.item);
  EXPECT_EQ(region, 3);
}

}  // namespace
}  // namespace zelnor
