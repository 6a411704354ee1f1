/*
 * Checks how condition lists are evaluated and how SELECT and WHILE act on the answer. The tests
 * build the terms by hand instead of reading a line, and point them at fake definitions that
 * append their letter to one shared string. That string shows which terms were asked and in what
 * order, which the result alone cannot tell. Probes stand in for the body and the else part.
 */
#include "engine/select_statement.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/globals.h"
#include "base/keyword_codes.h"
#include "core/message.h"
#include "tests/support/log_capture.h"
#include "tests/support/probe_statement.h"

namespace zelnor {
namespace {

// A definition whose answer is fixed per key side; it records every ask.
class FakeDefinition : public DataDefinition {
 public:
  FakeDefinition(char letter, std::string* asked) : letter(letter), asked(asked) { Init(kStmtDATA, nullptr); }
  // Only null or not null counts for the caller, so a hit returns the definition's own empty item.
  DataItem* Find_Item(uint8_t mode, DataItem& key) override {
    *asked += letter;
    last_mode = mode;
    const NetAddress* a = key.Get_Address();
    // The key's zone says which side it shows: 1 destination, 2 origin.
    bool hit = a != nullptr && ((a->zone == 1 && on_to) || (a->zone == 2 && on_from));
    return hit ? &item : nullptr;
  }
  bool on_to = false;
  bool on_from = false;
  // Starts at 9, a value the tests never pass as option, so a mode that was never handed over
  // shows up.
  uint8_t last_mode = 9;

 private:
  class Item : public DataItem {
    bool Match(uint8_t, DataItem&) override { return true; }
  } item;
  char letter;
  std::string* asked;
};

// The order differs from ConditionTerm, where negate comes first: {'B', true, true} is `&!B`, and
// {'B', true, false} is `&B`.
struct TermSpec {
  char letter;
  bool and_term;
  bool negate;
};

// The condition list evaluated on the destination key of a message; the
// letters whose definition holds are in `holding`.
struct Case {
  const char* name;
  std::vector<TermSpec> terms;
  std::string holding;
  bool expected;
  // The letters expected in the shared string, in order; a skipped term leaves none.
  std::string asked;
};

class ConditionTest : public ::testing::Test {
 protected:
  Message message;
  std::string asked;
  // Owns the definitions, since the terms hold bare pointers. They must outlive the statements,
  // which are locals of the tests. Index 0 is the first one made in the test, across all Fill
  // calls.
  std::vector<std::unique_ptr<FakeDefinition>> defs;

