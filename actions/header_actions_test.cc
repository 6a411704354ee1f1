/*
 * Runs header statements from configuration text against messages built in memory and checks
 * addresses, attributes and log lines. A test first calls Build with data blocks and statements,
 * then prepares a message with Fill, and executes either everything through Run or a single
 * statement reached through the tree. CHANGED is removed after Fill wherever its absence or
 * presence is checked, so that the result comes from the statement alone. SETROUTING, SETFLAVOUR
 * and UUCHECK are covered here as well.
 */
#include "actions/header_actions.h"

#include <gtest/gtest.h>

#include <string>

#include "actions/action_test_support.h"
#include "base/keyword_codes.h"
#include "core/message.h"
#include "messages/message_stamps.h"

namespace zelnor {
namespace {

class HeaderActions : public test::ActionFixture {};

TEST_F(HeaderActions, SetRouting) {
  ASSERT_TRUE(Build("DATA ROUTING R\n2:*/*.* 1:*/*.*\n2:240/0 2:240/100\n#END# DATA\n", "SETROUTING R\n"))
      << tree.screen;
  struct {
    NetAddress to;
    NetAddress route;
    const char* logged;  // nullptr: no change
  } cases[] = {
      // Parts given as any keep the destination's value.
      {{1, 105, 2, 3}, {2, 105, 2, 3}, "   Changed Routing to 2:105/2.3"},
      {{2, 240, 100, 0}, {2, 240, 0, 0}, "   Changed Routing to 2:240"},
      // No item: the route stays.
      {{3, 1, 1, 0}, {3, 1, 1, 0}, nullptr},
  };
  for (const auto& c : cases) {
    log.Clear();
    Message m;
    Fill(m);
    m.to_address = c.to;
    m.route_to = c.to;
    m.attributes.remove(kAttrCHANGED);
    EXPECT_TRUE(Run(m));
    EXPECT_EQ(m.route_to, c.route);
    EXPECT_EQ(m.attributes.has(kAttrCHANGED), c.logged != nullptr);
    if (c.logged) {
      EXPECT_EQ(log.Count(c.logged), 1) << log.Text();
    }
  }
  // Already routed there: nothing logged, no CHANGED.
  log.Clear();
  Message m;
  Fill(m);
  // The filled message goes to 2:240/100, for which the list gives 2:240/0, the route it already
  // has here.
  m.route_to = NetAddress{2, 240, 0, 0};
  Run(m);
  EXPECT_FALSE(m.attributes.has(kAttrCHANGED));
  EXPECT_EQ(log.Count("Changed Routing"), 0);
}

TEST_F(HeaderActions, SetRoutingNeedsData) {
  EXPECT_FALSE(Build("", "SETROUTING\n"));
  EXPECT_TRUE(tree.Shows("Data Not Defined : SETROUTING")) << tree.screen;
}

TEST_F(HeaderActions, SetFlavour) {
  ASSERT_TRUE(
      Build("DATA ATTRIBUTE A\nHOLD\n!CRASH !DIR\n#END# DATA\n"
            "DATA ROUTING R\nCRASH 2:*/*.* 2:*/*\n#END# DATA\n",
            "SETFLAVOUR A\nSETFLAVOUR\nSETFLAVOUR R\n"))
      << tree.screen;
  Message m;
  Fill(m);
  // CRASH is set beforehand so that the item !CRASH has something to take away, while HOLD has to
  // be added.
  m.attributes_as_read.add(kAttrCRASH);
  m.attributes_as_read.add(kAttrDIR);
  m.attributes.remove(kAttrCHANGED);
  // The statements hang below the last top-level statement as a chain of siblings in the order
  // written, so each can be executed alone.
  Statement* scan = tree.Top().back();
  // An ATTRIBUTE list applies every item.
  scan->first_child->Execute(m);
  EXPECT_TRUE(m.attributes_as_read.has(kAttrHOLD));
  EXPECT_FALSE(m.attributes_as_read.has(kAttrCRASH));
  EXPECT_EQ(log.Count("   Changed Flavour to  HOLD"), 1) << log.Text();
  EXPECT_FALSE(m.attributes.has(kAttrCHANGED));
  // Without data the flavour set is the attributes.
  m.attributes.add(kAttrPRIVATE);
  scan->first_child->next_sibling->Execute(m);
  EXPECT_EQ(m.attributes_as_read, m.attributes);
  // An address-keyed list: the first item matching the destination.
  log.Clear();
  scan->first_child->next_sibling->next_sibling->Execute(m);
  EXPECT_TRUE(m.attributes_as_read.has(kAttrCRASH));
  EXPECT_EQ(log.Count("   Changed Flavour to  CRASH"), 1) << log.Text();
  EXPECT_FALSE(m.attributes.has(kAttrCHANGED));
}

TEST_F(HeaderActions, AttributesIntlAndZonegate) {
  ASSERT_TRUE(Build("", "CLEARATTRIBUTE\nADDINTL\nZONEGATE\n")) << tree.screen;
  Statement* scan = tree.Top().back();
  Statement* clear = scan->first_child;
  Statement* intl = clear->next_sibling;
  Statement* gate = intl->next_sibling;

  Message m;
  Fill(m);
  // TRIGGERED lies outside the codes 1 to 32 that are cleared, so it has to survive where the
  // other three go.
  for (uint16_t a : {kAttrCRASH, kAttrHOLD, kAttrDIR, kAttrTRIGGERED}) m.attributes.add(a);
  m.attributes.remove(kAttrCHANGED);
  clear->Execute(m);
  for (uint16_t a : {kAttrPRIVATE, kAttrLOCAL, kAttrCHANGED, kAttrTRIGGERED})
    EXPECT_TRUE(m.attributes.has(a));
  for (uint16_t a : {kAttrCRASH, kAttrHOLD, kAttrDIR}) EXPECT_FALSE(m.attributes.has(a));
  EXPECT_EQ(log.Count("   Attributes cleared "), 1);

  // ADDINTL completes INTL addresses of zone 0 only.
  Message i;
  Fill(i);
  // A point that has to be missing from the INTL destination below.
  i.to_address.point = 7;
  i.attributes.remove(kAttrCHANGED);
  intl->Execute(i);
  EXPECT_TRUE(i.attributes.has(kAttrINTL));
  EXPECT_TRUE(i.attributes.has(kAttrCHANGED));
  EXPECT_EQ(i.intl_destination, (NetAddress{2, 240, 100, 0}));
  EXPECT_EQ(i.intl_origin, (NetAddress{2, 240, 5, 0}));
  // Both INTL addresses now have a zone, so the second run has nothing to complete and must not
  // set CHANGED again.
  i.attributes.remove(kAttrCHANGED);
  intl->Execute(i);
  EXPECT_FALSE(i.attributes.has(kAttrCHANGED));

  // ZONEGATE: the INTL destination's node, the destination's point.
  struct {
    NetAddress to;
    NetAddress intl_to;
    bool intl;
    NetAddress expected;
  } cases[] = {
      {{2, 240, 1, 5}, {1, 105, 2, 0}, true, {1, 105, 2, 5}},
      {{2, 240, 1, 5}, {1, 105, 2, 7}, true, {1, 105, 2, 5}},
      {{2, 240, 1, 5}, {1, 105, 2, 0}, false, {2, 240, 1, 5}},
      {{2, 240, 1, 5}, {0, 105, 2, 0}, true, {2, 240, 1, 5}},
      {{2, 240, 1, 5}, {2, 240, 1, 0}, true, {2, 240, 1, 5}},
  };
  // The first two rows gate and keep point 5, even against an INTL point of 7. The other three
  // must change nothing: no INTL attribute, an INTL destination of zone 0, and an INTL destination
  // that differs from the destination in its point alone.
  for (const auto& c : cases) {
    Message z;
    Fill(z);
    z.to_address = c.to;
    z.route_to = c.to;
    z.intl_destination = c.intl_to;
    // A zone other than 0 is needed here, or the statement would stop before the condition a row
    // is meant to test.
    z.intl_origin = NetAddress{2, 240, 5, 0};
    if (c.intl) z.attributes.add(kAttrINTL);
    z.attributes.remove(kAttrCHANGED);
    gate->Execute(z);
    EXPECT_EQ(z.to_address, c.expected);
    EXPECT_EQ(z.route_to, c.expected);
    EXPECT_EQ(z.attributes.has(kAttrCHANGED), !(c.expected == c.to));
  }
}

TEST_F(HeaderActions, OriginLineAddress) {
  struct {
    const char* line;
    bool found;
    NetAddress address;
  } cases[] = {
      {" * Origin: Kelp Bay (2:240/5)\r", true, {2, 240, 5, 0}},
      {" * Origin: Kelp (Bay) BBS (2:240/5.1)\r", true, {2, 240, 5, 1}},
      {" * Origin: Kelp Bay (2:240/5) (240/5)\r", false, {}},
      {" * Origin: Kelp Bay (2:240/5@fidonet)\r", true, {2, 240, 5, 0}},
      {" * Origin: Kelp Bay (2:240/*)\r", false, {}},
      {" * Origin: Kelp Bay (2:99999/5)\r", false, {}},
      {" * Origin: Kelp Bay\r", false, {}},
      {" * Origin:(", false, {}},
  };
  // The third row shows that there is no falling back: the last parentheses lack a zone, so the
  // full address before them does not count. A domain behind the node is accepted, while `*` and
  // 99999, too large for 16 bits, are not.
  for (const auto& c : cases) {
    NetAddress a;
    EXPECT_EQ(Origin_Line_Address(c.line, a), c.found) << c.line;
    if (c.found) {
      EXPECT_EQ(a, c.address) << c.line;
    }
  }
}

TEST_F(HeaderActions, SetEchoOriginAndTime) {
  ASSERT_TRUE(Build("", "SETECHOORIGIN\n")) << tree.screen;
  Message m;
  Fill(m);
  Message_Append_Textline(m, "Text\r");
  // "(x)" comes first to prove that the last parentheses are taken.
  Message_Append_Textline(m, " * Origin: Kelp (x) Bay (2:241/7)\r");
  m.attributes.remove(kAttrCHANGED);
  Run(m);
  EXPECT_EQ(m.from_address, (NetAddress{2, 241, 7, 0}));
  EXPECT_TRUE(m.attributes.has(kAttrCHANGED));
  EXPECT_EQ(log.Count("   Set EchoOrigin : 2:241/7"), 1) << log.Text();
  EXPECT_EQ(m.msgid_address, (NetAddress{2, 241, 7, 0}));  // a new MSGID

  // The MSGID's address comes first and the MSGID stays.
  Message k;
  Fill(k);
  k.msgid_address = NetAddress{2, 242, 9, 0};
  k.msgid_kludge = New_Str("\x01MSGID: 2:242/9 12345678\r");
  Run(k);
  EXPECT_EQ(k.from_address, (NetAddress{2, 242, 9, 0}));
  // The unchanged serial number shows that no new MSGID was made on this path, unlike for the
  // origin line.
  EXPECT_EQ(k.msgid_kludge.view(), "\x01MSGID: 2:242/9 12345678\r");

  // With neither a MSGID address nor an origin line, the message must come out unmarked.
  Message none;
  Fill(none);
  none.attributes.remove(kAttrCHANGED);
  Run(none);
  EXPECT_FALSE(none.attributes.has(kAttrCHANGED));
  EXPECT_EQ(log.Count("   EchoOrigin not found "), 1);
}

TEST_F(HeaderActions, UuCheck) {
  ASSERT_TRUE(Build("", "UUCHECK\nUUCHECK 10 3000\n")) << tree.screen;
  Statement* scan = tree.Top().back();
  Statement* plain = scan->first_child;
  Statement* strict = plain->next_sibling;
  const std::string encoded = "M" + std::string(59, '9') + "\r";  // 61 characters
  // Appends `lines` encoded lines, the one at index `blank_at` with a blank in the middle; -1
  // gives none. Both forms have 61 characters, so the blank is the only difference.
  auto Make = [&](Message& m, int lines, int blank_at) {
    Fill(m);
    for (int i = 0; i < lines; ++i)
      Message_Append_Textline(
          m, i == blank_at ? "M" + std::string(29, '9') + " " + std::string(29, '9') + "\r" : encoded);
  };
  // 40 lines: 4 fill the window, 36 count: 2196 > 2048.
  Message m;
  Make(m, 40, -1);
  m.attributes.remove(kAttrCHANGED);
  plain->Execute(m);
  EXPECT_TRUE(m.attributes.has(kAttrTRIGGERED));
  EXPECT_FALSE(m.attributes.has(kAttrCHANGED));
  EXPECT_EQ(log.Count("   Suspected UU/XXencoded Message detected"), 1);
  // A second UUCHECK with higher limits takes the flag back.
  strict->Execute(m);
  EXPECT_FALSE(m.attributes.has(kAttrTRIGGERED));
  // A line with a blank restarts the window: 4 more lines do not count.
  Message b;
  // Index 20 leaves 20 lines before the blank and 19 after it. Less 4 for each window, 16 and 15
  // count: 31 times 61 is 1891, below 2048.
  Make(b, 40, 20);
  plain->Execute(b);
  EXPECT_FALSE(b.attributes.has(kAttrTRIGGERED));
  // Plain text.
  Message p;
  Fill(p);
  // 80 lines of 43 characters make 3440, above 2048, so length alone must not trigger.
  for (int i = 0; i < 80; ++i) Message_Append_Textline(p, "Hello there, this is a line of plain text.\r");
  plain->Execute(p);
  EXPECT_FALSE(p.attributes.has(kAttrTRIGGERED));
}

TEST_F(HeaderActions, UuCheckLine) {
  // One or two numbers are optional arguments; a third number or a word that is no number makes
  // the load fail.
  EXPECT_TRUE(Build("", "UUCHECK 1 2\n")) << tree.screen;
  EXPECT_FALSE(Build("", "UUCHECK 1 2 3\n"));
  EXPECT_FALSE(Build("", "UUCHECK x\n"));
}

}  // namespace
}  // namespace zelnor
