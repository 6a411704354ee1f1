#include "engine/setvariable_statement.h"

#include <gtest/gtest.h>

#include <string>

#include "base/globals.h"
#include "base/keyword_codes.h"
#include "base/keywords.h"
#include "config/factory_test_support.h"
#include "core/config_reader.h"
#include "core/data_definition.h"
#include "core/data_item.h"
#include "core/message.h"
#include "core/run_state.h"
#include "core/statement_factory.h"
#include "core/statement_factory_for_test.h"
#include "core/statement_module.h"
#include "engine/activenodelists_statement.h"
#include "templates/variable_statement.h"
#include "tests/support/log_capture.h"

namespace zelnor {
namespace {

// Items of the stand-in definitions: each definition has two.
class FakeItem : public DataItem {
 public:
  bool Match(uint8_t, DataItem&) override { return true; }
};

// `DATA <kind> <name>`: a named definition takes its kind as its code.
class FakeData : public DataDefinition {
 public:
  bool Fake_Init(uint16_t, Statement* scope) {
    Init(kStmtDATA, scope);
    PString word;
    // Keyword_Find replaces the code DATA with that of the kind, such as NODELIST or ADDRESS.
    // Lookups by kind depend on this: with the code left at DATA, definitions of different kinds
    // could not be told apart.
    if (!CurrentReader->GetWord(word, 255) || !Keyword_Find(word.view(), kKindStatement, code)) return false;
    if (CurrentReader->GetWord(word, 255)) Set_Name(word.view());
    // Two chained items let a test see that a whole definition is taken, not just its first item.
    first.next = &second;
    CurrentReader->NextStatement();
    return true;
  }
  DataItem* First_Item() override { return &first; }
  FakeItem first;
  FakeItem second;
};

const FactoryEntry kFakeRows[] = {
    {kStmtDATA, kKindDataLines, []() -> Statement* { return new FakeData; },
     [](Statement& self, uint16_t c, Statement* scope) {
       // The cast is valid because the same row creates the object as a FakeData.
       return static_cast<FakeData&>(self).Fake_Init(c, scope);
     }},
};

class RunTimeStateTest : public testing::Test {
 protected:
  void SetUp() override {
    Factory_Set_Test_Rows(kFakeRows);
    MainAddress = NetAddress{2, 240, 100, 0};
    DebugRun = true;
  }
  void TearDown() override {
    Dispose();
    Factory_Set_Test_Rows({});
    test::Reset_Configuration_State();
    MainAddress = NetAddress{};
    DebugRun = false;
    // A test may point these globals at a node on its own stack, so they must not carry over into
    // the next one.
    ActiveNodelists = nullptr;
    NodelistListHead = nullptr;
  }
  void Build(const std::string& text) {
    Dispose();
    test::Build_Tree(home, text, tree);
  }
  // Done runs before the delete, and clearing root makes a second call harmless, as when a test
  // disposes of its tree and TearDown does so again.
  void Dispose() {
    if (tree.root != nullptr && tree.ok) {
      tree.root->Done();
      delete tree.root;
      tree.root = nullptr;
    }
  }
  bool Run(Message& message) {
    CurrentStatement = tree.root;
    return tree.root->Execute(message);
  }