  void SetUp() override {
    message.to_address = NetAddress{1, 1, 1, 0};
    message.from_address = NetAddress{2, 2, 2, 0};
  }
  // The returned pointer stays valid when the vector grows, because the vector moves the
  // unique_ptr and not the definition.
  FakeDefinition* Def(char letter) {
    defs.push_back(std::make_unique<FakeDefinition>(letter, &asked));
    return defs.back().get();
  }
  // Fills the terms directly, without Select_Init, so no configuration reader is needed. The code
  // is SELECTTO for every S; which side is asked, and whether the body repeats, comes from the
  // overrides of S. Leaving out holding_from means nothing holds for the origin.
  template <class S>
  void Fill(S& s, const std::vector<TermSpec>& specs, const std::string& holding_to,
            const std::string& holding_from = "") {
    s.Branch_Init(kStmtSELECTTO, nullptr);
    for (const TermSpec& t : specs) {
      FakeDefinition* d = Def(t.letter);
      d->on_to = holding_to.find(t.letter) != std::string::npos;
      d->on_from = holding_from.find(t.letter) != std::string::npos;
      s.terms.push_back(ConditionTerm{t.negate, 0, t.and_term, d});
    }
  }
};

TEST_F(ConditionTest, EvaluationTable) {
  const Case cases[] = {
      {"single holds", {{'A', false, false}}, "A", true, "A"},
      {"single fails", {{'A', false, false}}, "", false, "A"},
      {"negated fails gives true", {{'A', false, true}}, "", true, "A"},
      {"negated holds gives false", {{'A', false, true}}, "A", false, "A"},
      {"A &B #C: A and B hold, C not asked",
       {{'A', false, false}, {'B', true, false}, {'C', false, false}},
       "AB",
       true,
       "AB"},
      {"A &B #C: A fails, B skipped, C decides",
       {{'A', false, false}, {'B', true, false}, {'C', false, false}},
       "BC",
       true,
       "AC"},
      {"A &B #C: B fails, C decides false",
       {{'A', false, false}, {'B', true, false}, {'C', false, false}},
       "A",
       false,
       "ABC"},
      {"leading & is never asked", {{'A', true, false}, {'B', false, false}}, "A", false, "B"},
      {"leading & then OR holds", {{'A', true, false}, {'B', false, false}}, "AB", true, "B"},
      {"OR after true ends the list", {{'A', false, false}, {'B', false, false}}, "A", true, "A"},
      {"&!B excludes", {{'A', false, false}, {'B', true, true}}, "AB", false, "AB"},
      {"&!B passes", {{'A', false, false}, {'B', true, true}}, "A", true, "AB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The definitions of all rows write to the same string, so each row starts it afresh.
    asked.clear();
    SelectToStatement s;
    Fill(s, c.terms, c.holding);
    EXPECT_EQ(s.Condition(message), c.expected);
    // Catches a right result reached the wrong way: for two OR terms with A holding the result is
    // true either way, and only "A" against "AB" shows that the list ended early.
    EXPECT_EQ(asked, c.asked);
  }
}

// Plain SELECT asks the whole list on the destination key, then always on
// the origin key as well.
TEST_F(ConditionTest, PlainSelectTriesBothSides) {
  struct {
    const char* to;
    const char* from;
    bool expected;
  } rows[] = {{"A", "", true}, {"", "A", true}, {"", "", false}, {"A", "A", true}};
  for (const auto& r : rows) {
    asked.clear();
    SelectStatement s;
    Fill(s, {{'A', false, false}}, r.to, r.from);
    EXPECT_EQ(s.Condition(message), r.expected) << r.to << "/" << r.from;
    EXPECT_EQ(asked, "AA");  // both sides, even when the first one held
  }
}

TEST_F(ConditionTest, SidesShowTheirAddresses) {
  message.route_to = NetAddress{2, 9, 9, 0};
  {
    SelectFromStatement s;
    Fill(s, {{'A', false, false}}, "", "A");
    EXPECT_TRUE(s.Condition(message));
  }
  {
    SelectRouteStatement s;  // route_to has zone 2: the "origin" answer
    Fill(s, {{'A', false, false}}, "", "A");
    EXPECT_TRUE(s.Condition(message));
  }
  {
    // The definition holds for zone 2 only and the destination has zone 1, so a true here would
    // mean the origin was presented.
    SelectToStatement s;
    Fill(s, {{'A', false, false}}, "", "A");
    EXPECT_FALSE(s.Condition(message));
  }
}

TEST_F(ConditionTest, OptionIsTheMode) {
  SelectToStatement s;
  Fill(s, {{'A', false, false}}, "A");
  // Fill sets every option to 0, so it is changed by hand afterwards.
  s.terms[0].option = 1;
  s.Condition(message);
  EXPECT_EQ(defs[0]->last_mode, 1);
}

using test::Probe;

TEST_F(ConditionTest, SelectRunsBodyOrElse) {
  for (bool holds : {true, false}) {
    SelectToStatement s;
    Fill(s, {{'A', false, false}}, holds ? "A" : "");
    std::string ran;
    s.first_child = new Probe([&](Message&) { return ran += "body", true; });
    // The else probe answers false and the body probe true, so the result of Execute also shows
    // that the answer of the branch that ran is passed on.
    s.else_list = new Probe([&](Message&) { return ran += "else", false; });
    EXPECT_EQ(s.Execute(message), holds);
    EXPECT_EQ(ran, holds ? "body" : "else");
  }
}

TEST_F(ConditionTest, WhileRunsUntilTheConditionFails) {
  WhileToStatement s;
  Fill(s, {{'A', false, false}}, "A");
  int passes = 0;
  s.first_child = new Probe([&](Message&) {
    // The body itself ends the loop: the third pass makes the definition fail, so the fourth
    // question is answered false. That gives three passes and four letters.
    if (++passes == 3) defs[0]->on_to = false;
    return true;
  });
  s.else_list = new Probe([&](Message&) { return ADD_FAILURE() << "else part ran", true; });
  EXPECT_TRUE(s.Execute(message));
  EXPECT_EQ(passes, 3);
  EXPECT_EQ(asked, "AAAA");
}

TEST_F(ConditionTest, WhileEndsOnKillAndOnFailure) {
  {
    WhileToStatement s;
    Fill(s, {{'A', false, false}}, "A");
    // The definition goes on holding, so only the kill can end this loop, and it ends with true
    // because the body did not fail.
    s.first_child = new Probe([&](Message& m) { return m.killed = true, true; });
    EXPECT_TRUE(s.Execute(message));
    // Both blocks share the message. Left killed, it would keep the second loop from running its
    // body, and Execute would return true.
    message.killed = false;
  }
  {
    // The first block left two letters behind, one from before its pass and one from after it.
    asked.clear();
    WhileToStatement s;
    Fill(s, {{'A', false, false}}, "A");
    s.first_child = new Probe([&](Message&) { return false; });
    EXPECT_FALSE(s.Execute(message));
    EXPECT_EQ(asked, "AA");  // evaluated once more after the failed pass
  }
}

TEST_F(ConditionTest, WhileStopsAfterThePassLimit) {
  LogCapture log;
  // WHILE asks both sides; the destination alone keeps the condition true here, as nothing ever
  // changes the definition.
  WhileStatement s;
  Fill(s, {{'A', false, false}}, "A");
  uint32_t passes = 0;
  s.first_child = new Probe([&](Message&) { return ++passes, true; });
  EXPECT_FALSE(s.Execute(message));
  EXPECT_EQ(passes, kWhilePassLimit);
  EXPECT_EQ(log.Count("!"), 1);
  EXPECT_NE(log.Text().find("   WHILE stopped after 10000 passes"), std::string::npos);
  // Hitting the limit is logged and fails the statement, but is not raised as an error.
  EXPECT_FALSE(ErrorFlag);
}

}  // namespace
}  // namespace zelnor
