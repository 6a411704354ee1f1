/*
 * These tests check how this system's address is chosen by zone, how Via lines are read back, and
 * how pointnet addresses are converted. A fake SYSTEM definition stands behind the
 * Read_System_Item hook: its lookup returns an item in disguise and the hook turns it into a
 * SystemIdentity. The fixture installs the hook and fixed main values in globals, and takes them
 * out again after each test.
 */
#include "messages/via.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/address.h"
#include "base/globals.h"
#include "base/keyword_codes.h"
#include "messages/pointnet.h"
#include "messages/system_data.h"
#include "tests/support/memory_area.h"

namespace zelnor {
namespace {

const std::string K = "\x01";

// A SYSTEM item as the data module will hold it, and a definition that
// answers Find_Zone_Item with the first item serving the zone.
struct FakeSystemItem {
  NetAddress address;
  std::string domain;  // empty: none
  std::vector<uint16_t> zones;
};

class FakeSystemData : public Statement {
 public:
  std::vector<FakeSystemItem> items;
  // The pointer is no real DataItem. It may only be handed to Read_Fake_Item, which casts it back;
  // reading it as a DataItem would be undefined.
  DataItem* Find_Zone_Item(uint16_t zone) override {
    for (auto& item : items)
      for (uint16_t z : item.zones)
        if (z == zone) return reinterpret_cast<DataItem*>(&item);
    return nullptr;
  }
};

// The identity gets a pointer and a view into the fake item, so system.items must not change while
// a message still uses them.
bool Read_Fake_Item(DataItem* item, SystemIdentity& identity) {
  auto* fake = reinterpret_cast<FakeSystemItem*>(item);
  identity.address = &fake->address;
  identity.domain = fake->domain.empty() ? std::nullopt : std::optional<std::string_view>(fake->domain);
  return true;
}

class ViaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_main = MainAddress;
    saved_via = MainViaText;
    saved_domain = MainDomain;
    MainAddress = NetAddress{1, 105, 6, 0};
    MainViaText = K + "Via 1:105/6@fidonet";
    MainDomain = "fidonet";
    Read_System_Item = Read_Fake_Item;
    // Zones 2 and 3 are served by 2:240/100@othernet and zone 4 by 4:4/4 without a domain. Zone 1
    // has no item, which leads to the main address.
    system.items = {{{2, 240, 100, 0}, "othernet", {2, 3}}, {{4, 4, 4, 0}, "", {4}}};
    area.Set_System_Data(&system);
  }
  void TearDown() override {
    MainAddress = saved_main;
    MainViaText = saved_via;
    MainDomain = saved_domain;
    Read_System_Item = nullptr;
  }
  // Declared before area, which is given a pointer to it, so that it is destroyed after area.
  FakeSystemData system;
  MemoryArea area;
  NetAddress saved_main;
  PString saved_via, saved_domain;
};

TEST_F(ViaTest, SetViaLineChoosesByTheSendersZone) {
  Message m;
  m.from_address = NetAddress{2, 5, 5, 0};
  // Zone 1 has no item, so a choice by the receiver would give the main address and fail the
  // checks below.
  m.to_address = NetAddress{1, 1, 1, 0};
  Message_Set_Via_Line(m, &system);
  EXPECT_EQ(std::string(m.via_line.view()), K + "Via 2:240/100@othernet");
  ASSERT_NE(m.system_address, nullptr);
  EXPECT_EQ(*m.system_address, (NetAddress{2, 240, 100, 0}));
  EXPECT_EQ(m.system_domain, std::optional<std::string_view>("othernet"));

  m.from_address.zone = 4;  // an item without a domain
  Message_Set_Via_Line(m, &system);
  EXPECT_EQ(std::string(m.via_line.view()), K + "Via 4:4/4");
  EXPECT_FALSE(m.system_domain.has_value());
  // For the same zone the message has no domain, while Address_Domain falls back to the main one.
  EXPECT_EQ(Address_Domain(&area, 4), std::optional<std::string_view>("fidonet"));

  m.from_address.zone = 1;  // no item: the main address
  Message_Set_Via_Line(m, &system);
  EXPECT_EQ(std::string(m.via_line.view()), K + "Via 1:105/6@fidonet");
  // Compares pointers: the message must refer to the global itself.
  EXPECT_EQ(m.system_address, &MainAddress);
  EXPECT_EQ(m.system_domain, std::optional<std::string_view>("fidonet"));

  Message_Set_Via_Line(m, nullptr);
  EXPECT_EQ(m.system_address, &MainAddress);
  // m.system_domain still views this text, so it is set anew by the next call before it is looked
  // at.
  MainDomain.clear();
  Message_Set_Via_Line(m, nullptr);
  EXPECT_FALSE(m.system_domain.has_value());
  EXPECT_FALSE(Address_Domain(nullptr, 1).has_value());
  EXPECT_EQ(Address_Domain(&area, 3), std::optional<std::string_view>("othernet"));
}

