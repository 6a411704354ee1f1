#include "msgbase/mk_area.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/codec.h"
#include "base/globals.h"
#include "base/keyword_codes.h"
#include "base/log.h"
#include "core/message.h"
#include "engine/scan_statement.h"
#include "messages/fido_area.h"
#include "msgbase/jam_msg_base.h"
#include "msgbase/msgbase_support.h"
#include "platform/holder_for_test.h"
#include "platform/temp_dir_for_test.h"
#include "tests/support/log_capture.h"

namespace zelnor {
namespace {

class Probe : public Statement {
 public:
  explicit Probe(std::function<bool(Message&)> f) : f(std::move(f)) { Init(kStmtLOGSTRING, nullptr); }
  bool Execute(Message& m) override { return f(m); }

 private:
  std::function<bool(Message&)> f;
};

class MkAreaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_main = MainAddress;
    MainAddress = NetAddress{2, 240, 100, 0};
    area.Init(kStmtMKAREA, nullptr);
    area.Set_Name("NETMAIL");
    // As the configuration reader hands it over: upper case.
    area.area_path = dir.Path("NETMAIL");
    area.type_letter = 'J';
    scan.Init(kStmtSCAN, nullptr);
    scan.area = &area;
  }
  void TearDown() override {
    scan.Done();
    area.Done();
    MainAddress = saved_main;
    PendingLogHeader.clear();
  }

  // Stores a netmail through the area, as an action would.
  bool Store(const std::string& from, const std::string& text,
             const std::string& date = "05 Mar 03  07:04:09") {
    Message m;
    m.from_name = New_Str(from);
    m.to_name = New_Str("Sysop");
    m.subject = New_Str("Subject of " + from);
    m.date_text = New_Str(date);
    m.from_address = NetAddress{2, 240, 5, 0};
    m.to_address = NetAddress{2, 240, 100, 1};
    m.attributes.add(kAttrPRIVATE);
    m.attributes.add(kAttrFILE);
    m.msgid_kludge = New_Str("\x01MSGID: 2:240/5 0badf00d\r");
    Message_Append_Textline(m, text);
    return area.Add_Message(m);
  }

  void Body(std::function<bool(Message&)> f) { scan.first_child = new Probe(std::move(f)); }
  void Run() {
    Message outer;
    scan.Execute(outer);
  }

  std::string Jhr() { return dir.Read("netmail.jhr"); }

  // Walks .jhr header by header from 1024: the number of headers, or -1
  // when a header lacks its signature.
  int Walk_Headers() {
    const std::string jhr = Jhr();
    std::size_t p = 1024;
    int n = 0;
    while (p + 76 <= jhr.size()) {
      const auto* b = reinterpret_cast<const uint8_t*>(jhr.data() + p);
      if (Get_Long(b) != kJamSignature) return -1;
      p += 76 + Get_Long(b + 8);
      ++n;
    }
    return p == jhr.size() ? n : -1;
  }

  TempDirForTest dir;
  MkArea area;
  ScanStatement scan;
  NetAddress saved_main;
};

TEST_F(MkAreaTest, StoredMessagesReadBack) {
  LogCapture log;
  ASSERT_TRUE(Store("Anna", "Hello there\r"));
  EXPECT_EQ(area.open_count, 0);
  EXPECT_FALSE(area.base);
  EXPECT_EQ(log.Count("W "), 1);
  EXPECT_NE(log.Text().find("   1 created in NETMAIL"), std::string::npos);
  std::vector<std::string> seen;
  Body([&](Message& m) {
    seen.push_back(std::string(m.from_name.view()) + "|" + std::string(m.to_name.view()) + "|" +
                   std::string(m.subject.view()) + "|" + std::string(m.date_text.view()));
    EXPECT_EQ(m.from_address, (NetAddress{2, 240, 5, 0}));
    EXPECT_EQ(m.to_address, (NetAddress{2, 240, 100, 1}));
    EXPECT_TRUE(m.attributes.has(kAttrPRIVATE));
    EXPECT_TRUE(m.attributes.has(kAttrFILE));
    EXPECT_FALSE(m.attributes.has(kAttrCRASH));
    EXPECT_EQ(m.msgid_kludge.view(), "\x01MSGID: 2:240/5 0badf00d\r");
    EXPECT_NE(Message_Get_Last_Via(m), nullptr);  // our own Via line came back
    m.attributes.remove(kAttrCHANGED);
    return true;
  });
  Run();
  EXPECT_EQ(seen, (std::vector<std::string>{"Anna|Sysop|Subject of Anna|05 Mar 03  07:04:00"}));
  EXPECT_EQ(area.open_count, 0);
  EXPECT_TRUE(area.scan_stack.empty());
}

