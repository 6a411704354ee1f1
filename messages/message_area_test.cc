#include "messages/message_area.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/address.h"
#include "base/globals.h"
#include "base/keyword_codes.h"
#include "config/internal_config_reader.h"
#include "messages/area_alias.h"
#include "tests/support/log_capture.h"
#include "tests/support/memory_area.h"

namespace zelnor {
namespace {

const std::string K = "\x01";

// A SYSTEM data definition as far as the areas see it: a statement of code
// 1003 with a name.
class SystemDefinition : public Statement {
 public:
  explicit SystemDefinition(const char* name) {
    Init(kStmtSYSTEM, nullptr);
    Set_Name(name);
  }
};

// An area that can only be written to, like a text area.
class WriteOnlyArea : public MessageArea {
 public:
  bool Begin_Write(Message&) override { return true; }
  bool End_Write_New(Message&) override { return !write_failed; }
  bool Write_Header(Message&) override { return true; }
  bool Write_Textline(std::string_view) override { return true; }
};

// Notes the reply links the header is written with.
class LinkNotingArea : public MemoryArea {
 public:
  uint32_t reply_to_seen = 1, next_reply_seen = 1;
  bool Write_Header(Message& m) override {
    reply_to_seen = m.reply_to;
    next_reply_seen = m.next_reply;
    return MemoryArea::Write_Header(m);
  }
};

class AreaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_main = MainAddress;
    MainAddress = NetAddress{2, 240, 100, 0};
    ErrorFlag = false;
    DefaultArea = nullptr;
  }
  void TearDown() override {
    MainAddress = saved_main;
    ErrorFlag = false;
    DefaultArea = nullptr;
  }
  NetAddress saved_main;
};

// Area_Init on the rest of an area line after the path.
struct InitResult {
  bool built;
  std::string name;
  Statement* system;
  std::string next_word;  // what the area constructor reads next
};

InitResult Init_On(MessageArea& area, const char* rest, Statement* scope) {
  InternalConfigReader reader(rest);
  InitResult r{area.Area_Init(kStmtFIDOAREA, scope), std::string(area.Get_Name().view()), area.system_data,
               ""};
  PString word;
  if (CurrentReader->GetWord(word, 255)) r.next_word = word.str();
  reader.NextStatement();
  return r;
}

TEST_F(AreaTest, AreaInitReadsNameAndSystemData) {
  SystemDefinition sys("SYS");
  LogCapture log;
  MemoryArea a, b, c, d;

  InitResult r = Init_On(a, "OUT SYS 72", &sys);
  EXPECT_TRUE(r.built);
  EXPECT_EQ(r.name, "OUT");
  EXPECT_EQ(r.system, &sys);
  EXPECT_EQ(r.next_word, "72");
  EXPECT_EQ(log.Count("Warning - No System_List"), 0);
  EXPECT_EQ(DefaultArea, &a);

  // A word that names no SYSTEM data is read again by the area constructor.
  r = Init_On(b, "OUT2 72", &sys);
  EXPECT_TRUE(r.built);
  EXPECT_EQ(r.system, nullptr);
  EXPECT_EQ(r.next_word, "72");
  EXPECT_EQ(log.Count("Warning - No System_List using default : FIDOAREA OUT2"), 1);
  EXPECT_FALSE(ErrorFlag);

  // No word at all: the same warning, and the error flag is cleared again.
  r = Init_On(c, "OUT3", &sys);
  EXPECT_TRUE(r.built);
  EXPECT_EQ(log.Count("Warning - No System_List using default : FIDOAREA OUT3"), 1);
  EXPECT_FALSE(ErrorFlag);

  // After an earlier error the warning is not given and the flag stays.
  ErrorFlag = true;
  r = Init_On(d, "OUT4", &sys);
  EXPECT_TRUE(r.built);
  EXPECT_EQ(log.Count("OUT4"), 0);
  EXPECT_TRUE(ErrorFlag);
  EXPECT_EQ(DefaultArea, &a);
}

TEST_F(AreaTest, AreaInitWithoutNameFailsSilently) {
  LogCapture log;
  MemoryArea a;
  EXPECT_FALSE(Init_On(a, "", nullptr).built);
  EXPECT_EQ(log.Text(), "");
  EXPECT_EQ(DefaultArea, nullptr);
}

TEST_F(AreaTest, AddMessageStoresWithoutReplyLinksAndRestoresThem) {
  LinkNotingArea area;
  Message m;
  m.reply_to = 70000;
  m.next_reply = 12;
  Message_Append_Textline(m, "text\r");
  EXPECT_TRUE(area.Add_Message(m));
  EXPECT_EQ(area.reply_to_seen, 0u);
  EXPECT_EQ(area.next_reply_seen, 0u);
  EXPECT_EQ(m.reply_to, 70000u);
  EXPECT_EQ(m.next_reply, 12u);
  ASSERT_EQ(area.stored.size(), 1u);
}