TEST_F(ViaTest, CollectViaCountsFromTheLast) {
  Message parent;
  for (const char* l :
       {"body\r", "\x01Via 1:105/6 @20010101.000000 X\r", "\x01via 2:240/5@fidonet @2001 X\r"})
    Message_Append_Textline(parent, l);
  Message_Append_Textline(parent, "\x01VIA 2:240/100\r");
  struct Case {
    // The text holds three Via addresses, so 4 asks for one too many, and 8190 is above the limit;
    // both must give the zero address, printed as "0/0".
    uint16_t n;
    std::string address;
  } cases[] = {{0, "2:240/100"}, {1, "2:240/100"}, {2, "2:240/5"}, {3, "1:105/6"}, {4, "0/0"}, {8190, "0/0"}};
  for (const Case& c : cases) {
    // Starts with values no case expects, so a call that left the address untouched would be
    // noticed.
    NetAddress a{9, 9, 9, 9};
    Message_Collect_Via(parent, c.n, a);
    EXPECT_EQ(std::string(Address_To_Str(a).view()), c.address) << c.n;
  }
}

TEST_F(ViaTest, ViaLineAddressTable) {
  // In "2:240/5,x 1:1/1" the comma ends the search although a good address follows, while a
  // partial address, a wildcard or a zone that is too large is merely passed over.
  struct Case {
    std::string line;
    std::string address;  // of n = 1; "0/0" when the line gives none
  } cases[] = {
      {K + "Via 105/6 2:240/5 @x\r", "2:240/5"},  // partial first address passed over
      {K + "Via 105/6\r", "0/0"},
      {K + "Via zelnor 2:240/5\r", "2:240/5"},  // a word before it
      {K + "Via 2:240/5,x 1:1/1\r", "0/0"},     // full address not followed right: line done
      {K + "Via 2:*/5 1:1/1\r", "1:1/1"},       // wildcards are no address
      {K + "Via 99999:1/1 1:1/1\r", "1:1/1"},
      {"XVia 2:240/5\r", "2:240/5"},  // the first character is not examined
      {K + "Vi 2:240/5\r", "0/0"},
      {K + "Via", "0/0"},
      {K + "Via 2:240/5", "2:240/5"},
  };
  for (const Case& c : cases) {
    Message m;
    Message_Append_Textline(m, c.line);
    NetAddress a;
    Message_Collect_Via(m, 1, a);
    EXPECT_EQ(std::string(Address_To_Str(a).view()), c.address) << c.line;
  }
}

TEST_F(ViaTest, PointnetUsesTheSystemItemOfEitherSide) {
  // The addresses below spell this net out as 65535.
  ASSERT_EQ(PointNet, 65535);
  Message m;
  m.from_address = NetAddress{2, 5, 5, 0};
  m.to_address = NetAddress{0, 65535, 7, 0};
  Pointnet_To_4D(&area, m);
  // The sender's zone 2 selects 2:240/100, and the pointnet node 7 becomes the point of that
  // address.
  EXPECT_EQ(m.to_address, (NetAddress{2, 240, 100, 7}));
  EXPECT_TRUE(m.attributes.has(kAttrTO2D));

  Message back;
  back.from_address = NetAddress{0, 65535, 3, 0};
  back.to_address = NetAddress{4, 1, 1, 0};
  back.intl_origin = NetAddress{3, 65535, 3, 0};
  Pointnet_To_4D(&area, back);
  // The receiver's zone 4 would have led to 4:4/4, so this result shows that the INTL zone goes
  // first.
  EXPECT_EQ(back.from_address, (NetAddress{2, 240, 100, 3}));  // found by the INTL zone 3
  EXPECT_EQ(back.intl_origin, (NetAddress{2, 240, 100, 0}));
  EXPECT_TRUE(back.attributes.has(kAttrFROM2D));

  // The way back: point 3 becomes the node again and the point returns to 0.
  Address_To_Pointnet(back);
  EXPECT_EQ(back.from_address, (NetAddress{1, 65535, 3, 0}));
  EXPECT_EQ(back.intl_origin, (NetAddress{1, 65535, 3, 0}));
}

}  // namespace
}  // namespace zelnor
