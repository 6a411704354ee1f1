/*
 * Runs the four header-changing statements as parsed from configuration text and checks the
 * fields, the CHANGED attribute and the log lines they leave. Each test builds a configuration,
 * fills a message and executes the body lines by index through Nth. The steps of a test share one
 * message and one log, so their order matters: later expectations rest on what earlier statements
 * left behind.
 */
#include "actions/change_statements.h"

#include <gtest/gtest.h>

#include <string>

#include "actions/action_test_support.h"
#include "base/keyword_codes.h"
#include "core/message.h"

namespace zelnor {
namespace {

class ChangeActions : public test::ActionFixture {
 protected:
  Statement* Nth(int n) {
    // Counts the children of the last top-level statement from 0; n must stay below their number,
    // since the walk has no end check.
    Statement* s = tree.Top().back()->first_child;
    while (n-- > 0) s = s->next_sibling;
    return s;
  }
};

TEST_F(ChangeActions, Subject) {
  // SUBSTR from 99 reaches past the end of a short subject and yields an empty text, which must
  // still be stored as the subject.
  ASSERT_TRUE(Build("", "CHANGESUBJECT Re: %SUBJECT%\nCHANGESUBJECT %SUBSTR[%SUBJECT%,99,1]%\n"))
      << tree.screen;
  Message m;
  Fill(m);
  m.subject = New_Str("%FROMNAME%");  // a message value is never expanded again
  // Cleared first, so that finding CHANGED afterwards proves the statement set it.
  m.attributes.remove(kAttrCHANGED);
  Nth(0)->Execute(m);
  EXPECT_EQ(m.subject.view(), "Re: %FROMNAME%");
  EXPECT_TRUE(m.attributes.has(kAttrCHANGED));
  EXPECT_EQ(log.Count("   Subject Changed : Re: %FROMNAME%"), 1);
  Nth(1)->Execute(m);
  EXPECT_TRUE(m.subject.present());
  EXPECT_EQ(m.subject.view(), "");
}

TEST_F(ChangeActions, FromAndTo) {
  ASSERT_TRUE(Build("",
                    "CHANGETO ADDRESSNAME 2:240/99 %TONAME% Jr\n"
                    "CHANGEFROM ADDRESSNAME 2:240/5 Anna Berg\n"
                    "CHANGEFROM NAME Eve\n"
                    "CHANGETO READDRESSNAME 2:*/* 2:1/1 %FROMNAME%\n"
                    "CHANGEFROM nothing here\n"))
      << tree.screen;
  Message m;
  Fill(m);
  m.attributes.remove(kAttrCHANGED);
  Nth(0)->Execute(m);
  EXPECT_EQ(m.to_address, (NetAddress{2, 240, 99, 0}));
  EXPECT_EQ(m.route_to, (NetAddress{2, 240, 99, 0}));
  EXPECT_EQ(m.intl_destination, (NetAddress{2, 240, 99, 0}));
  EXPECT_EQ(m.to_name.view(), "Sysop Jr");
  EXPECT_TRUE(m.msgid_kludge.absent());  // CHANGETO makes no MSGID
  EXPECT_TRUE(m.attributes.has(kAttrCHANGED));
  EXPECT_EQ(log.Count("   Changed dest :Anna Berg (2:240/5) To Sysop Jr (2:240/99)"), 1) << log.Text();

  // The same address and name: a new MSGID, but no change.
  m.attributes.remove(kAttrCHANGED);
  // The origin is already Anna Berg at 2:240/5, so Apply returns before logging, but the MSGID was
  // made earlier, in its address branch.
  Nth(1)->Execute(m);
  EXPECT_TRUE(m.msgid_kludge.present());
  EXPECT_FALSE(m.attributes.has(kAttrCHANGED));
  EXPECT_EQ(log.Count("Changed origin"), 0);

  // A name without an address: the MSGID stays.
  m.msgid_kludge = New_Str("\x01MSGID: 2:240/5 00000001\r");
  // A fixed MSGID would show a replacement; an item without an address skips the branch that makes
  // one.
  Nth(2)->Execute(m);
  EXPECT_EQ(m.from_name.view(), "Eve");
  EXPECT_EQ(m.msgid_kludge.view(), "\x01MSGID: 2:240/5 00000001\r");
  EXPECT_TRUE(m.attributes.has(kAttrCHANGED));
  EXPECT_EQ(log.Count("   Changed origin : Eve (2:240/5)"), 1);

  // Wildcard parts keep the message's values.
  Nth(3)->Execute(m);
  EXPECT_EQ(m.to_address, (NetAddress{2, 240, 99, 0}));
  EXPECT_EQ(m.to_name.view(), "Eve");

  // No data kind: silently nothing.
  log.Clear();
  Nth(4)->Execute(m);
  // The missing error line shows that Data_Add_Line answered true: a false would have logged
  // Error_Text, which begins with CHANGEFROM.
  EXPECT_EQ(log.Text().find("CHANGEFROM"), std::string::npos);
}

// Kinds with side effects or secrets are not built from a message's text;
// the log masks passwords; a bad item line changes nothing.
TEST_F(ChangeActions, RunTimeDataLines) {
  ASSERT_TRUE(Build("",
                    "CHANGETO PASSWORDADDRESS secret 2:240/5\nCHANGEFROM NODELIST %SUBJECT%\n"
                    "CHANGETO ADDRESSNAME\nCHANGETO RENAME 2:240/5 A\nCHANGEFROM ADDRESSNAME %SUBJECT% X\n"))
      << tree.screen;
  Message m;
  Fill(m);
  m.subject = New_Str("NL 2:240/* %PATH%");
  m.attributes.remove(kAttrCHANGED);
  for (int i = 0; i < 5; ++i) Nth(i)->Execute(m);
  const std::string text = log.Text();
  EXPECT_EQ(log.Count("Data kind not allowed at run time : PASSWORDADDRESS"), 1) << text;
  EXPECT_EQ(log.Count("CHANGETO Error : PASSWORDADDRESS ****** 2:240/5 not recognized"), 1) << text;
  EXPECT_EQ(text.find("secret"), std::string::npos);
  EXPECT_EQ(log.Count("Data kind not allowed at run time : NODELIST"), 1);
  EXPECT_EQ(log.Count("CHANGEFROM Error : NODELIST NL 2:240/* %PATH% not recognized"), 1) << text;
  // Two lines cause this: the ADDRESSNAME with nothing after it and the one whose subject is no
  // address.
  EXPECT_EQ(log.Count("Unknown Data ADDRESSNAME"), 2) << text;
  EXPECT_EQ(log.Count("CHANGETO Error : RENAME 2:240/5 A not recognized"), 1) << text;
  // A subject that is no address fails the item line: no %PATH% read.
  EXPECT_EQ(log.Count("CHANGEFROM Error : ADDRESSNAME NL 2:240/* %PATH% X not recognized"), 1) << text;
  EXPECT_FALSE(m.attributes.has(kAttrCHANGED));
  EXPECT_EQ(m.to_address, (NetAddress{2, 240, 100, 0}));
  EXPECT_FALSE(ErrorFlag);
}

TEST_F(ChangeActions, Attributes) {
  ASSERT_TRUE(Build("",
                    "CHANGEATTR ATTRIBUTE HOLD !CHANGED\nCHANGEATTR ATTRIBUTE PRIVATE\n"
                    "CHANGEATTR ATTRIBUTE CRASH !PRIVATE\n"))
      << tree.screen;
  Message m;
  Fill(m);
  m.attributes.clear();
  m.attributes.add(kAttrPRIVATE);
  m.attributes.add(kAttrCHANGED);
  Nth(0)->Execute(m);
  EXPECT_TRUE(m.attributes.has(kAttrHOLD));
  EXPECT_FALSE(m.attributes.has(kAttrCHANGED));
  // Two blanks before PRIVATE: the log text ends in one and Attribute_Names puts another in front
  // of the name. CHANGED is gone because !CHANGED also stops Apply from adding it again.
  EXPECT_EQ(log.Count("   Changed Attributes :  PRIVATE HOLD"), 1) << log.Text();
  // Nothing new: nothing logged.
  Nth(1)->Execute(m);
  // Still the line of the first statement: PRIVATE was already set, so the set equals the one
  // saved before the add.
  EXPECT_EQ(log.Count("Changed Attributes"), 1);
  EXPECT_FALSE(m.attributes.has(kAttrCHANGED));
  Nth(2)->Execute(m);
  EXPECT_TRUE(m.attributes.has(kAttrCRASH));
  EXPECT_FALSE(m.attributes.has(kAttrPRIVATE));
  EXPECT_TRUE(m.attributes.has(kAttrCHANGED));
}

}  // namespace
}  // namespace zelnor
