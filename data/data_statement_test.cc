#include "data/data_statement.h"

#include <gtest/gtest.h>

#include <string>

#include "base/globals.h"
#include "base/keyword_codes.h"
#include "config/factory_test_support.h"
#include "core/message.h"
#include "core/message_key.h"
#include "data/data_test_support.h"
#include "tests/support/log_capture.h"

namespace zelnor {
namespace {

class DataDefinitions : public test::DataFixture {
 protected:
  void Build(const std::string& text) { test::Build_Tree(home, text, tree); }
  // The top-level statement of the name.
  DataDefinition* Named(const std::string& name) {
    for (Statement* s : tree.Top())
      if (s->name.view() == name) return dynamic_cast<DataDefinition*>(s);
    return nullptr;
  }
  bool Finds(DataDefinition* d, NetAddress to, uint8_t mode = 0) {
    MessageKey key;
    key.key_address = &to;
    return d->Find_Item(mode, key) != nullptr;
  }

  test::ScratchHome home;
  test::BuiltTree tree;
};

TEST_F(DataDefinitions, NamedAndUnnamed) {
  Build(
      "DATA ADDRESS MYNET\n2:240/*\n2:241/5\n#END# DATA\n"
      "DATA ADDRESS\n1:*/*\n#END# DATA\n"
      "DATA ATTRIBUTE NONE\n#END# DATA\n");
  ASSERT_TRUE(tree.ok) << tree.screen;
  auto top = tree.Top();
  ASSERT_EQ(top.size(), 3u);
  EXPECT_EQ(top[0]->code, kStmtADDRESS);
  EXPECT_EQ(top[1]->code, kStmtDATA);  // unnamed: nothing can refer to it
  DataDefinition* mynet = Named("MYNET");
  ASSERT_NE(mynet, nullptr);
  EXPECT_TRUE(Finds(mynet, {2, 241, 5, 0}));
  EXPECT_FALSE(Finds(mynet, {2, 241, 6, 0}));
  // Find_Next_Item goes on after the item found.
  NetAddress a{2, 240, 5, 0};
  MessageKey key;
  key.key_address = &a;
  DataItem* first = mynet->Find_Item(0, key);
  EXPECT_EQ(mynet->Find_Next_Item(0, first, key), nullptr);
  // No items: nothing is ever found.
  EXPECT_EQ(Named("NONE")->First_Item(), nullptr);
  EXPECT_FALSE(Finds(Named("NONE"), {2, 240, 5, 0}));
  // Find_Zone_Item only for SYSTEM data.
  EXPECT_EQ(mynet->Find_Zone_Item(2), nullptr);
}

TEST_F(DataDefinitions, ReadingErrors) {
  struct {
    const char* text;
    const char* shown;
    const char* not_shown;
  } cases[] = {
      // No kind: 352, and the reading stops at once.
      {"DATA\n2:240/*\n#END# DATA\n", "Unkown or irregular Data Definition", "Legal Data"},
      {"DATA BOGUS X\n2:240/*\n#END# DATA\n", "Unkown or irregular Data Definition", "Legal Data"},
      // A line that is no item ends the list: 375 names the definition.
      {"DATA ADDRESS MYNET\n2:240/*\nnonsense\n#END# DATA\n",
       "Legal Data or #End# Statement expected for : DATA MYNET", "Unkown"},
      // An item whose line fails its kind's own check.
      {"DATA FDSEMAPHOR OLD\n/T\n#END# DATA\n", "Path not Found : /T/", "Legal"},
      // REFERDATA: no name, a name not defined, a name defined later.
      {"REFERDATA\n", "DataName Missing on Statement :  Data Reference", "Legal"},
      {"REFERDATA NOWHERE ALIAS\n", "Data Not Defined : NOWHERE", "Legal"},
      {"REFERDATA LATER X\nDATA ADDRESS LATER\n1:1/1\n#END# DATA\n", "Data Not Defined : LATER", "Legal"},
  };
  for (const auto& c : cases) {
    Build(c.text);
    EXPECT_FALSE(tree.ok) << c.text;
    EXPECT_TRUE(tree.Shows(c.shown)) << c.text << "\n" << tree.screen;
    EXPECT_FALSE(tree.Shows(c.not_shown)) << c.text << "\n" << tree.screen;
  }
}

TEST_F(DataDefinitions, ReferdataAndGroups) {
  Build(
      "DATA ADDRESS A\n2:240/*\n#END# DATA\n"
      "DATA ADDRESS B\n2:*/5\n#END# DATA\n"
      "REFERDATA A ALSO_A\n"
      "ANDGROUP BOTH\nREFERDATA ALSO_A\nREFERDATA B\n#END# ANDGROUP\n"
      "ORGROUP EITHER\nREFERDATA B\nDATA ADDRESS\n2:240/*\n#END# DATA\n#END# ORGROUP\n"
      "ANDGROUP EMPTY\n#END# ANDGROUP\n"
      "REFERDATA BOTH BOTH2\n");
  ASSERT_TRUE(tree.ok) << tree.screen;
  DataDefinition* also = Named("ALSO_A");
  ASSERT_NE(also, nullptr);
  EXPECT_EQ(also->code, kStmtADDRESS);
  EXPECT_EQ(also->Get_Name().view(), "A");  // answers the referenced name
  EXPECT_TRUE(Finds(also, {2, 240, 9, 0}));

  DataDefinition* both = Named("BOTH");
  EXPECT_TRUE(Finds(both, {2, 240, 5, 0}));
  EXPECT_FALSE(Finds(both, {2, 240, 6, 0}));
  EXPECT_FALSE(Finds(both, {2, 241, 5, 0}));
  // AND answers the last member's item, OR the first one found.
  NetAddress a{2, 240, 5, 0};
  MessageKey key;
  key.key_address = &a;
  EXPECT_EQ(both->Find_Item(0, key), Named("B")->First_Item());
  DataDefinition* either = Named("EITHER");
  EXPECT_EQ(either->Find_Item(0, key), Named("B")->First_Item());
  EXPECT_TRUE(Finds(either, {2, 240, 6, 0}));
  EXPECT_FALSE(Finds(either, {2, 241, 6, 0}));
  EXPECT_FALSE(Finds(Named("EMPTY"), {2, 240, 5, 0}));
  EXPECT_EQ(Named("BOTH2")->code, kStmtANDGROUP);
}

TEST_F(DataDefinitions, UnboundParameterFindsNothing) {
  ReferDataStatement parameter;
  parameter.Init(kStmtREFERDATA, nullptr);
  parameter.Set_Name("PARAM");
  NetAddress a{2, 240, 5, 0};
  MessageKey key;
  key.key_address = &a;
  EXPECT_EQ(parameter.Find_Item(0, key), nullptr);
  EXPECT_EQ(parameter.First_Item(), nullptr);
  EXPECT_EQ(parameter.Find_Zone_Item(2), nullptr);
  EXPECT_EQ(parameter.Get_Name().view(), "PARAM");
  auto bound = Line("SYSTEM 2:240/100 fidonet.org 2");
  bound->code = kStmtSYSTEM;
  parameter.Set_Reference(bound.get());
  EXPECT_NE(parameter.Find_Zone_Item(2), nullptr);
  parameter.Set_Reference(nullptr);
  bound->Done();
}

TEST_F(DataDefinitions, SystemZones) {
  Build("DATA SYSTEM ME\n2:240/100 fidonet.org 2 1\n3:3/3 othernet\n4:4/4 fourth 4\n#END# DATA\n");
  ASSERT_TRUE(tree.ok) << tree.screen;
  DataDefinition* me = Named("ME");
  EXPECT_EQ(me->Find_Zone_Item(1), me->First_Item());
  EXPECT_EQ(me->Find_Zone_Item(3), nullptr);  // an item without zones serves none
  EXPECT_EQ(me->Find_Zone_Item(4), me->First_Item()->next->next);
}

// Data lines built while the program runs.
TEST_F(DataDefinitions, RunTimeLines) {
  LogCapture log;
  // No kind word: an empty definition that finds nothing.
  auto empty = Line("nothing here", true);
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->First_Item(), nullptr);
  empty->Done();
  // A line that cannot be read.
  EXPECT_EQ(Line("ADDRESS 2:240", true), nullptr);
  EXPECT_NE(log.Text().find("Unknown Data ADDRESS 2:240"), std::string::npos);
  // Kinds not allowed from a message's text are refused before anything is
  // built, without setting ErrorFlag.
  EXPECT_EQ(Line("NODELIST NODELIST /tmp", true), nullptr);
  EXPECT_EQ(Line("PASSWORDADDRESS secret 2:240/5", true), nullptr);
  EXPECT_EQ(log.Count("Data kind not allowed at run time : NODELIST"), 1);
  EXPECT_EQ(log.Count("Data kind not allowed at run time : PASSWORDADDRESS"), 1);
  EXPECT_EQ(log.Text().find("secret"), std::string::npos);
  EXPECT_FALSE(ErrorFlag);
  // The allowed kinds are built and never become inline data of the run.
  auto ok = Line("ATTRIBUTE CRASH", true);
  ASSERT_TRUE(ok);
  EXPECT_NE(ok->First_Item(), nullptr);
  EXPECT_EQ(DataList, nullptr);
  ok->Done();
}

TEST_F(DataDefinitions, RunTimeLinesGetNoEnvironment) {
  setenv("ZTA", "CRASH", 1);
  auto from_operator = Line("ATTRIBUTE %ZTA%", false);
  EXPECT_TRUE(from_operator);
  if (from_operator) from_operator->Done();
  LogCapture log;
  EXPECT_EQ(Line("ATTRIBUTE %ZTA%", true), nullptr);
  EXPECT_NE(log.Text().find("Unknown Data ATTRIBUTE %ZTA%"), std::string::npos);
  unsetenv("ZTA");
}

TEST_F(DataDefinitions, PasswordsAreMaskedForTheLog) {
  EXPECT_EQ(Data_Line_For_Log("PASSWORDNAME secret Joe Bloggs").view(), "PASSWORDNAME ****** Joe Bloggs");
  EXPECT_EQ(Data_Line_For_Log("passwordaddress  pw 2:240/5").view(), "passwordaddress  ** 2:240/5");
  EXPECT_EQ(Data_Line_For_Log("ADDRESS 2:240/5").view(), "ADDRESS 2:240/5");
  EXPECT_EQ(Data_Line_For_Log("PASSWORDNAME").view(), "PASSWORDNAME");
}

}  // namespace
}  // namespace zelnor
