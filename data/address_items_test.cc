/*
 * Checks how single configuration lines become data items and how those items answer a key. Most
 * tests pass a line to the fixture's Line, then read the parsed item's getters or call Find_Item
 * with a mode and a MessageKey, and finish with Done. The last test works from the other end and
 * builds keys from a Message, to show which fields each side exposes.
 */
#include "data/address_items.h"

#include <gtest/gtest.h>

#include "base/globals.h"
#include "base/keyword_codes.h"
#include "core/message.h"
#include "core/message_key.h"
#include "data/data_test_support.h"
#include "tests/support/log_capture.h"

namespace zelnor {
namespace {

// S is what `*` reads as and H is what `#` reads as. Reading does not resolve `#`, so 2:#/0
// becomes {2, H, 0, 0}, the unwritten point being 0.
constexpr uint16_t S = kAnyWord;
constexpr uint16_t H = kNotGivenWord;

class ItemLines : public test::DataFixture {};

// Which lines each kind reads, and which it refuses.
TEST_F(ItemLines, LineForms) {
  // READDRESSLIST needs two addresses, SYSTEM an address and a domain with the zones optional, and
  // ROUTING at least a target. One unknown word, as in ATTRIBUTE CRASH BOGUS, refuses the whole
  // line.
  struct {
    const char* line;
    bool read;
  } cases[] = {
      {"ADDRESS 2:240/*", true},
      {"ADDRESS", false},
      {"ADDRESS nonsense", false},
      {"READDRESSLIST 2:240/5 2:240/6", true},
      {"READDRESSLIST 2:240/5", false},
      {"ROUTING CRASH !HOLD 2:240/0 2:240/* 2:241/*", true},
      {"ROUTING 2:240/0", true},  // no pattern: read, never matches
      {"ROUTING CRASH", false},   // no target
      {"ROUTING 2:240/0 2:240/* trailing", false},
      {"SYSTEM 2:240/100 fidonet.org 2 1", true},
      {"SYSTEM 2:240/100 fidonet.org", true},
      {"SYSTEM 2:240/100", false},
      {"POINT 7 4D Anna Berg", true},
      {"POINT 7 2D Anna", true},
      {"POINT 7 3D Anna", false},
      {"POINT 7 4D", false},
      {"POINT x 4D Anna", false},
      {"ATTRIBUTE CRASH !HOLD", true},
      {"ATTRIBUTE", false},
      {"ATTRIBUTE CRASH BOGUS", false},
      {"ADDRESSATTR 2:240/* LOCAL", true},
      {"ADDRESSATTR 2:240/*", false},
      {"ADDRESSATTR LOCAL", false},
  };
  for (const auto& c : cases) {
    auto data = Line(c.line);
    // A refused line may come back as no data or as data without an item, and both count as not
    // read. That is why Done is guarded below.
    EXPECT_EQ(data != nullptr && data->First_Item() != nullptr, c.read) << c.line;
    if (data) data->Done();
  }
  EXPECT_FALSE(ErrorFlag);
}

TEST_F(ItemLines, Getters) {
  auto routing = Line("ROUTING CRASH !HOLD 2:#/0 2:240/*");
  ASSERT_TRUE(routing);
  DataItem* r = routing->First_Item();
  EXPECT_EQ(*r->Get_Address(), (NetAddress{2, H, 0, 0}));
  EXPECT_TRUE(r->Get_Attributes()->has(kAttrCRASH));
  EXPECT_TRUE(r->Get_Negated_Attributes()->has(kAttrHOLD));
  EXPECT_EQ(r->Get_Name(), nullptr);
  routing->Done();

  auto system = Line("SYSTEM 2:240/100 FidoNet.Org 2 1");
  ASSERT_TRUE(system);
  auto* s = dynamic_cast<SystemItem*>(system->First_Item());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->domain.view(), "FidoNet.Org");  // case kept
  EXPECT_TRUE(s->Serves_Zone(1));
  EXPECT_FALSE(s->Serves_Zone(3));
  EXPECT_EQ(system->Find_Zone_Item(2), s);
  system->Done();

