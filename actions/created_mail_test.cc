/*
 * Exercises the actions that choose a point, set subjects and attributes, readdress, copy,
 * forward, bounce and create mail, using statements parsed from configuration text. Build takes
 * the data definitions and the body lines as two texts; Nth picks a body statement by position,
 * and Data_Of and First_Item_Of reach the data it refers to. Some tests execute the statement,
 * others call the choosing or building function directly, and both compare message fields and log
 * lines where these apply. Where a log is not cleared between steps, a count is the total so far.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "actions/action_test_support.h"
#include "actions/group_mail.h"
#include "actions/point_subject_actions.h"
#include "actions/readdress_statements.h"
#include "actions/template_actions.h"
#include "base/globals.h"
#include "base/keyword_codes.h"
#include "core/data_definition.h"
#include "core/message.h"
#include "messages/message_area.h"
#include "platform/fault_seam.h"

namespace zelnor {
namespace {

class CreatedMail : public test::ActionFixture {
 protected:
  Statement* Nth(int n) {
    // Position 0 is the first body line; n must name an existing line, as the walk does not look
    // for the end.
    Statement* s = tree.Top().back()->first_child;
    while (n-- > 0) s = s->next_sibling;
    return s;
  }
  // The cast is unchecked, so line n must be a statement derived from ActionStatement.
  Statement* Data_Of(int n) { return static_cast<ActionStatement*>(Nth(n))->data_reference; }
  DataItem* First_Item_Of(int n) { return static_cast<DataDefinition*>(Data_Of(n))->First_Item(); }
  static std::string Name_Of(DataItem* item) {
    // A missing choice becomes the text (none), so that the table can expect it like a name.
    return item == nullptr ? "(none)" : std::string(item->Get_Name()->view());
  }
};

// The class an item falls into decides; within a class the last one wins.
TEST_F(CreatedMail, PointClasses) {
  struct Case {
    const char* items;
    const char* name;
    const char* chosen;
  };
  const std::vector<Case> cases = {
      {"7 2D Joe Doe\n7 4D *\n", "Joe Doe", "*"},  // both exact: the later
      {"7 4D *\n7 2D Joe Doe\n", "Joe Doe", "Joe Doe"},
      {"7 4D *\n7 2D Joe Doe\n", "Ann", "*"},
      {"7 2D Joe*\n", "Joe Doe", "Joe*"},            // the item's pattern
      {"7 4D Ann\n9 2D Joe*\n", "Joe Doe", "Joe*"},  // by name beats by point
      {"7 4D Ann\n7 4D Bob\n", "Zed", "Bob"},        // by point: the later
      {"9 2D Bob\n", "Zed", "(none)"},
      {"7 2D Joe\n", "*", "Joe"},  // a remote "*" is no pattern
  };
  // Row i gets its own data block and a POINTTO line referring to it, so the row number is also
  // the position of its body statement.
  std::string head, body;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    head += "DATA POINT P" + std::to_string(i) + "\n" + cases[i].items + "#END# DATA\n";
    body += "POINTTO P" + std::to_string(i) + "\n";
  }
  ASSERT_TRUE(Build(head, body)) << tree.screen;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    Message m;
    Fill(m);
    // The destination point is 7 in all rows, so an item with point 9 can be chosen by its name
    // alone; 9 2D Bob for Zed fits neither way and gives no item.
    m.to_address.point = 7;
    m.to_name = New_Str(cases[i].name);
    EXPECT_EQ(Name_Of(Choose_Point_Item(Data_Of(static_cast<int>(i)), m, false)), cases[i].chosen)
        << "case " << i;
  }
}

TEST_F(CreatedMail, PointToAndFrom) {
  ASSERT_TRUE(Build("DATA POINT P\n7 4D *\n7 2D Joe Doe\n#END# DATA\nDATA POINT Q\n3 4D *\n#END# DATA\n",
                    "POINTTO P\nPOINTFROM Q\n"))
      << tree.screen;
  Message m;
  Fill(m);
  m.to_address.point = 7;
  m.to_name = New_Str("Ann");
  // TO2D is set beforehand, so that its absence afterwards shows the 4D item clearing it. Ann fits
  // the `*` item, whose point 7 is already the destination's.
  m.attributes.add(kAttrTO2D);
  Nth(0)->Execute(m);
  EXPECT_FALSE(m.attributes.has(kAttrTO2D));
  EXPECT_TRUE(m.attributes.has(kAttrCHANGED));
  EXPECT_EQ(log.Count("   mapped to 4D Point 7"), 1) << log.Text();

  // A 2D item on a 4D destination with another point: both lines, the
  // route follows the destination.
  Message j;
  Fill(j);
  // Point 9 fits neither item, so the name decides: the later item, Joe Doe, is chosen and its 7
  // replaces the 9.
  j.to_address.point = 9;
  j.to_name = New_Str("Joe Doe");
  Nth(0)->Execute(j);
  EXPECT_TRUE(j.attributes.has(kAttrTO2D));
  EXPECT_EQ(j.to_address.point, 7);
  EXPECT_EQ(j.route_to, (NetAddress{2, 240, 100, 7}));
  EXPECT_EQ(log.Count("   mapped to 2D Point 7"), 1);
  EXPECT_EQ(log.Count("   Original To Point 9 changed to 7"), 1);

  // POINTFROM: a 2D origin becomes 4D; the point stays.
  Message f;
  Fill(f);
  f.from_address = NetAddress{2, 240, 100, 3};
  f.attributes.add(kAttrFROM2D);
  Nth(1)->Execute(f);
  EXPECT_FALSE(f.attributes.has(kAttrFROM2D));
  EXPECT_EQ(f.from_address.point, 3);
  EXPECT_EQ(log.Count("   From 2D Point 3 changed to 4D "), 1);
  // The origin already has the item's point 3, so there is no line about a changed point.
  EXPECT_EQ(log.Count("Original From Point"), 0);
}

TEST_F(CreatedMail, SetSubject) {
  ASSERT_TRUE(
      Build("DATA PASSWORDADDRESS PW\nPKTPW 2:240/100\n#END# DATA\n"
            "DATA SUBJECTADDRESS SA\n2:240/100 Hi %TONAME% %SUBJECT%\n#END# DATA\n",
            "SETSUBJECT PW\nSETSUBJECT SA\n"))
      << tree.screen;
  Message m;
  Fill(m);
  m.subject = New_Str("%FROMNAME%");
  // The second statement runs first, while the subject still holds the variable text; the first
  // would have replaced it with PKTPW.
  Nth(1)->Execute(m);
  EXPECT_EQ(m.subject.view(), "Hi Sysop %FROMNAME%");  // a message value stays as it is
  Nth(0)->Execute(m);
  EXPECT_EQ(m.subject.view(), "PKTPW");
  // A subject taken from PASSWORDADDRESS data is logged as stars, and the next check searches the
  // whole log for the clear word.
  EXPECT_EQ(log.Count("   Subject Changed : *****"), 1) << log.Text();
  EXPECT_EQ(log.Text().find("PKTPW"), std::string::npos);
  // Node 5 is not the 2:240/100 of the data, so no item is found; that is logged but does not
  // raise ErrorFlag.
  m.to_address.node = 5;
  Nth(0)->Execute(m);
  EXPECT_EQ(log.Count("   SETSUBJECT no match "), 1);
  EXPECT_FALSE(ErrorFlag);
}

TEST_F(CreatedMail, SetAttribute) {
  ASSERT_TRUE(
      Build("DATA ATTRIBUTE A1\nPRIVATE\n!PRIVATE\n#END# DATA\n"
            "DATA ATTRIBUTE A2\nHOLD !CHANGED\n#END# DATA\n"
            "DATA ADDRESSATTR A3\n2:240/* CRASH\n#END# DATA\n"
            "DATA ADDRESSATTR A4\n1:*/* CRASH\n#END# DATA\n",
            "SETATTRIBUTE A1\nSETATTRIBUTE A2\nSETATTRIBUTE A3\nSETATTRIBUTE A4\n"))
      << tree.screen;
  struct Case {
    int statement;
    bool changed;  // CHANGED added
    uint16_t added;
    const char* logged;
  };
  // In A1 the two lines cancel out, so nothing is logged or marked. A2 adds HOLD but negates
  // CHANGED, which gives a log line without the mark. A4 covers zone 1 and does not fit the
  // destination in zone 2.
  const std::vector<Case> cases = {
      {0, false, 0, nullptr},
      {1, false, kAttrHOLD, "   Changed Attributes :  HOLD"},
      {2, true, kAttrCRASH, "   Changed Attributes :  CRASH"},  // found by address alone
      {3, false, 0, nullptr},
  };
  for (const Case& c : cases) {
    Message m;
    Fill(m);
    m.attributes.clear();
    // Emptied for each row, because the same log text would otherwise be counted again from an
    // earlier one.
    log.Clear();
    Nth(c.statement)->Execute(m);
    EXPECT_EQ(m.attributes.has(kAttrCHANGED), c.changed) << c.statement;
    EXPECT_FALSE(m.attributes.has(kAttrPRIVATE));
    if (c.added != 0) {
      EXPECT_TRUE(m.attributes.has(c.added)) << c.statement;
    }
    if (c.logged == nullptr)
      EXPECT_EQ(log.Count("Changed Attributes"), 0) << c.statement;
    else
      EXPECT_EQ(log.Count(c.logged), 1) << c.statement << log.Text();
  }
}

