// Reading the lines of the message actions through the real factory.
#include <gtest/gtest.h>

#include <string>

#include "actions/copy_area_statement.h"
#include "actions/kill_statement.h"
#include "actions/move_statement.h"
#include "actions/reload_statement.h"
#include "actions/split_statement.h"
#include "base/globals.h"
#include "config/config_test_driver.h"
#include "config/factory_test_support.h"
#include "messages/message_area.h"

namespace zelnor {
namespace {

// Every test builds a tree from configuration text in a scratch directory. The text always begins
// with the lines in areas, to which the test adds its own SCAN block.
class ActionLinesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The directories are made before any configuration names them as areas.
    std::filesystem::create_directories(home.Path("NETMAIL"));
    std::filesystem::create_directories(home.Path("OUT"));
    // Four lines, each giving one top-level statement, so OUT is at index 3 and a SCAN added after
    // them at index 4.
    areas = "LOGFILE " + home.Path("x.log") + "\nMAINADDRESS 2:240/100\nFIDOAREA " + home.Path("NETMAIL") +
            " NETMAIL\nFIDOAREA " + home.Path("OUT") + " OUT\n";
  }
  // Reading a configuration changes global state such as ErrorFlag, which would otherwise carry
  // over into the next test.
  void TearDown() override { test::Reset_Configuration_State(); }

  test::ScratchHome home;
  std::string areas;
};

TEST_F(ActionLinesTest, TheFiveStatementsAreBuilt) {
  test::BuiltTree t;
  test::Build_Tree(home,
                   areas +
                       "SCAN NETMAIL\n"
                       "COPYAREA OUT\nKILL\n#END# COPYAREA\n"
                       "SPLIT 16000\nRELOAD\n#ELSE# SPLIT\nKILL\n#END# SPLIT\n"
                       "MOVE OUT\n"
                       "#END# SCAN\n",
                   t);
  ASSERT_TRUE(t.ok) << t.screen;
  auto top = t.Top();
  ASSERT_EQ(top.size(), 5u);
  auto* out = dynamic_cast<MessageArea*>(top[3]);
  // The children of SCAN follow the order of the lines: COPYAREA, then SPLIT, then MOVE, linked
  // through next_sibling.
  Statement* s = top[4]->first_child;
  auto* copy = dynamic_cast<CopyAreaStatement*>(s);
  ASSERT_NE(copy, nullptr);
  // Compares pointers: the name must resolve to the very area object in the tree, not to an equal
  // one.
  EXPECT_EQ(copy->target, out);
  EXPECT_NE(dynamic_cast<KillStatement*>(copy->first_child), nullptr);
  auto* split = dynamic_cast<SplitStatement*>(s->next_sibling);
  ASSERT_NE(split, nullptr);
  EXPECT_EQ(split->split_size, 16000);
  EXPECT_NE(dynamic_cast<ReloadStatement*>(split->first_child), nullptr);
  // KILL after #ELSE# must land in else_list, while RELOAD before it stays in first_child.
  EXPECT_NE(dynamic_cast<KillStatement*>(split->else_list), nullptr);
  auto* move = dynamic_cast<MoveStatement*>(split->next_sibling);
  ASSERT_NE(move, nullptr);
  EXPECT_EQ(move->target, out);
}

// SPLIT fails in two ways: "many" is no number and counts as missing data, while 0 and -16000 are
// read as numbers and then fail the size check.
TEST_F(ActionLinesTest, LinesThatAreRefused) {
  struct Case {
    const char* body;
    const char* shown;
  } cases[] = {
      {"MOVE\n", "AreaName Missing on Statement : MOVE"},
      {"COPYAREA\n#END# COPYAREA\n", "AreaName Missing on Statement : COPYAREA"},
      {"MOVE NOWHERE\n", "Area Not Defined : NOWHERE"},
      {"COPYAREA NOWHERE\n#END# COPYAREA\n", "Area Not Defined : NOWHERE"},
      {"SPLIT\n#END# SPLIT\n", "DataName Missing on Statement : SPLIT"},
      {"SPLIT many\n#END# SPLIT\n", "DataName Missing on Statement : SPLIT"},
      {"SPLIT 0\n#END# SPLIT\n", "Invalid parameter : SPLIT <size>"},
      {"SPLIT -16000\n#END# SPLIT\n", "Invalid parameter : SPLIT <size>"},
      {"KILL NOW\n", "Unexptected Data : \"NOW\" at end of line"},
      {"RELOAD NOW\n", "Unexptected Data : \"NOW\" at end of line"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    test::BuiltTree t;
    // Blocks are closed with their #END# lines even in the refused cases, so an unclosed block
    // does not add an error of its own.
    test::Build_Tree(home, areas + "SCAN NETMAIL\n" + c.body + "#END# SCAN\n", t);
    EXPECT_FALSE(t.ok);
    EXPECT_TRUE(ErrorFlag);
    EXPECT_TRUE(t.Shows(c.shown)) << t.screen;
    // A line refused by its Init must not also be reported as a failed allocation.
    EXPECT_FALSE(t.Shows("Out of Memory")) << t.screen;
  }
}

}  // namespace
}  // namespace zelnor
