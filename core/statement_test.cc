#include "core/statement.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/globals.h"
#include "base/keyword_codes.h"
#include "core/message.h"
#include "core/run_state.h"
#include "tests/support/log_capture.h"

namespace zelnor {
namespace {

std::vector<std::string> Trace;

// A statement that records what happens to it.
class Probe : public Statement {
 public:
  Probe(const char* label, uint16_t c = 500, const char* n = "") : label(label) {
    Init(c, nullptr);
    Set_Name(n);
  }
  ~Probe() override { Trace.push_back(std::string("delete ") + label); }
  bool Execute(Message& message) override {
    Trace.push_back(std::string("run ") + label);
    EXPECT_EQ(CurrentStatement, this);
    if (kill) message.killed = true;
    return result && Execute_Children(message);
  }
  void Done() override {
    Trace.push_back(std::string("done ") + label);
    Statement::Done();
  }
  bool result = true;
  bool kill = false;

 private:
  const char* label;
};

// Links the statements as the list parser does: each one's scope link is
// the statement before it, the first one's the owner.
void Link(Statement* owner, std::initializer_list<Statement*> list, bool else_part = false) {
  Statement* previous = owner;
  Statement** tail = else_part ? &static_cast<BranchStatement*>(owner)->else_list : &owner->first_child;
  for (Statement* s : list) {
    s->scope_link = previous;
    *tail = s;
    tail = &s->next_sibling;
    previous = s;
  }
}

class StatementTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Trace.clear();
    Run_State_Reset();
    ErrorFlag = false;
    DebugRun = false;
    AutoCreatePaths = false;
  }
  void TearDown() override {
    ErrorFlag = false;
    DebugRun = false;
    Run_State_Reset();
  }
  LogCapture log;
};

TEST_F(StatementTest, ChildListStopsAtAFailureAndAtAKilledMessage) {
  Message m;
  {
    Probe root("root", 7);
    auto* a = new Probe("a");
    auto* b = new Probe("b");
    auto* c = new Probe("c");
    Link(&root, {a, b, c});
    b->result = false;
    CurrentStatement = &root;
    EXPECT_FALSE(root.Statement::Execute(m));
    EXPECT_EQ(CurrentStatement, &root);
    EXPECT_EQ(Trace, (std::vector<std::string>{"run a", "run b"}));

    Trace.clear();
    b->result = true;
    b->kill = true;
    EXPECT_TRUE(root.Statement::Execute(m));
    EXPECT_EQ(Trace, (std::vector<std::string>{"run a", "run b"}));
    EXPECT_EQ(CurrentStatement, &root);

    Trace.clear();
    EXPECT_TRUE(root.Statement::Execute(m));  // already killed: nothing runs
    EXPECT_TRUE(Trace.empty());
  }
}

TEST_F(StatementTest, DoneDestroysChildrenInOrderAndTheDestructorDoesNotAct) {
  {
    auto* branch = new BranchStatement;
    branch->Branch_Init(kStmtSELECT, nullptr);
    auto* a = new Probe("a");
    auto* inner = new Probe("inner");
    Link(a, {inner});
    Link(branch, {a, new Probe("b")});
    Link(branch, {new Probe("e1"), new Probe("e2")}, true);
    branch->Done();
    delete branch;
    EXPECT_EQ(Trace, (std::vector<std::string>{"done a", "done inner", "delete inner", "delete a", "done b",
                                               "delete b", "done e1", "delete e1", "done e2", "delete e2"}));
  }
  Trace.clear();
  {
    // A tree that failed to build is freed without Done.
    auto* branch = new BranchStatement;
    branch->Branch_Init(kStmtSELECT, nullptr);
    Link(branch, {new Probe("a")});
    Link(branch, {new Probe("e")}, true);
    delete branch;
    EXPECT_EQ(Trace, (std::vector<std::string>{"delete e", "delete a"}));
  }
}