// The base stays open between stores; files removed or replaced meanwhile
// (a sysop's tool) are followed: nothing goes into a file that lost its name.
TEST_F(MkAreaTest, BaseKeptOpenFollowsReplacedFiles) {
  ASSERT_TRUE(Store("Anna", "one\r"));
  ASSERT_TRUE(area.parked);
  for (const char* ext : {".jhr", ".jdt", ".jdx", ".jlr"})
    unlink(dir.Path(std::string("netmail") + ext).c_str());
  ASSERT_TRUE(Store("Bert", "two\r"));
  EXPECT_EQ(Walk_Headers(), 1);
  // A base made anew by another program under the same names.
  for (const char* ext : {".jhr", ".jdt", ".jdx", ".jlr"})
    unlink(dir.Path(std::string("netmail") + ext).c_str());
  {
    JamMsgBase other;
    other.Set_Path(dir.Path("netmail"));
    ASSERT_EQ(other.Create_Base(0, 0), 0);
  }
  ASSERT_TRUE(Store("Carl", "three\r"));
  ASSERT_TRUE(Store("Dora", "four\r"));
  EXPECT_EQ(Walk_Headers(), 2);
  std::vector<std::string> seen;
  Body([&](Message& m) {
    seen.push_back(std::string(m.from_name.view()));
    m.attributes.remove(kAttrCHANGED);
    return true;
  });
  Run();
  EXPECT_EQ(seen, (std::vector<std::string>{"Carl", "Dora"}));
  area.Done();
  EXPECT_FALSE(area.parked);
}

// Many areas keep their bases open at once only up to a limit: the one
// used longest ago is closed, so descriptors never run out, and it opens
// again when it is used next.
TEST_F(MkAreaTest, KeptOpenBasesStayWithinTheLimit) {
  auto open_descriptors = [] {
    return std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                         std::filesystem::directory_iterator{});
  };
  const auto before = open_descriptors();
  constexpr int kAreas = static_cast<int>(kMaxParkedBases) + 8;
  std::vector<std::unique_ptr<MkArea>> areas;
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < kAreas; ++i) {
      if (round == 0) {
        areas.push_back(std::make_unique<MkArea>());
        areas.back()->Init(kStmtMKAREA, nullptr);
        areas.back()->Set_Name("AREA" + std::to_string(i));
        areas.back()->area_path = dir.Path("AREA" + std::to_string(i));
        areas.back()->type_letter = "JSH"[i % 3];
        areas.back()->board = 1;
      }
      Message m;
      m.from_name = New_Str("Anna");
      m.to_name = New_Str("Sysop");
      m.subject = New_Str("round " + std::to_string(round));
      m.from_address = NetAddress{2, 240, 5, 0};
      m.to_address = NetAddress{2, 240, 100, 0};
      Message_Append_Textline(m, "text\r");
      ASSERT_TRUE(areas[static_cast<std::size_t>(i)]->Add_Message(m)) << i;
    }
    // Each kept base holds at most five descriptors (Hudson).
    EXPECT_LE(open_descriptors() - before, static_cast<long>(5 * kMaxParkedBases)) << round;
    int parked = 0;
    for (const auto& a : areas) parked += a->parked ? 1 : 0;
    EXPECT_EQ(parked, static_cast<int>(kMaxParkedBases));
  }
  // Done closes them: each kept base held at least two descriptors.
  const auto kept = open_descriptors();
  for (auto& a : areas) {
    a->Done();
    EXPECT_FALSE(a->parked);
  }
  EXPECT_LE(open_descriptors(), kept - static_cast<long>(2 * kMaxParkedBases));
}

