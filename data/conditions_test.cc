// The conditions as the configuration writes them: data references with
// their prefixes, inline data and the errors of the condition line.
#include <gtest/gtest.h>

#include <string>

#include "base/globals.h"
#include "base/keyword_codes.h"
#include "config/factory_test_support.h"
#include "core/message.h"
#include "core/statement_module.h"
#include "data/data_item_factory.h"
#include "data/data_item_factory_for_test.h"
#include "data/data_test_support.h"
#include "engine/select_statement.h"

namespace zelnor {
namespace {

class ConditionLines : public test::DataFixture {
 protected:
  void Build(const std::string& text) { test::Build_Tree(home, text, tree); }
  // The first condition of the tree (inside the top-level list).
  ConditionStatement* Condition() {
    for (Statement* s : tree.Top())
      if (auto* c = dynamic_cast<ConditionStatement*>(s)) return c;
    return nullptr;
  }

  test::ScratchHome home;
  test::BuiltTree tree;
};

const char kData[] =
    "DATA ADDRESS A\n2:*/*\n#END# DATA\n"
    "DATA ATTRIBUTE B\nCRASH\n#END# DATA\n"
    "DATA ADDRESS C\n1:105/6\n#END# DATA\n";

TEST_F(ConditionLines, LineErrors) {
  struct {
    const char* line;
    const char* shown;
  } cases[] = {
      {"SELECTTO", "Data Not Defined : SELECTTO"},
      {"WHILEROUTE", "Data Not Defined : WHILEROUTE"},
      // The prefixes are taken in their order only.
      {"SELECTTO !&A", "Data Not Defined : !&A"},
      {"SELECTTO ~!A", "Data Not Defined : ~!A"},
      {"SELECTTO A NOPE", "Data Not Defined : NOPE"},
      // An inline kind a condition may not name, or one that is no kind.
      {"SELECTTO @FILEAREAS X", "Data Not Defined : @FILEAREAS"},
      {"SELECTTO @SCAN X", "Data Not Defined : @SCAN"},
      // Inline data whose item cannot be read.
      {"SELECTTO @ADDRESS", "Data Not Defined : @ADDRESS"},
  };
  for (const auto& c : cases) {
    Build(std::string(kData) + c.line + "\n#END# " +
          std::string(c.line).substr(0, std::string(c.line).find(' ')) + "\n");
    EXPECT_FALSE(tree.ok) << c.line;
    EXPECT_TRUE(tree.Shows(c.shown)) << c.line << "\n" << tree.screen;
    Statement_List_Done(DataList);
  }
}

TEST_F(ConditionLines, TermsAsWritten) {
  Build(std::string(kData) + "SELECTTO A &!~B #@ADDRESS 1:*/* &@ATTRIBUTE HOLD\n#END# SELECTTO\n");
  ASSERT_TRUE(tree.ok) << tree.screen;
  ConditionStatement* c = Condition();
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(c->terms.size(), 4u);
  EXPECT_FALSE(c->terms[0].and_term);
  EXPECT_TRUE(c->terms[1].and_term);
  EXPECT_TRUE(c->terms[1].negate);
  EXPECT_EQ(c->terms[1].option, 1);
  EXPECT_EQ(c->terms[1].data->name.view(), "B");
  EXPECT_FALSE(c->terms[2].and_term);
  EXPECT_EQ(c->terms[2].data->code, kStmtADDRESS);
  EXPECT_TRUE(c->terms[2].data->inline_data);
  EXPECT_TRUE(c->terms[3].and_term);
  // Inline definitions live on data_list.
  int inline_count = 0;
  for (Statement* s = DataList; s != nullptr; s = s->next_sibling) ++inline_count;
  EXPECT_EQ(inline_count, 2);
}

// `SELECT A &B #C`: a message from 2:240/5 marked CRASH and one to 1:105/6
// are selected, the others are not.
TEST_F(ConditionLines, SelectOnMessages) {
  Build(std::string(kData) + "SELECT A &B #C\n#END# SELECT\n");
  ASSERT_TRUE(tree.ok) << tree.screen;
  ConditionStatement* c = Condition();
  ASSERT_NE(c, nullptr);
  struct {
    NetAddress from, to;
    bool crash;
    bool selected;
  } rows[] = {
      {{2, 240, 5, 0}, {1, 1, 1, 0}, true, true},
      {{1, 1, 1, 0}, {1, 105, 6, 0}, false, true},
      {{2, 240, 5, 0}, {1, 1, 1, 0}, false, false},
      {{1, 1, 1, 0}, {1, 105, 7, 0}, true, false},
  };
  for (const auto& r : rows) {
    Message m;
    m.from_address = r.from;
    m.to_address = r.to;
    if (r.crash) m.attributes.add(kAttrCRASH);
    EXPECT_EQ(c->Condition(m), r.selected) << r.from.net << " -> " << r.to.net;
  }
}

// A stand-in for the MACRO kind: reads one word.
class FakeMacro : public DataItem {
 public:
  bool Init() {
    PString w;
    return CurrentReader->GetWord(w, 255);
  }
  bool Match(uint8_t, DataItem&) override { return true; }
};

TEST_F(ConditionLines, FirstMacroOfConfiguredData) {
  static const DataKindRow rows[] = {Data_Kind_Row<FakeMacro, &FakeMacro::Init>(kStmtMACRO)};
  Data_Kind_Set_Test_Rows(rows);
  Build("DATA MACRO M\nONE\nTWO\n#END# DATA\nDATA MACRO N\nTHREE\n#END# DATA\n");
  ASSERT_TRUE(tree.ok) << tree.screen;
  auto* m = dynamic_cast<DataDefinition*>(tree.Top()[0]);
  EXPECT_EQ(MacroList, m->First_Item());
  // Run-time lines never register, and MACRO is not a run-time kind.
  EXPECT_EQ(Line("MACRO X", true), nullptr);
  m->Done();
  EXPECT_EQ(MacroList, nullptr);
  Data_Kind_Set_Test_Rows({});
}

}  // namespace
}  // namespace zelnor
