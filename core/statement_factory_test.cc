#include "core/statement_factory.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "base/keywords.h"
#include "base/log.h"
#include "config/factory_test_support.h"
#include "core/config_reader.h"
#include "core/run_state.h"
#include "core/statement_factory_for_test.h"

namespace zelnor {
namespace {

using test::BuiltTree;

// Every code of an allowed list, in order.
std::vector<uint16_t> Codes(CodeList list) {
  std::vector<uint16_t> codes;
  for (CodeList p = list; *p != 0; ++p) codes.push_back(*p);
  return codes;
}

TEST(FactoryTableTest, EachKeywordHasOneRow) {
  std::set<uint16_t> keywords;
  for (const GrammarEntry& row : Grammar_Table()) {
    EXPECT_TRUE(keywords.insert(row.code).second) << "two rows: " << row.code;
    if (row.code != kStmtRoot) {
      EXPECT_NE(Keyword_Name(row.code, kKindStatement), " Unknown ") << row.code;
    }
  }
  std::vector<uint16_t> joined;
  for (const FactoryEntry& row : Factory_Table()) joined.push_back(row.code);
  std::vector<uint16_t> grammar;
  for (const GrammarEntry& row : Grammar_Table()) grammar.push_back(row.code);
  EXPECT_EQ(joined, grammar);

  // The allowed lists name keywords of the table, each once; every keyword
  // but the root is allowed somewhere.
  std::set<uint16_t> allowed;
  for (CodeList list : {Top_Level_Codes(), Body_Codes(), Group_Body_Codes()}) {
    std::set<uint16_t> seen;
    for (uint16_t code : Codes(list)) {
      EXPECT_TRUE(seen.insert(code).second) << "listed twice: " << code;
      EXPECT_TRUE(keywords.count(code) && code != kStmtRoot) << "no keyword: " << code;
      allowed.insert(code);
    }
  }
  keywords.erase(kStmtRoot);
  EXPECT_EQ(allowed, keywords);
}

// --- Test-only statement classes, one of each kind, put in place of the
// real rows so the factory is tested apart from the statements. ---

// An optional name, then the end of the line.
void Read_Name_Line(Statement& s) {
  PString word;
  if (CurrentReader->GetWord(word, 255)) s.Set_Name(word.view());
  CurrentReader->NextStatement();
}

// Kind 0 and 1.
class TestPlain : public Statement {
 public:
  bool Test_Init(uint16_t c, Statement* scope) {
    if (!Init(c, scope)) return false;
    Read_Name_Line(*this);
    return true;
  }
};

// Kind 2.
class TestBranch : public BranchStatement {
 public:
  bool Test_Init(uint16_t c, Statement* scope) {
    if (!Branch_Init(c, scope)) return false;
    Read_Name_Line(*this);
    return true;
  }
};

// Kind 3: reads its own data lines, one word each, up to the block line.
class TestData : public Statement {
 public:
  bool Test_Init(uint16_t c, Statement* scope) {
    if (!Init(c, scope)) return false;
    Read_Name_Line(*this);
    PString word;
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
    // Keywords whose class is not part of the program.
    {kStmtPACKPKT, kKindPlain, nullptr, nullptr}, {kStmtIMAILFIX, kKindPlain, nullptr, nullptr},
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
      {"LOGSTRING a\nPACKPKT X\nLOGSTRING b\n", "Internal Error Undefined Method called : PACKPKT in INIT"},
      {"SCAN N\nIMAILFIX\n#END# SCAN\n", "Internal Error Undefined Method called : IMAILFIX in INIT"},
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
      // Seen through two enclosing lists still being read, each definition
      // once; names between them do not count.
      {"VARIABLE X 1\nVARIABLE Y 1\nSCAN A\nVARIABLE Z 1\nSCAN B\nVARIABLE X 2\n#END# SCAN\n#END# SCAN\n", 1},
      {"VARIABLE X 1\nVARIABLE X 2\nSCAN A\nVARIABLE X 3\n#END# SCAN\n", 2},
      {"SCAN A\nVARIABLE X 1\nVARIABLE Y 1\nVARIABLE X 2\nVARIABLE Y 2\n#END# SCAN\n", 2},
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
    if (c.reports > 0) {
      EXPECT_EQ(ConfigReadToEnd, c.at_top) << c.text;
    }
    ErrorFlag = false;
  }
}

}  // namespace
}  // namespace zelnor