// A scan that stores into its own area, rewrites some messages and kills
// others visits every message once, under its own number.
TEST_F(MkAreaTest, ScanStoringRewritingAndKillingInItsOwnArea) {
  for (const char* who : {"Keep", "Kill", "Change", "Copy", "Last"}) ASSERT_TRUE(Store(who, "text\r"));
  LogCapture log;
  std::vector<std::string> seen;
  Body([&](Message& m) {
    const std::string from(m.from_name.view());
    seen.push_back(std::to_string(area.Get_Current_Number()) + " " + from);
    m.attributes.remove(kAttrCHANGED);
    if (from == "Kill") m.killed = true;
    if (from == "Change") {
      Message_Set_Subject(m, "changed");
      m.attributes.add(kAttrCHANGED);
    }
    if (from == "Copy") {
      Message copy;
      Message_Derive(copy, m);
      copy.from_name = New_Str("New");
      EXPECT_TRUE(area.Add_Message(copy));
    }
    return true;
  });
  Run();
  EXPECT_EQ(seen, (std::vector<std::string>{"1 Keep", "2 Kill", "3 Change", "4 Copy", "5 Last"}));
  EXPECT_NE(log.Text().find("   3 update as 6 in NETMAIL"), std::string::npos) << log.Text();
  EXPECT_NE(log.Text().find("   7 created in NETMAIL"), std::string::npos) << log.Text();
  EXPECT_EQ(area.open_count, 0);
  EXPECT_EQ(Walk_Headers(), 7);

  // A second scan finds the survivors and the two new messages.
  seen.clear();
  delete scan.first_child;
  Body([&](Message& m) {
    seen.push_back(std::to_string(area.Get_Current_Number()) + " " + std::string(m.from_name.view()));
    m.attributes.remove(kAttrCHANGED);
    return true;
  });
  Run();
  EXPECT_EQ(seen, (std::vector<std::string>{"1 Keep", "4 Copy", "5 Last", "6 Change", "7 New"}));
  JamMsgBase base;
  base.Set_Path(dir.Path("NETMAIL"));
  ASSERT_EQ(base.Open_Base(), 0);
  base.Set_Position(6);
  base.Load_Header();
  EXPECT_EQ(base.Get_Subject(), "changed");
  // The old headers stay whole, marked deleted.
  const std::string jhr = Jhr();
  std::vector<uint32_t> deleted;
  for (std::size_t p = 1024; p + 76 <= jhr.size();) {
    const auto* b = reinterpret_cast<const uint8_t*>(jhr.data() + p);
    if (Get_Long(b + 52) & JamAttribute::kDeleted) deleted.push_back(Get_Long(b + 48));
    p += 76 + Get_Long(b + 8);
  }
  EXPECT_EQ(deleted, (std::vector<uint32_t>{2, 3}));
  EXPECT_NE(jhr.find("Subject of Change"), std::string::npos);
}

