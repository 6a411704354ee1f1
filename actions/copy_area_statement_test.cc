#include "actions/copy_area_statement.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include "actions/kill_statement.h"
#include "actions/move_statement.h"
#include "base/globals.h"
#include "base/keyword_codes.h"
#include "core/message.h"
#include "tests/support/log_capture.h"
#include "tests/support/memory_area.h"
#include "tests/support/probe_statement.h"

namespace zelnor {
namespace {

using test::Probe;

class CopyMoveKillTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The zone a *.MSG folder gives its messages: theirs, so no INTL.
    saved_main = MainAddress;
    MainAddress = NetAddress{2, 240, 100, 0};
    target.Set_Name("OUT");
    message.from_name = New_Str("Anna");
    message.to_name = New_Str("Bert");
    message.subject = New_Str("Hello");
    message.from_address = NetAddress{2, 240, 5, 0};
    message.to_address = NetAddress{2, 240, 100, 0};
    Message_Append_Textline(message, "Hello Bert\r");
    Message_Append_Textline(message, "Anna\r");
    message.attributes.add(kAttrCHANGED);
    copy.Init(kStmtCOPYAREA, nullptr);
    copy.target = &target;
  }
  void TearDown() override {
    copy.Done();
    MainAddress = saved_main;
  }

  NetAddress saved_main;
  MemoryArea target;
  Message message;
  CopyAreaStatement copy;
};

TEST_F(CopyMoveKillTest, CopyStoresTheDerivedCopyAfterItsBody) {
  LogCapture log;
  bool body_saw_copy = false;
  copy.first_child = new Probe([&](Message& m) {
    body_saw_copy = &m != &message && m.old_message == &message && !m.attributes.has(kAttrCHANGED);
    Message_Set_Subject(m, "Copy");
    return true;
  });
  EXPECT_TRUE(copy.Execute(message));
  EXPECT_TRUE(body_saw_copy);
  ASSERT_EQ(target.stored.size(), 1u);
  EXPECT_EQ(target.stored[0].from_name, "Anna");
  EXPECT_EQ(target.stored[0].subject, "Copy");
  EXPECT_EQ(target.stored[0].lines.at(0), "Hello Bert\r");
  EXPECT_EQ(target.stored[0].lines.at(1), "Anna\r");
  // The scanned message is as it was.
  EXPECT_FALSE(message.killed);
  EXPECT_EQ(message.subject.view(), "Hello");
  EXPECT_TRUE(message.attributes.has(kAttrCHANGED));
  EXPECT_EQ(log.Count("%"), 1);
  EXPECT_EQ(log.Count("   Copied to Area OUT"), 1);
}