  test::ScratchHome home;
  test::BuiltTree tree;
};

TEST_F(RunTimeStateTest, SetVariableTakesTheExpandedTextForGood) {
  // SETVARIABLE E has no text, which sets E to empty instead of leaving it at "start"; the log
  // line therefore shows [] in both runs.
  Build(
      "VARIABLE V x\n"
      "VARIABLE E start\n"
      "SETVARIABLE E\n"
      "LOGSTRING [%E%]\n"
      "SETVARIABLE V %V%-%FROMNAME%\n"
      "LOGSTRING %V%\n");
  ASSERT_TRUE(tree.ok) << tree.screen;
  Message message;
  // The sender's name looks like a template variable, so expanding it a second time would show in
  // the log.
  message.from_name = New_Str("%SYSOP%");
  LogCapture log;
  EXPECT_TRUE(Run(message));
  // The value outlives the first run: V goes from x to x-%SYSOP%, and from there to
  // x-%SYSOP%-%SYSOP%.
  EXPECT_TRUE(Run(message));
  std::string text = log.Text();
  EXPECT_EQ(log.Count("   []"), 2);
  // The old value is seen, the new replaces it, and a sender's text in it
  // is never expanded.
  EXPECT_NE(text.find("   x-%SYSOP%\n"), std::string::npos) << text;
  EXPECT_NE(text.find("   x-%SYSOP%-%SYSOP%\n"), std::string::npos) << text;
}

TEST_F(RunTimeStateTest, SetVariableErrors) {
  Build("SETVARIABLE\n");
  EXPECT_FALSE(tree.ok);
  EXPECT_TRUE(tree.Shows("DataName Missing on Statement :  Data Reference")) << tree.screen;
  // The variable exists, but only after the line that names it; names are bound while reading, so
  // it is not found.
  Build("SETVARIABLE V x\nVARIABLE V y\n");
  EXPECT_FALSE(tree.ok);
  EXPECT_TRUE(tree.Shows("Data Not Defined : V")) << tree.screen;
  // A definition of another kind with the right name does not count as a variable.
  Build("DATA ADDRESS V\n#END# DATA\nSETVARIABLE V x\n");
  EXPECT_FALSE(tree.ok);
  EXPECT_TRUE(tree.Shows("Data Not Defined : V")) << tree.screen;
}

TEST_F(RunTimeStateTest, SetVariableFindsVariablesOfTheEnclosingLists) {
  // Lists still being read are looked through: a body finds its own
  // variable and the top one, the top finds its own after the body, and a
  // body's variable is not seen after it.
  Build(
      "VARIABLE V top\n"
      "VARIABLE W w\n"
      "BLOCK B\n"
      "VARIABLE I inner\n"
      "SETVARIABLE I x\n"
      "SETVARIABLE W y\n"
      "#END# BLOCK\n"
      "SETVARIABLE V z\n");
  ASSERT_TRUE(tree.ok) << tree.screen;
  auto top = tree.Top();
  ASSERT_EQ(top.size(), 4u);
  Statement* inner = top[2]->Body_Owner()->first_child;
  ASSERT_NE(inner, nullptr);
  auto* set_i = static_cast<SetVariableStatement*>(inner->next_sibling);
  auto* set_w = static_cast<SetVariableStatement*>(set_i->next_sibling);
  EXPECT_EQ(set_i->variable, inner);
  EXPECT_EQ(set_w->variable, top[1]);
  EXPECT_EQ(static_cast<SetVariableStatement*>(top[3])->variable, top[0]);

  // Z belongs to a body that is already closed, so the top list cannot reach it.
  Build("BLOCK C\nVARIABLE Z z\n#END# BLOCK\nSETVARIABLE Z q\n");
  EXPECT_FALSE(tree.ok);
  EXPECT_TRUE(tree.Shows("Data Not Defined : Z")) << tree.screen;
}

TEST_F(RunTimeStateTest, ActiveNodelists) {
  NodelistNode loaded{nullptr, nullptr};
  // This node plays the loaded nodelists, the list that becomes active when no names are given.
  NodelistListHead = &loaded;
  Build(
      "DATA NODELIST A\n#END# DATA\n"
      "DATA NODELIST B\n#END# DATA\n"
      "ACTIVENODELISTS B A\n"
      "ACTIVENODELISTS\n"
      "ACTIVENODELISTS A\n");
  ASSERT_TRUE(tree.ok) << tree.screen;
  auto top = tree.Top();
  auto* a = static_cast<FakeData*>(top[0]);
  auto* b = static_cast<FakeData*>(top[1]);
  auto* both = static_cast<ActiveNodelistsStatement*>(top[2]);
  auto* only_a = static_cast<ActiveNodelistsStatement*>(top[4]);
  // Set while reading: the statement read last.
  EXPECT_EQ(ActiveNodelists, only_a->nodelists);
  std::vector<DataItem*> items;
  for (NodelistNode* n = both->nodelists; n != nullptr; n = n->next) items.push_back(n->item);
  // The items follow the order of names on the line, B before A, and not the order of definition.
  EXPECT_EQ(items, (std::vector<DataItem*>{&b->first, &b->second, &a->first, &a->second}));
  Message message;
  both->Execute(message);
  EXPECT_EQ(ActiveNodelists, both->nodelists);
  top[3]->Execute(message);
  EXPECT_EQ(ActiveNodelists, &loaded);  // no names: every loaded nodelist
  // The statement's own list is made active again, so that Dispose has something to give back.
  both->Execute(message);
  // At the end the statement gives the loaded nodelists back.
  Dispose();
  EXPECT_EQ(ActiveNodelists, &loaded);
}

TEST_F(RunTimeStateTest, ActiveNodelistsFindsOnlyNodelistDefinitions) {
  // A definition of a similar kind, one of an unrelated kind and a missing one all end in the same
  // error.
  for (const char* config : {"DATA NODELIST4D N\n#END# DATA\nACTIVENODELISTS N\n",
                             "DATA ADDRESS N\n#END# DATA\nACTIVENODELISTS N\n", "ACTIVENODELISTS N\n"}) {
    Build(config);
    EXPECT_FALSE(tree.ok) << config;
    EXPECT_TRUE(tree.Shows("Data Not Defined : N")) << tree.screen;
  }
}

}  // namespace
}  // namespace zelnor