// Netmail from a JAM base holds whole addresses and no INTL; stored into a
// *.MSG folder, whose header holds net and node only, it reads back with
// its zones and points.
TEST_F(MkAreaTest, NetmailIntoAFolderKeepsZonesAndPoints) {
  const std::pair<NetAddress, NetAddress> mails[] = {
      {{46, 3, 90, 0}, {21, 3, 49, 0}},
      {{46, 3, 90, 5}, {21, 3, 49, 0}},
      {{2, 240, 5, 3}, {2, 240, 100, 7}},
  };
  for (const auto& [from, to] : mails) {
    Message m;
    m.from_name = New_Str("Anna");
    m.to_name = New_Str("Sysop");
    m.subject = New_Str("Hello");
    m.date_text = New_Str("05 Mar 03  07:04:09");
    m.from_address = from;
    m.to_address = to;
    Message_Append_Textline(m, "text\r");
    ASSERT_TRUE(area.Add_Message(m));
  }
  dir.MakeDir("folder");
  FidoArea folder;
  folder.Init(kStmtFIDOAREA, nullptr);
  folder.Set_Name("FOLDER");
  folder.directory = dir.Dir() + "folder/";
  Body([&](Message& m) {
    EXPECT_TRUE(folder.Add_Message(m));
    m.attributes.remove(kAttrCHANGED);
    return true;
  });
  Run();
  std::vector<std::pair<NetAddress, NetAddress>> back;
  ASSERT_TRUE(folder.First_Message(0));
  do {
    Message m;
    ASSERT_TRUE(folder.Read_Message(m, true));
    back.emplace_back(m.from_address, m.to_address);
  } while (folder.Next_Message(0));
  folder.Done();
  EXPECT_EQ(back, (std::vector<std::pair<NetAddress, NetAddress>>(std::begin(mails), std::end(mails))));
}

// A scan of the area inside a scan of the same area: the outer one goes on
// from its own place, up to its own highest number, after the inner one.
TEST_F(MkAreaTest, ScanInsideAScanOfTheSameArea) {
  for (const char* who : {"A", "B", "C"}) ASSERT_TRUE(Store(who, "text\r"));
  ScanStatement inner;
  inner.Init(kStmtSCAN, nullptr);
  inner.area = &area;
  std::vector<std::string> outer_seen, inner_seen;
  inner.first_child = new Probe([&](Message& m) {
    inner_seen.push_back(std::to_string(area.Get_Current_Number()));
    m.attributes.remove(kAttrCHANGED);
    return true;
  });
  Body([&](Message& m) {
    outer_seen.push_back(std::to_string(area.Get_Current_Number()) + " " + std::string(m.from_name.view()));
    m.attributes.remove(kAttrCHANGED);
    Message copy;
    Message_Derive(copy, m);
    EXPECT_TRUE(area.Add_Message(copy));
    inner_seen.push_back("|");
    Message none;
    inner.Execute(none);
    return true;
  });
  Run();
  inner.Done();
  EXPECT_EQ(outer_seen, (std::vector<std::string>{"1 A", "2 B", "3 C"}));
  EXPECT_EQ(inner_seen, (std::vector<std::string>{"|", "1", "2", "3", "4", "|", "1", "2", "3", "4", "5", "|",
                                                  "1", "2", "3", "4", "5", "6"}));
  EXPECT_EQ(area.open_count, 0);
  EXPECT_FALSE(area.base);
  EXPECT_TRUE(area.scan_stack.empty());
}

TEST_F(MkAreaTest, EmptyBaseIsClosedAgain) {
  Body([](Message&) { return true; });
  Run();
  EXPECT_TRUE(dir.Exists("netmail.jhr"));
  EXPECT_EQ(area.open_count, 0);
  EXPECT_FALSE(area.base);
}

TEST_F(MkAreaTest, DeletedMessagesAtTheEndEndTheScan) {
  for (const char* who : {"A", "B", "C"}) ASSERT_TRUE(Store(who, "x\r"));
  {
    JamMsgBase base;
    base.Set_Path(dir.Path("NETMAIL"));
    ASSERT_EQ(base.Open_Base(), 0);
    for (int n : {2, 3}) {
      base.Set_Position(n);
      base.Load_Header();
      base.Delete_Msg();
    }
  }
  std::vector<std::string> seen;
  Body([&](Message& m) {
    seen.emplace_back(m.from_name.view());
    return true;
  });
  Run();
  EXPECT_EQ(seen, (std::vector<std::string>{"A"}));
}