TEST_F(AreaTest, PointsAreStoredOnThePointnetAndComeBack) {
  MemoryArea area;
  Message m;
  m.to_address = NetAddress{2, 240, 100, 7};
  m.route_to = m.to_address;
  m.attributes.add(kAttrTO2D);
  ASSERT_TRUE(area.Add_Message(m));
  ASSERT_EQ(area.stored.size(), 1u);
  EXPECT_EQ(area.stored[0].to_net, PointNet);
  EXPECT_EQ(area.stored[0].to_node, 7);
  for (const auto& line : area.stored[0].lines) EXPECT_EQ(line.find("TOPT"), std::string::npos);
  EXPECT_EQ(m.to_address, (NetAddress{2, 240, 100, 7}));
  // route_to went to the point net with to_address and is not turned back.
  EXPECT_EQ(m.route_to, (NetAddress{2, PointNet, 7, 0}));
}

// A failed write is never committed: the end-of-write still runs, is told of
// the failure, and the operation answers false.
TEST_F(AreaTest, AFailedWriteCommitsNothing) {
  MemoryArea area;
  area.current.lines = {"old text\r"};
  for (int fail_at = 1; fail_at <= 3; ++fail_at) {
    Message m;
    Message_Append_Textline(m, "a\r");
    Message_Append_Textline(m, "b\r");
    area.fail_at_write = fail_at;
    area.ends_called = 0;
    EXPECT_FALSE(area.Add_Message(m));
    EXPECT_EQ(area.ends_called, 1);
    EXPECT_TRUE(area.saw_write_failed);
    EXPECT_TRUE(area.stored.empty());
    EXPECT_FALSE(area.Rewrite_Message(m));
    EXPECT_EQ(area.current.lines, std::vector<std::string>{"old text\r"});
  }
  area.fail_at_write = 0;
  area.begin_ok = false;
  Message m;
  area.ends_called = 0;
  EXPECT_FALSE(area.Add_Message(m));
  EXPECT_EQ(area.ends_called, 0);
  area.begin_ok = true;
  area.end_ok = false;
  const uint32_t written = MessagesWritten;
  EXPECT_FALSE(area.Add_Message(m));
  EXPECT_FALSE(area.saw_write_failed);
  // Not stored: not counted as written.
  EXPECT_EQ(MessagesWritten, written);
  area.end_ok = true;
  EXPECT_TRUE(area.Add_Message(m));
  EXPECT_EQ(MessagesWritten, written + 1);
}

TEST_F(AreaTest, DefaultsOfAnAreaThatCanOnlyBeWritten) {
  WriteOnlyArea area;
  Message m;
  uint32_t since = 0;
  EXPECT_FALSE(area.Begin_Scan());
  EXPECT_FALSE(area.First_Message(since));
  EXPECT_FALSE(area.Rescan(since));
  EXPECT_FALSE(area.Next_Message(since));
  EXPECT_FALSE(area.Open_Message(m));
  EXPECT_FALSE(area.Read_Message(m, true));
  EXPECT_FALSE(area.Delete_Message(m));
  EXPECT_FALSE(area.Renumber());
  EXPECT_TRUE(area.Add_Message(m));
  EXPECT_FALSE(area.Rewrite_Message(m));
  area.Set_Current_Number(41);
  area.Next_Number();
  EXPECT_EQ(area.Get_Current_Number(), 42);
}

TEST_F(AreaTest, AliasForwardsToTheBoundArea) {
  SystemDefinition sys("SYS");
  MemoryArea area;
  area.Set_Name("NETMAIL");
  area.Set_System_Data(&sys);
  area.current.lines = {"hello\r"};
  AreaAlias alias;
  alias.Init(kStmtAREA, nullptr);
  alias.Set_Name("PARAM");

  Message m;
  EXPECT_FALSE(alias.Read_Message(m, true));  // nothing bound: nothing to do
  EXPECT_EQ(alias.Get_System_Data(), nullptr);

  alias.Set_Reference(&area);
  EXPECT_EQ(std::string(alias.Get_Name().view()), "NETMAIL");
  EXPECT_EQ(alias.Get_System_Data(), &sys);
  EXPECT_EQ(alias.system_data, &sys);
  alias.Set_Current_Number(7);
  EXPECT_EQ(area.Get_Current_Number(), 7);
  ASSERT_TRUE(alias.Read_Message(m, true));
  EXPECT_EQ(m.source_area, &area);
  EXPECT_TRUE(alias.Add_Message(m));
  EXPECT_EQ(area.stored.size(), 1u);
  EXPECT_FALSE(alias.Renumber());
  alias.Set_Reference(nullptr);
  EXPECT_EQ(std::string(alias.Get_Name().view()), "PARAM");
}

}  // namespace
}  // namespace zelnor