TEST_F(StatementTest, ElsePartRunsLikeABody) {
  Message m;
  BranchStatement branch;
  branch.Branch_Init(kStmtSELECT, nullptr);
  auto* body = new Probe("body");
  auto* e1 = new Probe("e1");
  auto* e2 = new Probe("e2");
  Link(&branch, {body});
  Link(&branch, {e1, e2}, true);
  e1->result = false;
  EXPECT_FALSE(branch.Execute_Else(m));
  EXPECT_EQ(Trace, (std::vector<std::string>{"run e1"}));
  EXPECT_EQ(CurrentStatement, &branch);
}

TEST_F(StatementTest, DuplicateNamesAlongTheScopeChain) {
  // DATA X, VARIABLE X, BLOCK { VARIABLE X, VARIABLE Y }, BLOCK { VARIABLE Y }
  Probe root("root", 7);
  auto* data = new Probe("data", 500, "X");
  auto* var = new Probe("var", kStmtVARIABLE, "X");
  auto* block1 = new Probe("block1", kStmtBLOCK);
  auto* block2 = new Probe("block2", kStmtBLOCK);
  auto* inner_x = new Probe("inner x", kStmtVARIABLE, "X");
  auto* inner_y1 = new Probe("y1", kStmtVARIABLE, "Y");
  auto* inner_y2 = new Probe("y2", kStmtVARIABLE, "Y");
  auto* unnamed = new Probe("unnamed", kStmtVARIABLE, "");
  Link(&root, {data, var, block1, block2});
  Link(block1, {inner_x, inner_y1, unnamed});
  Link(block2, {inner_y2});

  struct Case {
    Statement* statement;
    int reports;
  };
  const Case cases[] = {
      {data, 0},                     // first definition
      {var, 1},                      // another kind, same name
      {inner_x, 2},                  // inside a later body: both earlier X are visible
      {inner_y1, 0}, {inner_y2, 0},  // Y of a sibling block is not visible
      {unnamed, 0},                  // empty names are never duplicates
  };
  for (const Case& c : cases) {
    log.Clear();
    c.statement->Check();
    EXPECT_EQ(log.Count("Duplicate Name in config : X"), c.reports) << log.Text();
  }
  EXPECT_TRUE(ErrorFlag);
}

TEST_F(StatementTest, FindAlongTheScopeChain) {
  Probe root("root", 7);
  auto* var_x = new Probe("var x", kStmtVARIABLE, "X");
  auto* data_x = new Probe("data x", 500, "X");
  auto* user = new Probe("user");
  auto* later = new Probe("later", kStmtVARIABLE, "Z");
  auto* block = new Probe("block", kStmtBLOCK);
  auto* inner = new Probe("inner");
  Link(&root, {var_x, data_x, user, later, block});
  Link(block, {inner});

  static const uint16_t kVariableOnly[] = {kStmtVARIABLE, 0};
  static const uint16_t kNothing[] = {0};
  struct Case {
    Statement* from;
    std::string name;
    CodeList codes;
    Statement* expected;
  };
  const Case cases[] = {
      {user, "X", nullptr, data_x},       // the nearest one
      {user, "X", kVariableOnly, var_x},  // a DATA of that name does not hide it
      {user, "X", kNothing, nullptr},     // an empty code list finds nothing
      {user, "Z", nullptr, nullptr},      // not before its definition
      {inner, "Z", nullptr, later},       // from inside a later body
      {later, "Z", nullptr, later},       // the statement itself
      {user, "x", nullptr, nullptr},      // names compare exactly
      {user, "", nullptr, nullptr},       // the empty name is never found
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Statement* found = &root;
    EXPECT_EQ(c.from->Find(found, c.name, c.codes), c.expected != nullptr);
    EXPECT_EQ(found, c.expected);
  }
  EXPECT_EQ(root.Find_Zone_Item(2), nullptr);
}

}  // namespace
}  // namespace zelnor
