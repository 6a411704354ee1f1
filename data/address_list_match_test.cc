#include "data/address_list_match.h"

#include <gtest/gtest.h>

#include "core/message_key.h"
#include "core/statement_module.h"
#include "data/address_items.h"

namespace zelnor {
namespace {

constexpr uint16_t S = kAnyWord;       // `*`
constexpr uint16_t H = kNotGivenWord;  // `#`

// A nodelist of zone 2: region 24 holds nets 2401 and 2402, region 24's own
// net is 24; in net 240 node 100 is a hub over 105 and 106; nodes 3 and 0
// stand before any hub.
class FakeNodelist : public DataItem {
 public:
  bool Match(uint8_t, DataItem&) override { return false; }
};

uint16_t Fake_Region(const NetAddress& a, DataItem&) {
  if (a.zone != 2) return kAnyWord;
  switch (a.net) {
    case 24:
    case 2401:
    case 2402:
      return 24;
    case 2:
      return 2;
    case 240:
      return 24;
    default:
      return kAnyWord;
  }
}

uint16_t Fake_Hub(const NetAddress& a, DataItem&) {
  if (a.zone != 2 || a.net != 240) return kAnyWord;
  if (a.node == 100 || a.node == 105 || a.node == 106) return 100;
  if (a.node == 3 || a.node == 0) return 0;
  return kAnyWord;
}

class NodelistFixture : public ::testing::Test {
 protected:
  void Activate() {
    node.item = &nodelist;
    ActiveNodelists = &node;
    Read_Nodelist_Region = Fake_Region;
    Read_Nodelist_Hub = Fake_Hub;
  }
  void TearDown() override {
    ActiveNodelists = nullptr;
    Read_Nodelist_Region = nullptr;
    Read_Nodelist_Hub = nullptr;
  }
  FakeNodelist nodelist;
  NodelistNode node;
};

struct MatchCase {
  NetAddress address;
  NetAddress pattern;
  uint8_t mode;
  bool expected;
};

TEST_F(NodelistFixture, WithoutNodelists) {
  const MatchCase cases[] = {
      {{2, 240, 5, 0}, {2, 240, S, 0}, 0, true},
      {{2, 240, 5, 3}, {2, 240, S, 0}, 0, false},  // the pattern's point is 0
      {{2, 240, 5, 3}, {2, 240, S, 0}, 1, true},   // `~`: point 0 is any
      {{2, 240, 5, 3}, {2, 240, 5, 7}, 1, false},
      {{2, 240, 5, 0}, {2, 240, 5, 7}, 1, true},
      {{2, 241, 7, 0}, {2, 240, S, 0}, 0, false},
      {{2, 240, H, 0}, {2, 240, H, 0}, 0, true},  // `#` is a plain number
      {{2, 240, 5, 0}, {2, 240, H, 0}, 0, false},
      // The message's words never act as wildcards.
      {{S, S, S, S}, {2, 240, 5, 0}, 0, false},
      {{2, S, 5, 0}, {2, 240, 5, 0}, 1, false},
      {{2, 240, H, 0}, {2, 240, 5, 0}, 0, false},
  };
  for (const MatchCase& c : cases)
    EXPECT_EQ(Address_List_Match(c.address, c.pattern, c.mode), c.expected)
        << c.address.zone << ":" << c.address.net << "/" << c.address.node << "." << c.address.point
        << " against " << c.pattern.net << "/" << c.pattern.node << "." << c.pattern.point << " mode "
        << int(c.mode);
}

TEST_F(NodelistFixture, NodelistForms) {
  Activate();
  const MatchCase cases[] = {
      // z:n/# : every net of region n.
      {{2, 2401, 5, 0}, {2, 24, H, 0}, 0, true},
      {{2, 2402, 9, 0}, {2, 24, H, 0}, 0, true},
      {{2, 2500, 5, 0}, {2, 24, H, 0}, 0, false},  // a net no nodelist knows
      {{2, 2401, 5, 3}, {2, 24, H, 0}, 0, false},  // points only with `~`
      {{2, 2401, 5, 3}, {2, 24, H, 0}, 1, true},
      // *:#/#.# : nets whose number is their zone's.
      {{2, 2, 10, 0}, {S, H, H, H}, 0, true},
      {{2, 24, 10, 0}, {S, H, H, H}, 0, false},
      // z:*/#.# : a region's own net.
      {{2, 24, 10, 0}, {2, S, H, H}, 0, true},
      {{2, 2401, 10, 0}, {2, S, H, H}, 0, false},
      // z:n/h.# : the hub, the nodes under it and their points.
      {{2, 240, 105, 0}, {2, 240, 100, H}, 0, true},
      {{2, 240, 100, 3}, {2, 240, 100, H}, 0, true},
      {{2, 240, 3, 0}, {2, 240, 100, H}, 0, false},
      {{2, 240, 7, 0}, {2, 240, 100, H}, 0, false},
      // Zones still count, and with nodelists `~` ignores points.
      {{1, 2401, 5, 0}, {2, 24, H, 0}, 0, false},
      {{2, 240, 5, 3}, {2, 240, 5, 7}, 1, true},
      {{2, 240, 5, 3}, {2, 240, 5, 7}, 0, false},
      {{2, 240, 5, 7}, {2, 240, 5, 7}, 0, true},
      // A message's `#` word is a number, never a nodelist form.
      {{2, 24, H, 0}, {2, 2401, 5, 0}, 0, false},
  };
  for (const MatchCase& c : cases)
    EXPECT_EQ(Address_List_Match(c.address, c.pattern, c.mode), c.expected)
        << c.address.zone << ":" << c.address.net << "/" << c.address.node << "." << c.address.point
        << " against " << c.pattern.zone << ":" << c.pattern.net << "/" << c.pattern.node << "."
        << c.pattern.point << " mode " << int(c.mode);
}

TEST_F(NodelistFixture, RoutingResolvesRegionAndHub) {
  Activate();
  RoutingItem item;
  item.address = NetAddress{2, H, 0, 0};
  item.patterns = {NetAddress{2, S, S, S}};
  NetAddress to{2, 2401, 5, 0};
  MessageKey key;
  key.key_address = &to;
  ASSERT_TRUE(item.Match(0, key));
  EXPECT_EQ(*item.Get_Second_Address(), (NetAddress{2, 24, 0, 0}));

  item.address = NetAddress{2, 240, H, 0};
  to = NetAddress{2, 240, 106, 0};
  ASSERT_TRUE(item.Match(0, key));
  EXPECT_EQ(*item.Get_Second_Address(), (NetAddress{2, 240, 100, 0}));

  // Unresolved parts give 0xFFFF; a target without `#` stays as written.
  to = NetAddress{2, 999, 1, 0};
  ASSERT_TRUE(item.Match(0, key));
  EXPECT_EQ(item.Get_Second_Address()->node, kAnyWord);
  item.address = NetAddress{2, 240, 1, 0};
  ASSERT_TRUE(item.Match(0, key));
  EXPECT_EQ(*item.Get_Second_Address(), (NetAddress{2, 240, 1, 0}));
}

}  // namespace
}  // namespace zelnor