// A copy the body killed is not stored, the answer stays true and the
// scanned message goes on; a failing body or a failed store answers false.
TEST_F(CopyMoveKillTest, KilledCopyFailedBodyAndFailedStore) {
  struct Case {
    const char* name;
    bool kill_copy;
    bool body_ok;
    bool end_ok;
    bool answer;
  } cases[] = {
      {"killed copy", true, true, true, true},
      {"failing body", false, false, true, false},
      {"failed store", false, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    target.stored.clear();
    target.end_ok = c.end_ok;
    Statement_List_Done(copy.first_child);
    copy.first_child = new Probe([&](Message& m) {
      if (c.kill_copy) m.killed = true;
      return c.body_ok;
    });
    EXPECT_EQ(copy.Execute(message), c.answer);
    EXPECT_TRUE(target.stored.empty());
    EXPECT_FALSE(message.killed);
    EXPECT_EQ(log.Count("Copied"), 0);
  }
}

TEST_F(CopyMoveKillTest, MoveMarksTheMessageOnlyWhenStored) {
  MoveStatement move;
  move.Init(kStmtMOVE, nullptr);
  move.target = &target;
  {
    LogCapture log;
    target.end_ok = false;
    EXPECT_FALSE(move.Execute(message));
    EXPECT_FALSE(message.killed);
    EXPECT_EQ(log.Count("Moved"), 0);
  }
  {
    LogCapture log;
    target.end_ok = true;
    EXPECT_TRUE(move.Execute(message));
    EXPECT_TRUE(message.killed);
    ASSERT_EQ(target.stored.size(), 1u);
    EXPECT_EQ(target.stored[0].Text().rfind("Hello Bert\rAnna\r\x01Via ", 0), 0u);
    EXPECT_EQ(log.Count("&"), 1);
    EXPECT_EQ(log.Count("   Moved to area OUT"), 1);
  }
  move.Done();
}

// A memory area that can take back what it stored: its numbers count the
// messages stored.
class TakingBackArea : public MemoryArea {
 public:
  bool End_Write_New(Message& m) override {
    if (!MemoryArea::End_Write_New(m)) return false;
    last_added = StoredCopy{this, static_cast<int32_t>(stored.size()), 0};
    return true;
  }
};

// What a COPYAREA stores, and what its body stores for the copy (a nested
// COPYAREA, a MOVE of the copy), is recorded on the scanned message, oldest
// first, so that all of it is taken back should the message stay where it
// was after a KILL or MOVE. An area that cannot take back records nothing.
TEST_F(CopyMoveKillTest, CopyRecordsEveryStoreForTheMessage) {
  LogCapture log;
  TakingBackArea outer, inner;
  outer.Set_Name("OUTER");
  inner.Set_Name("INNER");
  struct Case {
    const char* name;
    std::function<Statement*()> body;
    std::vector<std::pair<MessageArea*, int32_t>> recorded;
  };
  CopyAreaStatement* nested = nullptr;
  const Case cases[] = {
      {"plain copy", [] { return nullptr; }, {{&outer, 1}}},
      {"copy inside the copy",
       [&]() -> Statement* {
         nested = new CopyAreaStatement();
         nested->Init(kStmtCOPYAREA, &copy);
         nested->target = &inner;
         return nested;
       },
       {{&inner, 1}, {&outer, 2}}},
      {"the copy moved",
       [&]() -> Statement* {
         auto* move = new MoveStatement();
         move->Init(kStmtMOVE, &copy);
         move->target = &inner;
         return move;
       },
       {{&inner, 2}}},
      {"into an area that cannot take back",
       [&]() -> Statement* {
         nested = new CopyAreaStatement();
         nested->Init(kStmtCOPYAREA, &copy);
         nested->target = &target;
         return nested;
       },
       {{&outer, 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Statement_List_Done(copy.first_child);
    copy.first_child = c.body();
    copy.target = &outer;
    message.stored_elsewhere.clear();
    EXPECT_TRUE(copy.Execute(message));
    std::vector<std::pair<MessageArea*, int32_t>> got;
    for (const StoredCopy& s : message.stored_elsewhere) got.emplace_back(s.area, s.number);
    EXPECT_EQ(got, c.recorded);
    EXPECT_FALSE(message.killed);
  }
  Statement_List_Done(copy.first_child);
  copy.first_child = nullptr;
}

TEST_F(CopyMoveKillTest, KillInsideCopyKillsTheCopyOnly) {
  LogCapture log;
  auto* kill = new KillStatement();
  kill->Init(kStmtKILL, &copy);
  bool after_kill_ran = false;
  kill->next_sibling = new Probe([&](Message&) { return after_kill_ran = true; });
  copy.first_child = kill;
  EXPECT_TRUE(copy.Execute(message));
  EXPECT_FALSE(after_kill_ran);
  EXPECT_TRUE(target.stored.empty());
  EXPECT_FALSE(message.killed);
  EXPECT_EQ(log.Count("&"), 1);
  EXPECT_EQ(log.Count("   Killed "), 1);

  KillStatement plain;
  plain.Init(kStmtKILL, nullptr);
  EXPECT_TRUE(plain.Execute(message));
  EXPECT_TRUE(message.killed);
  plain.Done();
}

}  // namespace
}  // namespace zelnor