// INTL follows only when it names the destination; `*` parts keep the
// message's values; the notice goes on top and a second run finds nothing.
TEST_F(CreatedMail, ReaddressMerges) {
  ASSERT_TRUE(
      Build("DATA READDRESSLIST RL\n2:240/100 2:240/200\n#END# DATA\n"
            "DATA READDRESSLIST RP\n2:240/100.1 *:*/*.9\n#END# DATA\n"
            "DATA RENAME RF\n2:240/5 Anna*\n2:240/6 New Name\n#END# DATA\n",
            "READDRESSTO RL\nREADDRESSTO RP\nREADDRESSFROM RF\n"))
      << tree.screen;
  struct Case {
    int statement;
    NetAddress to, intl;
    NetAddress want_to, want_intl;
  };
  // The third row's INTL destination 2:1/1 is another address than the destination and stays; the
  // last row's empty one is not filled in.
  const std::vector<Case> cases = {
      {0, {2, 240, 100, 0}, {2, 240, 100, 0}, {2, 240, 200, 0}, {2, 240, 200, 0}},
      {0, {2, 240, 100, 0}, {2, 240, 100, 3}, {2, 240, 200, 0}, {2, 240, 200, 0}},  // point 0 is any
      {0, {2, 240, 100, 0}, {2, 1, 1, 0}, {2, 240, 200, 0}, {2, 1, 1, 0}},
      {1, {2, 240, 100, 1}, {0, 0, 0, 0}, {2, 240, 100, 9}, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    Message m;
    Fill(m);
    m.to_address = c.to;
    m.intl_destination = c.intl;
    Message_Append_Textline(m, "body\r");
    // Removed so that the check after the first run sees a mark made by the readdressing itself.
    m.attributes.remove(kAttrCHANGED);
    Nth(c.statement)->Execute(m);
    EXPECT_EQ(m.to_address, c.want_to);
    EXPECT_EQ(m.intl_destination, c.want_intl);
    EXPECT_EQ(m.route_to, c.want_to);
    EXPECT_TRUE(m.attributes.has(kAttrCHANGED));
    EXPECT_NE(m.first_line->text.view(), "body\r");  // the notice on top
    // Nothing answers for the new destination.
    m.attributes.remove(kAttrCHANGED);
    Nth(c.statement)->Execute(m);
    EXPECT_FALSE(m.attributes.has(kAttrCHANGED));
  }
  // One line for each of the three rows that use RL; their second runs add none, and the RP row
  // starts from another address, 2:240/100.1.
  EXPECT_EQ(log.Count("   To Address : Sysop (2:240/100)   readdressed to : Sysop (2:240/200) "), 3)
      << log.Text();

  Message f;
  Fill(f);
  Nth(2)->Execute(f);
  EXPECT_EQ(f.from_address, (NetAddress{2, 240, 6, 0}));
  EXPECT_EQ(f.from_name.view(), "New Name");
  // Changing the origin leaves the route at the destination, 2:240/100.
  EXPECT_EQ(f.route_to, (NetAddress{2, 240, 100, 0}));
  // The new origin address brings a new MSGID, as with CHANGEFROM.
  EXPECT_TRUE(f.msgid_kludge.present());
  EXPECT_EQ(log.Count("   From Address : Anna Berg (2:240/5)  readdressed to : New Name (2:240/6) "), 1);
}

// The new messages, field by field.
TEST_F(CreatedMail, FieldTable) {
  ASSERT_TRUE(Build("DATA ADDRESSNAME N\n2:240/7 Ann Item\n*:*/*.5 Point Five\n#END# DATA\n",
                    "COPYGROUP N\n#END# COPYGROUP\n"))
      << tree.screen;
  DataItem* item = First_Item_Of(0);
  DataItem* point_item = item->next;
  Message current;
  Fill(current);
  // FILE and CHANGED are set to show what a new message takes over: the group message must not
  // have FILE, while the copy keeps FILE and loses CHANGED.
  current.attributes.add(kAttrFILE);
  current.attributes.add(kAttrCHANGED);
  Message_Append_Textline(current, "text\r");
  // The area is the second top-level statement here; the cast and the assertion end the test if
  // something else stands there.
  auto* area = dynamic_cast<MessageArea*>(tree.Top()[1]);
  ASSERT_NE(area, nullptr);

  // Checks the marks common to new messages: PRIVATE, LOCAL and INTL set, no file attach, and a
  // MSGID, PID and date present. It does not look at the made_here field, which is tested at the
  // end.
  const auto made_here = [](const Message& m) {
    return m.attributes.has(kAttrPRIVATE) && m.attributes.has(kAttrLOCAL) && m.attributes.has(kAttrINTL) &&
           !m.attributes.has(kAttrFILE) && m.msgid_kludge.present() && m.pid_kludge.present() &&
           m.date_text.present();
  };

  Message group;
  ASSERT_TRUE(Build_Group_Message(group, current, *item, area));
  EXPECT_EQ(group.to_address, (NetAddress{2, 240, 7, 0}));
  EXPECT_EQ(group.route_to, (NetAddress{2, 240, 7, 0}));
  // The group message comes from this system, not from the sender of the current message; the copy
  // below keeps that sender.
  EXPECT_EQ(group.from_address, MainAddress);
  EXPECT_EQ(group.from_name.view(), "Sysop");
  EXPECT_EQ(group.to_name.view(), "Ann Item");
  EXPECT_EQ(Message_Get_Subject(group)->view(), "Hello");
  EXPECT_EQ(group.text_parent, nullptr);
  EXPECT_TRUE(made_here(group));

  Message copy;
  ASSERT_TRUE(Build_Group_Copy(copy, current, *point_item));
  EXPECT_EQ(copy.to_address, (NetAddress{2, 240, 100, 5}));
  EXPECT_EQ(copy.from_address, current.from_address);
  EXPECT_EQ(copy.to_name.view(), "Point Five");
  // The copy refers to the current message for its text, so that one must outlive it; the group
  // message above has no such parent.
  EXPECT_EQ(copy.text_parent, &current);
  EXPECT_TRUE(copy.attributes.has(kAttrFILE));
  EXPECT_FALSE(copy.attributes.has(kAttrCHANGED));
  EXPECT_TRUE(copy.msgid_kludge.absent());

  Message reminder;
  ASSERT_TRUE(Build_Reminder(reminder, *item, area));
  EXPECT_EQ(reminder.to_address, (NetAddress{2, 240, 7, 0}));
  EXPECT_EQ(reminder.source_area, area);
  EXPECT_EQ(reminder.subject.view(), "Reminder created by Zelnor 2.0");
  EXPECT_EQ(reminder.from_name.view(), "Sysop");
  EXPECT_TRUE(made_here(reminder));

  // An empty subject makes the created mail fall back to the default text expected below.
  current.subject = New_Str("");
  Message mail;
  ASSERT_TRUE(Build_Created_Mail(mail, current, *item, area));
  EXPECT_EQ(mail.from_name.view(), "Zelnor 2.0");
  EXPECT_EQ(mail.to_name.view(), "Ann Item");
  EXPECT_EQ(mail.subject.view(), "Mail created by Zelnor 2.0");
  EXPECT_EQ(mail.source_area, area);
  EXPECT_TRUE(made_here(mail));

  // Made for no message that was read: made here. Made for a message that
  // was read: made here only when that one was.
  EXPECT_TRUE(group.made_here && reminder.made_here && mail.made_here);
  // With a source area the current message counts as one that was read, so from here on the new
  // messages take made_here from it.
  current.source_area = area;
  for (bool here : {false, true}) {
    current.made_here = here;
    Message g, m;
    ASSERT_TRUE(Build_Group_Message(g, current, *item, area));
    ASSERT_TRUE(Build_Created_Mail(m, current, *item, area));
    EXPECT_EQ(g.made_here, here);
    EXPECT_EQ(m.made_here, here);
  }
}

// Mail from elsewhere: no attach of the stranger becomes this system's.
TEST_F(CreatedMail, StrangersAttachIsDropped) {
  ASSERT_TRUE(Build("", "FORWARD\n")) << tree.screen;
  for (bool here : {false, true}) {
    Message m;
    Fill(m);
    // The subject stays the same in both runs; what changes is whether FILE and KFS remain to make
    // it a file attach.
    m.subject = New_Str("/etc/passwd");
    m.attributes.add(kAttrFILE);
    m.attributes.add(kAttrKFS);
    m.made_here = here;
    Nth(0)->Execute(m);
    // The expected value is `here` itself: a message from elsewhere loses the attribute, one made
    // on this system keeps it.
    EXPECT_EQ(m.attributes.has(kAttrFILE), here);
    EXPECT_EQ(m.attributes.has(kAttrKFS), here);
    EXPECT_TRUE(m.attributes.has(kAttrLOCAL));
    EXPECT_EQ(m.subject.view(), "/etc/passwd");
    EXPECT_EQ(m.from_name.view(), "Zelnor 2.0");
  }
}

TEST_F(CreatedMail, RefusedNamesAndAddresses) {
  // Positions: 0 is ADDHEADER, 1 the CREATEMAIL to the sender, 2 the CREATEMAIL with the
  // configured wildcard, 3 BOUNCE.
  ASSERT_TRUE(Build("",
                    "ADDHEADER X%FROMNAME%\nCREATEMAIL NETMAIL ADDRESS %FROM%\n#END# CREATEMAIL\n"
                    "CREATEMAIL NETMAIL ADDRESS 2:240/*\n#END# CREATEMAIL\nBOUNCE\n"))
      << tree.screen;
  Message m;
  Fill(m);
  // The ADDHEADER name is completed with this sender name when the statement runs, and the result
  // is refused.
  m.from_name = New_Str("-rf");
  m.attributes.remove(kAttrCHANGED);
  Nth(0)->Execute(m);
  EXPECT_EQ(log.Count("   Refused ADDHEADER : "), 1) << log.Text();
  EXPECT_FALSE(m.attributes.has(kAttrCHANGED));

  // A wildcard node in a received address is printed as 65535 and makes the address unusable for
  // both the new mail and the bounce.
  m.from_address.node = kAnyWord;
  // A refusal is logged but is no failure: the statement answers true.
  EXPECT_TRUE(Nth(1)->Execute(m));
  EXPECT_EQ(log.Count("   CREATEMAIL Error no dest. address: ADDRESS 2:240/65535"), 1) << log.Text();
  EXPECT_TRUE(Nth(3)->Execute(m));
  EXPECT_EQ(log.Count("   Refused BOUNCE : 2:240/65535"), 1);
  // A refused BOUNCE does not ask for another scan, unlike the carried-out one in the next test.
  EXPECT_FALSE(m.attributes.has(kAttrREPEATSCAN));

  // The operator's own `*` keeps the current message's node.
  m.from_address.node = 5;
  EXPECT_TRUE(Nth(2)->Execute(m));
  // A count of 1 also shows that the refused CREATEMAIL above logged no created message.
  EXPECT_EQ(log.Count(" - Created Message NETMAIL"), 1) << log.Text();
  EXPECT_EQ(log.Count("To Sysop (2:240/100)"), 1);
}

// BOUNCE ends a scan pass that another may follow: the lines after it were
// meant for the message as it came in. Elsewhere it ends nothing.
TEST_F(CreatedMail, BounceEndsARepeatablePass) {
  ASSERT_TRUE(Build("", "BOUNCE\n")) << tree.screen;
  const struct {
    Message::ScanPass before, after;
  } cases[] = {
      {Message::ScanPass::kRepeatable, Message::ScanPass::kEnded},
      {Message::ScanPass::kNone, Message::ScanPass::kNone},
  };
  for (const auto& c : cases) {
    Message m;
    Fill(m);
    m.scan_pass = c.before;
    EXPECT_TRUE(Nth(0)->Execute(m));
    // The repeat is asked for in both rows; the state of the pass decides only whether scan_pass
    // changes.
    EXPECT_TRUE(m.attributes.has(kAttrREPEATSCAN));
    EXPECT_EQ(m.scan_pass, c.after);
  }
}

// Names are completed while the line is read: ".TPL" without an extension,
// the template directory without a directory of their own.
TEST_F(CreatedMail, TemplateNames) {
  std::filesystem::create_directories(home.Path("TPL"));
  home.Write("TPL/ret.tpl", "x\r\n");
  // Five cases: no name, a bare name with a position, a name with its own extension, a name with a
  // directory, and a name after a data reference.
  ASSERT_TRUE(Build("TEMPLATEPATH " + home.Path("TPL") + "\nDATA READDRESSLIST RL\n1:1/1 1:1/2\n#END# DATA\n",
                    "FORWARD\nFORWARD RET 3\nBOUNCE OTHER.TXT\nADDHEADER /TMP/X\nREADDRESSTO RL RET\n"))
      << tree.screen;
  // The template names reach the program upper-cased, the template
  // directory as the configuration wrote it.
  const std::string dir = home.Path("TPL/");
  const auto name = [&](int n) {
    return std::string(static_cast<TemplateActionStatement*>(Nth(n))->template_name.view());
  };
  EXPECT_EQ(name(0), "");
  EXPECT_EQ(name(1), dir + "RET.TPL");
  EXPECT_EQ(static_cast<TemplateActionStatement*>(Nth(1))->position, 3);
  EXPECT_EQ(name(2), dir + "OTHER.TXT");
  // A word with a directory of its own gets the extension but not the template directory.
  EXPECT_EQ(name(3), "/TMP/X.TPL");
  EXPECT_EQ(std::string(static_cast<ReaddressStatement*>(Nth(4))->template_name.view()), dir + "RET.TPL");
  // RET.TPL is found as ret.tpl; the other two are missing.
  EXPECT_EQ(log.Count("Warning - No Template Definition found : "), 2) << log.Text();
  EXPECT_FALSE(ErrorFlag);
}

// The second list runs only after the new message was stored: a store that
// fails keeps the original, and the answer stays true.
TEST_F(CreatedMail, SecondListOnlyAfterTheStore) {
  ASSERT_TRUE(Build("",
                    "CREATEMAIL NETMAIL ADDRESSNAME %FROM% %FROMNAME%\n#ELSE# CREATEMAIL\nKILL\n"
                    "#END# CREATEMAIL\n"))
      << tree.screen;
  Message m;
  Fill(m);
  // Makes the first open fail with EACCES, so that the new message cannot be stored and the KILL
  // in the second list must not run.
  Fault_Arm(FaultPoint::kOpen, 1, EACCES);
  EXPECT_TRUE(Nth(0)->Execute(m));
  Fault_Disarm_All();
  EXPECT_FALSE(m.killed);
  // Reset by hand, so that an error left by the failed store does not carry over into the second
  // run.
  ErrorFlag = false;

  EXPECT_TRUE(Nth(0)->Execute(m));
  EXPECT_TRUE(m.killed);
  // Both runs log this line, the failed one too, so it is m.killed that tells a stored message
  // from one that was not.
  EXPECT_EQ(log.Count("   Zelnor 2.0 (2:240/100) To Anna Berg (2:240/5) - Created Message NETMAIL"), 2)
      << log.Text();
}

}  // namespace
}  // namespace zelnor
