#include "core/statement_factory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "base/keywords.h"
#include "base/log.h"
#include "config/factory_test_support.h"
#include "core/config_reader.h"
#include "core/run_state.h"

namespace zelnor {
namespace {

using test::BuiltTree;

std::set<uint16_t> Members(CodeList list) {
  std::set<uint16_t> s;
  for (CodeList p = list; *p != 0; ++p) s.insert(*p);
  return s;
}

std::size_t Length(CodeList list) {
  std::size_t n = 0;
  while (list[n] != 0) ++n;
  return n;
}

TEST(FactoryTableTest, CodeListsHoldWhatTheirPlaceAllows) {
  std::set<uint16_t> table;
  for (const FactoryEntry& row : Factory_Table()) {
    EXPECT_TRUE(table.insert(row.code).second) << "code twice: " << row.code;
    if (row.code != kStmtRoot) EXPECT_NE(Keyword_Name(row.code, kKindStatement), " Unknown ") << row.code;
  }
  EXPECT_EQ(table.size(), 97u);  // 96 keywords and the root

  std::set<uint16_t> top = Members(Top_Level_Codes());
  std::set<uint16_t> body = Members(Body_Codes());
  EXPECT_EQ(Length(Top_Level_Codes()), 60u);
  EXPECT_EQ(top.size(), 60u);
  EXPECT_EQ(Length(Body_Codes()), 89u);
  EXPECT_EQ(body.size(), 89u);
  EXPECT_EQ(Members(Group_Body_Codes()),
            (std::set<uint16_t>{kStmtDATA, kStmtREFERDATA, kStmtANDGROUP, kStmtORGROUP}));

  std::set<uint16_t> top_only, body_only;
  std::set_difference(top.begin(), top.end(), body.begin(), body.end(),
                      std::inserter(top_only, top_only.end()));
  std::set_difference(body.begin(), body.end(), top.begin(), top.end(),
                      std::inserter(body_only, body_only.end()));
  EXPECT_EQ(top_only, (std::set<uint16_t>{kStmtLOGFILE, kStmtMAINADDRESS, kStmtSHARING, kStmtBINKLEY,
                                          kStmtTEMPLATEPATH, kStmtTIMESTAMPPATH, kStmtINCLUDEPATH}));
  EXPECT_EQ(body_only.size(), 36u);
  for (uint16_t code : {kStmtKILL, kStmtMOVE, kStmtFILEMOVE, kStmtSPLIT, kStmtMOVETICK, kStmtCOPYATTACH})
    EXPECT_TRUE(body_only.count(code)) << code;
  // Allowed at the top level although they act on messages.
  for (uint16_t code : {kStmtADDINTL, kStmtLOGSTRING, kStmtEXEC, kStmtTIMEZONE, kStmtCREATEMAIL})
    EXPECT_TRUE(top.count(code) && body.count(code)) << code;
  // The root has no keyword, AREA is a BLOCK parameter only.
  for (uint16_t code : {kStmtRoot, kStmtAREA}) EXPECT_FALSE(top.count(code) || body.count(code)) << code;
  EXPECT_EQ(Body_Codes_For(kStmtORGROUP), Group_Body_Codes());
  EXPECT_EQ(Body_Codes_For(kStmtSELECT), Body_Codes());
}

TEST(FactoryTableTest, KindsOfTheStatementsWithBodies) {
  std::set<uint16_t> by_kind[4];
  for (const FactoryEntry& row : Factory_Table()) by_kind[row.kind].insert(row.code);
  EXPECT_EQ(by_kind[kKindBody],
            (std::set<uint16_t>{kStmtSCAN, kStmtCOPYAREA, kStmtCOPYGROUP, kStmtCREATEGROUP, kStmtREMINDER,
                                kStmtCREATERETURN, kStmtCREATEFORWARD, kStmtCHECKPATH, kStmtFATTACH,
                                kStmtANDGROUP, kStmtORGROUP}));
  EXPECT_EQ(by_kind[kKindBranch],
            (std::set<uint16_t>{kStmtSELECT, kStmtSELECTTO, kStmtSELECTFROM, kStmtSELECTROUTE, kStmtWHILE,
                                kStmtWHILETO, kStmtWHILEFROM, kStmtWHILEROUTE, kStmtCREATEMAIL, kStmtSPLIT}));
  EXPECT_EQ(by_kind[kKindDataLines], (std::set<uint16_t>{kStmtDATA, kStmtFILEMOVE}));
}

// --- Test-only statement classes, one of each kind, put in place of real
// rows: no real statement with a body exists yet. ---

// Kind 0 and 1: an optional name, then the end of the line.
class TestPlain : public Statement {
 public:
  bool Test_Init(uint16_t c, Statement* scope) {
    if (!Init(c, scope)) return false;
    PString word;
    if (CurrentReader->GetWord(word, 255)) Set_Name(word.view());
    CurrentReader->NextStatement();
    return true;
  }
};

// Kind 2.
class TestBranch : public BranchStatement {
 public:
  bool Test_Init(uint16_t c, Statement* scope) {
    if (!Branch_Init(c, scope)) return false;
    PString word;
    if (CurrentReader->GetWord(word, 255)) Set_Name(word.view());
    CurrentReader->NextStatement();
    return true;
  }
};

// Kind 3: reads its own data lines, one word each, up to the block line.
class TestData : public Statement {
 public:
  bool Test_Init(uint16_t c, Statement* scope) {
    if (!Init(c, scope)) return false;
    PString word;
    if (CurrentReader->GetWord(word, 255)) Set_Name(word.view());
    CurrentReader->NextStatement();
    while (CurrentReader->GetWord(word, 255)) {
      items.push_back(word.str());
      CurrentReader->NextStatement();
    }
    return true;
  }
  std::vector<std::string> items;
};

// Reports its own error and still answers true.
class TestReports : public Statement {
 public:
  bool Test_Init(uint16_t c, Statement* scope) {
    Init(c, scope);
    Report_Error(353, "X");
    CurrentReader->NextStatement();
    return true;
  }
};

template <class T>
Statement* Make() {
  return new T;
}
template <class T>
bool Construct(Statement& s, uint16_t c, Statement* scope) {
  return static_cast<T&>(s).Test_Init(c, scope);
}
template <class T>
constexpr FactoryEntry Row(uint16_t code, StatementKind kind) {
  return {code, kind, &Make<T>, &Construct<T>};
}

const FactoryEntry kTestRows[] = {
    Row<TestPlain>(kStmtKILL, kKindPlain),     Row<TestPlain>(kStmtLOGSTRING, kKindPlain),
    Row<TestPlain>(kStmtSCAN, kKindBody),      Row<TestPlain>(kStmtANDGROUP, kKindBody),
    Row<TestBranch>(kStmtSELECT, kKindBranch), Row<TestData>(kStmtDATA, kKindDataLines),
    Row<TestReports>(kStmtTOUCH, kKindPlain),
};

class FactoryTest : public testing::Test {
 protected:
  void SetUp() override {
    Factory_Set_Test_Rows(kTestRows);
    Run_State_Reset();
    ErrorFlag = false;
  }
  void TearDown() override {
    Factory_Set_Test_Rows({});
    test::Reset_Configuration_State();
    ErrorFlag = false;
  }
  void Build(const std::string& text) { test::Build_Tree(home, text, tree); }