TEST_F(MkAreaTest, DamagedBaseAndDamagedMessage) {
  ASSERT_TRUE(Store("A", "x\r"));
  ASSERT_TRUE(Store("B", "x\r"));
  ASSERT_TRUE(Store("C", "x\r"));
  const std::string good = Jhr();
  // Message 2's header loses its signature: it is passed over.
  std::string jhr = good;
  const std::string jdx = dir.Read("netmail.jdx");
  jhr[Get_Long(reinterpret_cast<const uint8_t*>(jdx.data()) + 12)] = 'x';
  dir.Write("netmail.jhr", jhr);
  {
    LogCapture log;
    std::vector<std::string> seen;
    Body([&](Message& m) {
      seen.emplace_back(m.from_name.view());
      m.attributes.remove(kAttrCHANGED);
      return true;
    });
    Run();
    EXPECT_EQ(seen, (std::vector<std::string>{"A", "C"}));
    EXPECT_NE(log.Text().find("Error in MKAREA API : 5000 in Read Msgbase 2"), std::string::npos)
        << log.Text();
  }
  ErrorFlag = false;
  // A base header without its signature: nothing is written, and a store
  // fails. The base kept open since the last store finds it under the lock
  // its write takes (taking the base up reads no header).
  jhr = good;
  jhr[1] = 'X';
  dir.Write("netmail.jhr", jhr);
  LogCapture log;
  EXPECT_FALSE(Store("D", "x\r"));
  EXPECT_NE(log.Text().find("Error in MKAREA API : 5000 in Close New"), std::string::npos) << log.Text();
  EXPECT_EQ(Jhr(), jhr);
  EXPECT_EQ(area.open_count, 0);
  ErrorFlag = false;
}

// Another program holds the base's lock for as long as the rewrite waits:
// the write fails, is reported once, and the old message stays.
TEST_F(MkAreaTest, FailedRewriteKeepsTheOldMessage) {
  ASSERT_TRUE(Store("A", "x\r"));
  const std::string jhr = Jhr();
  HolderProcessForTest other(Byte_Lock_For_Test(dir.Path("netmail.jhr"), 0));
  ASSERT_TRUE(other.held());
  BaseLockTries = 2;
  BaseLockPauseMs = 0;
  LogCapture log;
  Body([&](Message& m) {
    Message_Set_Subject(m, "changed");
    m.attributes.add(kAttrCHANGED);
    return true;
  });
  Run();
  other.Release();
  EXPECT_EQ(log.Count("Error in MKAREA API : 5 in Close New"), 1) << log.Text();
  EXPECT_EQ(log.Count("W "), 0);
  EXPECT_EQ(Jhr(), jhr);
  EXPECT_EQ(area.open_count, 0);
  ErrorFlag = false;
}

TEST_F(MkAreaTest, MonthNames) {
  EXPECT_EQ(Mkarea_Month_Name(0), "???");
  EXPECT_EQ(Mkarea_Month_Name(5), "May");
  EXPECT_EQ(Mkarea_Month_From_Name("dec"), 12);
  EXPECT_EQ(Mkarea_Month_From_Name("Foo"), 0);
}

TEST_F(MkAreaTest, HeaderDateWithMonthZero) {
  ASSERT_TRUE(Store("A", "x\r", "garbage"));  // keeps the time of writing
  {
    JamMsgBase base;
    base.Set_Path(dir.Path("NETMAIL"));
    ASSERT_EQ(base.Open_Base(), 0);
  }
  // A date written at 0 seconds since 1970 reads as 01 Jan 70.
  std::string jhr = Jhr();
  Put_Long(reinterpret_cast<uint8_t*>(jhr.data()) + 1024 + 36, 0);
  dir.Write("netmail.jhr", jhr);
  std::vector<std::string> dates;
  Body([&](Message& m) {
    dates.emplace_back(m.date_text.view());
    m.attributes.remove(kAttrCHANGED);
    return true;
  });
  Run();
  EXPECT_EQ(dates, (std::vector<std::string>{"01 Jan 70  00:00:00"}));
}

}  // namespace
}  // namespace zelnor