  auto point = Line("POINT 7 2D Anna *");
  ASSERT_TRUE(point);
  DataItem* p = point->First_Item();
  // A POINT line gives just a point number, so zone, net and node hold the wildcard. The name is
  // the rest of the line, its space and `*` included.
  EXPECT_EQ(*p->Get_Address(), (NetAddress{S, S, S, 7}));
  EXPECT_EQ(p->Get_Name()->view(), "Anna *");
  EXPECT_TRUE(dynamic_cast<PointItem*>(p)->is_2d);
  point->Done();
}

// Each kind against keys; mode 1 stands for `~`.
TEST_F(ItemLines, Matches) {
  struct {
    const char* line;
    NetAddress address;
    const char* name;
    std::vector<uint16_t> attributes;
    uint8_t mode;
    bool expected;
  } cases[] = {
      {"ADDRESS 2:240/*", {2, 240, 5, 0}, "x", {}, 0, true},
      {"ADDRESS 2:240/*", {2, 240, 5, 3}, "x", {}, 0, false},
      {"ADDRESS 2:240/*", {2, 240, 5, 3}, "x", {}, 1, true},
      {"READDRESSLIST 2:240/5 1:1/1", {2, 240, 5, 0}, "x", {}, 0, true},
      {"ROUTING 2:240/0 1:*/* 2:240/*", {2, 240, 9, 0}, "x", {}, 0, true},
      {"ROUTING 2:240/0", {2, 240, 9, 0}, "x", {}, 0, false},
      {"SYSTEM 2:240/100 fidonet.org 2", {2, 240, 100, 0}, "x", {}, 0, true},
      {"SYSTEM 2:240/100 fidonet.org 2", {2, 240, 101, 0}, "x", {}, 0, false},
      {"POINT 7 4D Anna*", {2, 240, 5, 7}, "x", {}, 0, true},
      {"POINT 7 4D Anna*", {2, 240, 5, 3}, "Anna Berg", {}, 0, false},
      {"POINT 7 4D Anna*", {2, 240, 5, 3}, "Anna Berg", {}, 1, true},
      {"POINT 7 4D Anna*", {2, 240, 5, 3}, "Bert", {}, 1, false},
      {"ATTRIBUTE CRASH !HOLD", {}, "x", {kAttrCRASH, kAttrPRIVATE}, 0, true},
      {"ATTRIBUTE CRASH !HOLD", {}, "x", {kAttrCRASH, kAttrHOLD}, 0, false},
      {"ATTRIBUTE CRASH !HOLD", {}, "x", {kAttrPRIVATE}, 0, false},
      {"ADDRESSATTR 2:240/* LOCAL", {2, 240, 5, 0}, "x", {kAttrLOCAL}, 0, true},
      {"ADDRESSATTR 2:240/* LOCAL", {2, 240, 5, 0}, "x", {}, 0, false},
      {"ADDRESSATTR 2:240/* LOCAL", {2, 240, 5, 0}, "x", {}, 1, true},  // `~`: the address only
      {"ADDRESSATTR 2:240/* LOCAL", {2, 241, 5, 0}, "x", {kAttrLOCAL}, 0, false},
  };
  for (const auto& c : cases) {
    auto data = Line(c.line);
    ASSERT_TRUE(data) << c.line;
    // With no attributes listed the key still points to a set, an empty one. A key without a set
    // is another case: ADDRESSATTR fails here in mode 0 but passes at the end of EmptyKey.
    AttributeSet set;
    for (uint16_t a : c.attributes) set.add(a);
    HeapString name = New_Str(c.name);
    MessageKey key;
    // The key holds pointers to these values, so they must live until Find_Item returns.
    key.key_address = &c.address;
    key.key_name = &name;
    key.key_attributes = &set;
    EXPECT_EQ(data->Find_Item(c.mode, key) != nullptr, c.expected) << c.line << " mode " << int(c.mode);
    data->Done();
  }
}

// What each kind does with a key that lacks the value it compares.
TEST_F(ItemLines, EmptyKey) {
  struct {
    const char* line;
    bool expected;
  } cases[] = {
      {"ADDRESS 2:240/*", false}, {"ROUTING 2:240/0 2:*/*", false}, {"SYSTEM 2:240/100 fidonet.org", false},
      {"POINT 7 4D Anna", true},  {"ATTRIBUTE CRASH", false},       {"ADDRESSATTR 2:240/* LOCAL", false},
  };
  for (const auto& c : cases) {
    auto data = Line(c.line);
    ASSERT_TRUE(data);
    MessageKey key;
    Message_Key_Init_Empty(key);
    // Mode 1 makes POINT compare names, and a missing name does not rule it out. For the other
    // kinds a missing address or attribute set does.
    EXPECT_EQ(data->Find_Item(1, key) != nullptr, c.expected) << c.line;
    data->Done();
  }
  // ADDRESSATTR: a key with an address but no attributes passes.
  auto data = Line("ADDRESSATTR 2:240/* LOCAL");
  NetAddress a{2, 240, 5, 0};
  MessageKey key;
  key.key_address = &a;
  EXPECT_NE(data->Find_Item(0, key), nullptr);
  data->Done();
}

TEST_F(ItemLines, MessageKeySides) {
  Message m;
  m.to_address = NetAddress{2, 240, 5, 0};
  m.from_address = NetAddress{1, 105, 6, 0};
  m.intl_destination = NetAddress{2, 240, 5, 0};
  m.route_to = NetAddress{2, 240, 0, 0};
  m.to_name = New_Str("Anna");
  m.from_name = New_Str("Carl");
  m.subject = New_Str("");
  m.attributes.add(kAttrCRASH);
  m.attributes_as_read.add(kAttrHOLD);

  MessageKey to;
  Message_Key_Init_To(to, m);
  // Compared by pointer, because to_address and intl_destination hold equal values here. The key
  // refers to the message's own fields, so the message must outlive it.
  EXPECT_EQ(to.Get_Address(), &m.to_address);
  EXPECT_EQ(to.Get_Second_Address(), &m.intl_destination);
  EXPECT_EQ(to.Get_Name()->view(), "Anna");
  // An empty subject is an empty text, not none.
  ASSERT_NE(to.Get_Text(), nullptr);
  EXPECT_TRUE(to.Get_Text()->present());
  EXPECT_EQ(to.Get_Text()->view(), "");
  EXPECT_EQ(to.Get_Message(), &m);

  MessageKey from;
  Message_Key_Init_From(from, m);
  EXPECT_EQ(from.Get_Address(), &m.from_address);
  // No INTL origin (zone 0): the origin side has no second address.
  EXPECT_EQ(from.Get_Second_Address(), nullptr);
  EXPECT_EQ(from.Get_Name()->view(), "Carl");

  MessageKey route;
  Message_Key_Init_Route(route, m);
  // The route key gives route_to as both addresses and takes the attributes as read, so it sees
  // HOLD but not CRASH.
  EXPECT_EQ(route.Get_Address(), &m.route_to);
  EXPECT_EQ(route.Get_Second_Address(), &m.route_to);
  EXPECT_TRUE(route.Get_Attributes()->has(kAttrHOLD));
  EXPECT_FALSE(route.Get_Attributes()->has(kAttrCRASH));

  // A derived message shows the texts of its source.
  Message derived;
  Message_Derive(derived, m);
  MessageKey d;
  Message_Key_Init_To(d, derived);
  EXPECT_EQ(d.Get_Name()->view(), "Anna");

  MessageKey empty;
  Message_Key_Init_Empty(empty);
  EXPECT_EQ(empty.Get_Text(), nullptr);
  EXPECT_EQ(empty.Get_Address(), nullptr);
  // A key without values rules nothing out, so it accepts the filled key.
  EXPECT_TRUE(empty.Match(0, to));
}

}  // namespace
}  // namespace zelnor