  test::ScratchHome home;
  BuiltTree tree;
};

TEST_F(FactoryTest, BodyAndElsePartGoToTheirListsWithTheirScopes) {
  for (const char* opener : {"#ELSE#", "#ORIG#"}) {
    BuiltTree t;
    test::Build_Tree(home,
                     std::string("SELECT A\nKILL B1\nKILL B2\n") + opener +
                         " SELECT\nKILL E1\n#END# SELECT\nLOGSTRING after\n",
                     t);
    ASSERT_TRUE(t.ok) << t.screen;
    EXPECT_TRUE(ConfigReadToEnd);
    std::vector<Statement*> top = t.Top();
    ASSERT_EQ(top.size(), 2u);
    auto* select = dynamic_cast<BranchStatement*>(top[0]);
    ASSERT_NE(select, nullptr);
    EXPECT_EQ(select->Get_Name().view(), "A");
    Statement* b1 = select->first_child;
    ASSERT_NE(b1, nullptr);
    ASSERT_NE(b1->next_sibling, nullptr);
    EXPECT_EQ(b1->next_sibling->Get_Name().view(), "B2");
    EXPECT_EQ(b1->scope_link, select);
    EXPECT_EQ(b1->next_sibling->scope_link, b1);
    ASSERT_NE(select->else_list, nullptr);
    EXPECT_EQ(select->else_list->Get_Name().view(), "E1");
    // The body's names are not visible in the else part.
    EXPECT_EQ(select->else_list->scope_link, select);
    EXPECT_EQ(top[1]->scope_link, select);
    EXPECT_EQ(select->scope_link, t.root);
  }
}

TEST_F(FactoryTest, ClosingLineErrors) {
  struct Case {
    const char* text;
    const char* shown;
  } cases[] = {
      {"SELECT A\n#ELSE# SELECT\n#ELSE# SELECT\n#END# SELECT\n", "#End# Statement expected for : SELECT A"},
      {"SCAN N\n#ELSE# SCAN\n#END# SCAN\n", "#End# Statement expected for : SCAN N"},
      {"DATA D\nx\n#ELSE# DATA\n", "#End# Statement expected for : DATA D"},
      {"SCAN N\nKILL\n", "Legal Token or #End# Statement expected for : SCAN N"},
      {"SELECT A\nKILL\n", "Legal Token or #End# Statement expected for : SELECT A"},
      {"SELECT A\n#ELSE# SELECT\nKILL\n", "Legal Token or #End# Statement expected for : SELECT A"},
      {"SELECT A\nKILL\n#END# SCAN\n", "Legal Token or #End# Statement expected for : SELECT A"},
      {"SCAN N\nLOGFILE x.log\n#END# SCAN\n", "Legal Token or #End# Statement expected for : SCAN N"},
      {"ANDGROUP G\nSCAN N\n#END# SCAN\n#END# ANDGROUP\n",
       "Legal Token or #End# Statement expected for : ANDGROUP G"},
      {"DATA D\nx\ny\n", "Legal Data or #End# Statement expected for : DATA D"},
      // An unnamed statement: the keyword and a blank.
      {"SCAN\n", "Legal Token or #End# Statement expected for : SCAN \n"},
  };
  for (const Case& c : cases) {
    BuiltTree t;
    test::Build_Tree(home, c.text, t);
    EXPECT_FALSE(t.ok) << c.text;
    EXPECT_TRUE(t.Shows(c.shown)) << c.text << "\n" << t.screen;
    // One report per failure; the failed statement is not linked.
    EXPECT_EQ(t.screen.find("expected for"), t.screen.rfind("expected for")) << t.screen;
    EXPECT_TRUE(t.Top().empty()) << c.text;
    ErrorFlag = false;
  }
}

TEST_F(FactoryTest, NestedBodiesAndDataLinesCloseInOrder) {
  Build("SCAN OUTER\nSELECT S\nDATA D\none\ntwo\n#END# DATA\nKILL K\n#END# SELECT\n#END# SCAN\n");
  ASSERT_TRUE(tree.ok) << tree.screen;
  Statement* select = tree.Top().at(0)->first_child;
  auto* data = dynamic_cast<TestData*>(select->first_child);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->items, (std::vector<std::string>{"ONE", "TWO"}));
  EXPECT_EQ(data->next_sibling->Get_Name().view(), "K");
}

TEST_F(FactoryTest, AStatementNotAllowedAtTheTopEndsTheReadingQuietly) {
  Build("LOGSTRING one\nKILL\nLOGSTRING two\n");
  EXPECT_TRUE(tree.ok) << tree.screen;
  EXPECT_FALSE(ErrorFlag);
  EXPECT_FALSE(ConfigReadToEnd);
  EXPECT_EQ(tree.Top().size(), 1u);
  EXPECT_FALSE(tree.Shows("expected"));
}

TEST_F(FactoryTest, RefusedStatementsStopTheReading) {
  struct Case {
    const char* text;
    const char* shown;
  } cases[] = {
      // A class that is not built: refused before its line is read.
      {"LOGSTRING a\nTEXTAREA X\nLOGSTRING b\n", "Internal Error Undefined Method called : TEXTAREA in INIT"},
      {"SCAN N\nMOVETICK X\n#END# SCAN\n", "Internal Error Undefined Method called : MOVETICK in INIT"},
      {"VARIABLE\n", "Out of Memory VARIABLE"},
      {"LOGSTRING a\nTOUCH\nLOGSTRING b\n", "Unexptected Data : X"},
  };
  for (const Case& c : cases) {
    BuiltTree t;
    test::Build_Tree(home, c.text, t);
    EXPECT_FALSE(t.ok) << c.text;
    EXPECT_TRUE(t.Shows(c.shown)) << c.text << "\n" << t.screen;
    EXPECT_FALSE(t.Shows("Out of Memory") && std::string(c.shown).find("Out of") == std::string::npos)
        << t.screen;
    EXPECT_FALSE(t.Shows("expected for")) << t.screen;
    EXPECT_FALSE(ConfigReadToEnd);
    // The statements before it stay in the tree; the failed one does not.
    EXPECT_LE(t.Top().size(), 1u);
    ErrorFlag = false;
  }
}

TEST_F(FactoryTest, DuplicateNamesAreCheckedWhenTheListIsComplete) {
  struct Case {
    const char* text;
    int reports;
    bool at_top = false;  // the duplicate stands at the top level
  } cases[] = {
      {"VARIABLE X 1\nVARIABLE X 2\n", 1, true},
      {"VARIABLE X 1\nVARIABLE X 2\nVARIABLE X 3\n", 3, true},  // the third sees two
      {"VARIABLE X 1\nSCAN A\nVARIABLE X 2\n#END# SCAN\n", 1},
      {"SELECT A\nVARIABLE X 1\n#ELSE# SELECT\nVARIABLE Y 1\nVARIABLE Y 2\n#END# SELECT\n", 1},
      // Sibling bodies and body versus else part do not see each other.
      {"SCAN A\nVARIABLE X 1\n#END# SCAN\nSCAN B\nVARIABLE X 2\n#END# SCAN\n", 0},
      {"SELECT A\nVARIABLE X 1\n#ELSE# SELECT\nVARIABLE X 2\n#END# SELECT\n", 0},
  };
  for (const Case& c : cases) {
    BuiltTree t;
    test::Build_Tree(home, c.text, t);
    int reports = 0;
    for (std::size_t p = t.screen.find("Duplicate Name in config : "); p != std::string::npos;
         p = t.screen.find("Duplicate Name in config : ", p + 1))
      ++reports;
    EXPECT_EQ(reports, c.reports) << c.text << t.screen;
    EXPECT_EQ(t.ok, c.reports == 0) << c.text;
    // A top-level duplicate is found once the whole configuration was read;
    // one in a body fails the body, and the reading stops there.
    if (c.reports > 0) EXPECT_EQ(ConfigReadToEnd, c.at_top) << c.text;
    ErrorFlag = false;
  }
}

}  // namespace
}  // namespace zelnor
