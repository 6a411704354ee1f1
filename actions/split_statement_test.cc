#include "actions/split_statement.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "actions/kill_statement.h"
#include "base/keyword_codes.h"
#include "core/message.h"
#include "tests/support/log_capture.h"
#include "tests/support/memory_area.h"
#include "tests/support/probe_statement.h"

namespace zelnor {
namespace {

using test::Probe;

// A memory area whose n-th new message is refused.
class RefusingArea : public MemoryArea {
 public:
  int refuse_at = 0;
  int news = 0;
  bool End_Write_New(Message& m) override {
    if (++news == refuse_at) return false;
    if (!MemoryArea::End_Write_New(m)) return false;
    if (can_take_back) last_added = StoredCopy{this, static_cast<int32_t>(stored.size()), 0};
    return true;
  }
  // Records what is taken back, newest first.
  bool can_take_back = false;
  std::vector<int32_t> taken_back;
  bool Take_Back(const StoredCopy& copy) override {
    taken_back.push_back(copy.number);
    return true;
  }
};

const std::vector<std::string> kKludges = {
    "\x01"
    "CHRS: LATIN-1 2\r",
    "\x01"
    "TZUTC: 0100\r"};

std::string Header(int n, int parts) {
  return "\r Message split by Zelnor part : " + std::to_string(n) + " of ~" + std::to_string(parts) + "\r\r";
}

// Body lines of `width` characters (line end included), numbered so that
// each is unique.
std::vector<std::string> Lines(int count, int width) {
  std::vector<std::string> lines;
  for (int i = 0; i < count; ++i) {
    std::string l = "line " + std::to_string(i) + " ";
    l.resize(static_cast<std::size_t>(width - 1), 'x');
    lines.push_back(l + "\r");
  }
  return lines;
}

class SplitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    area.Set_Name("NETMAIL");
    split.Init(kStmtSPLIT, nullptr);
    split.else_list = new Probe([&](Message& m) {
      ++else_runs;
      m.killed = true;
      return true;
    });
  }
  void TearDown() override { split.Done(); }

  void Make(const std::vector<std::string>& body) {
    Message_Clear(message);
    message.from_name = New_Str("Anna");
    message.to_name = New_Str("Bert");
    message.subject = New_Str("Long");
    message.source_area = &area;
    message.attributes.add(kAttrCHANGED);
    for (const auto& k : kKludges) Message_Append_Textline(message, k);
    message.kludge_end = message.last_line;
    for (const auto& l : body) Message_Append_Textline(message, l);
  }
  void Body(std::function<bool(Message&)> f) {
    Statement_List_Done(split.first_child);
    split.first_child = new Probe(std::move(f));
  }
  // The text lines of stored part i, without the Via line written last.
  std::vector<std::string> Part_Lines(std::size_t i) const {
    std::vector<std::string> lines = area.stored.at(i).lines;
    if (!lines.empty() && lines.back().rfind("\x01Via ", 0) == 0) lines.pop_back();
    return lines;
  }

  RefusingArea area;
  Message message;
  SplitStatement split;
  int else_runs = 0;
};

uint32_t Length(const std::vector<std::string>& lines) {
  uint32_t n = 0;
  for (const auto& l : lines) n += static_cast<uint32_t>(l.size());
  return n;
}

// A text of exactly the size is left alone; one character more is split.
TEST_F(SplitTest, TextOfTheSizeIsLeftAlone) {
  std::vector<std::string> body = Lines(10, 50);
  Make(body);
  split.split_size = static_cast<int32_t>(Length(kKludges) + Length(body));
  int body_runs = 0;
  Body([&](Message&) { return ++body_runs, true; });
  EXPECT_TRUE(split.Execute(message));
  EXPECT_EQ(body_runs, 0);
  EXPECT_EQ(else_runs, 0);
  EXPECT_TRUE(area.stored.empty());

  split.split_size -= 1;
  EXPECT_TRUE(split.Execute(message));
  EXPECT_EQ(else_runs, 1);
  EXPECT_TRUE(message.killed);
  EXPECT_EQ(body_runs, static_cast<int>(area.stored.size()));
  EXPECT_GE(area.stored.size(), 2u);
}

// 40,000 characters of 60-character lines at 16,000: every part holds the
// kludge lines, the "To: " line when there is one, the header announcing
// ~3 parts and body lines below the size; together the parts hold the
// whole body in order.
TEST_F(SplitTest, PartsCarryKludgesToLineAndHeader) {
  struct Case {
    const char* to_line;  // "" for none
    bool is_to_line;
  } cases[] = {
      {"", false},          {"To: Bert Kahl\r", true}, {"to: bert\r", true},
      {"TO: BERT\r", true}, {"To:Bert\r", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.to_line);
    LogCapture log;
    area.stored.clear();
    else_runs = 0;
    std::vector<std::string> body = Lines(666, 60);
    std::vector<std::string> text = body;
    if (*c.to_line != '\0') text.insert(text.begin(), c.to_line);
    Make(text);
    split.split_size = 16000;
    int parts_seen = 0;
    Body([&](Message& part) {
      ++parts_seen;
      EXPECT_EQ(part.text_parent, nullptr);
      EXPECT_FALSE(part.attributes.has(kAttrCHANGED));
      EXPECT_EQ(part.source_area, &area);
      return true;
    });
    ASSERT_TRUE(split.Execute(message));
    EXPECT_EQ(else_runs, 1);
    ASSERT_EQ(area.stored.size(), 3u);
    EXPECT_EQ(parts_seen, 3);
    std::vector<std::string> joined;
    if (!c.is_to_line && *c.to_line != '\0') body.insert(body.begin(), c.to_line);
    for (std::size_t i = 0; i < area.stored.size(); ++i) {
      std::vector<std::string> lines = Part_Lines(i);
      std::size_t at = 0;
      for (const auto& k : kKludges) EXPECT_EQ(lines.at(at++), k);
      if (c.is_to_line) {
        EXPECT_EQ(lines.at(at++), c.to_line);
      }
      const std::string header = Header(static_cast<int>(i + 1), 3);
      EXPECT_EQ(lines.at(at++), header);
      std::vector<std::string> own(lines.begin() + static_cast<std::ptrdiff_t>(at), lines.end());
      EXPECT_LT(100 + Length(kKludges) + header.size() + Length(own), 16000u);
      joined.insert(joined.end(), own.begin(), own.end());
      EXPECT_EQ(area.stored[i].from_name, "Anna");
      EXPECT_EQ(area.stored[i].subject, "Long");
      EXPECT_EQ(log.Count("   created split Message part " + std::to_string(i + 1) + " in NETMAIL"), 1);
    }
    EXPECT_EQ(joined, body);
  }
}

// A line that cannot go into any part stops the split before anything is
// stored: the message stays, the else list does not run, the answer is
// false.
TEST_F(SplitTest, LineTooLongForAPartStoresNothing) {
  LogCapture log;
  std::vector<std::string> body = Lines(20, 40);
  body.insert(body.begin() + 12, std::string(250, 'L') + "\r");
  Make(body);
  // 100 + kludges (31) + header (43) + 251 > 400, while the short lines fit.
  split.split_size = 400;
  int body_runs = 0;
  Body([&](Message&) { return ++body_runs, true; });
  EXPECT_FALSE(split.Execute(message));
  EXPECT_EQ(body_runs, 0);
  EXPECT_TRUE(area.stored.empty());
  EXPECT_EQ(else_runs, 0);
  EXPECT_FALSE(message.killed);
  EXPECT_EQ(log.Count("!"), 1);
  EXPECT_EQ(log.Count("   split not possible "), 1);
  EXPECT_EQ(log.Count("created split"), 0);
}

// The else list runs only when every part the body did not kill was
// stored; a refused store or a failing body ends the split with false and
// the message stays.
TEST_F(SplitTest, ElseListOnlyWhenEveryPartIsPlaced) {
  struct Case {
    const char* name;
    int refuse_at;     // n-th store refused, 0 none
    int fail_body_at;  // n-th part's body fails, 0 none
    int kill_at;       // n-th part killed by the body, 0 none
    bool answer;
    std::size_t stored;
  } cases[] = {
      {"all stored", 0, 0, 0, true, 3},
      {"one killed by the body", 0, 0, 2, true, 2},
      {"second store refused", 2, 0, 0, false, 1},
      {"second body fails", 0, 2, 0, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    area.stored.clear();
    area.news = 0;
    area.refuse_at = c.refuse_at;
    else_runs = 0;
    Make(Lines(30, 40));
    split.split_size = 600;
    int n = 0;
    Body([&](Message& part) {
      ++n;
      if (n == c.kill_at) part.killed = true;
      return n != c.fail_body_at;
    });
    EXPECT_EQ(split.Execute(message), c.answer);
    EXPECT_EQ(area.stored.size(), c.stored);
    EXPECT_EQ(else_runs, c.answer ? 1 : 0);
    EXPECT_EQ(message.killed, c.answer);
    EXPECT_EQ(log.Count("! "), c.answer ? 0 : 1);
    if (!c.answer) {
      EXPECT_EQ(log.Count("   split part 2 not stored in NETMAIL"), 1);
    }
  }
}

TEST_F(SplitTest, ElseListWithKillStatement) {
  Statement_List_Done(split.else_list);
  auto* kill = new KillStatement();
  kill->Init(kStmtKILL, &split);
  split.else_list = kill;
  Make(Lines(30, 40));
  split.split_size = 600;
  EXPECT_TRUE(split.Execute(message));
  EXPECT_TRUE(message.killed);
  EXPECT_EQ(area.stored.size(), 3u);
}

// A split is all or nothing: a part that cannot be stored takes back the
// parts stored before it; when every part is stored, the scanned message
// knows them, so that they go again should it stay after all.
TEST_F(SplitTest, PartsGoAgainUnlessEveryPartIsStored) {
  area.can_take_back = true;
  Make(Lines(30, 40));
  split.split_size = 600;
  area.refuse_at = 3;
  EXPECT_FALSE(split.Execute(message));
  EXPECT_EQ(area.taken_back, (std::vector<int32_t>{2, 1}));
  EXPECT_FALSE(message.killed);
  EXPECT_TRUE(message.stored_elsewhere.empty());

  area.stored.clear();
  area.taken_back.clear();
  area.news = 0;
  area.refuse_at = 0;
  Make(Lines(30, 40));
  EXPECT_TRUE(split.Execute(message));
  EXPECT_TRUE(area.taken_back.empty());
  ASSERT_EQ(message.stored_elsewhere.size(), 3u);
  EXPECT_EQ(message.stored_elsewhere[2].number, 3);
  EXPECT_EQ(message.stored_elsewhere[2].area, &area);
}

}  // namespace
}  // namespace zelnor
