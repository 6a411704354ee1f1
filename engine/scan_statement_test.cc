#include "engine/scan_statement.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/file_info.h"
#include "base/globals.h"
#include "base/keyword_codes.h"
#include "base/log.h"
#include "core/message.h"
#include "messages/fido_area.h"
#include "messages/msg_header.h"
#include "platform/clock.h"
#include "platform/temp_dir_for_test.h"
#include "tests/support/log_capture.h"
#include "tests/support/memory_area.h"
#include "tests/support/probe_statement.h"

namespace zelnor {
namespace {

using test::Probe;

// The stand-in for RELOAD: counts its runs.
int reloads = 0;
class FakeReload : public Statement {
 public:
  bool Execute(Message&) override {
    ++reloads;
    return true;
  }
};
Statement* Make_Fake_Reload(Statement*) { return new FakeReload(); }

std::string Msg_File(const std::string& from) {
  MsgHeader h;
  h.from_name = from;
  h.to_name = "Sysop";
  uint8_t b[kMsgHeaderSize];
  Msg_Header_Encode(h, b);
  return std::string(reinterpret_cast<char*>(b), kMsgHeaderSize) + "Hi\r" + std::string(1, '\0');
}

class ScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A scan that touched its stamp waits for the clock's next 2-second
    // step: the test clock makes that wait take no time. It stands a little
    // ahead, so the files the tests put are older than any stamp.
    Clock_Fix_For_Test(Clock_Now().unix_seconds + 10);
    saved_main = MainAddress;
    MainAddress = NetAddress{2, 240, 100, 0};
    saved_stamps = TimestampPath;
    TimestampPath = dir.Dir();
    dir.MakeDir("NETMAIL");
    area.Init(kStmtFIDOAREA, nullptr);
    area.Set_Name("NETMAIL");
    area.directory = dir.Path("NETMAIL/");
    scan.Init(kStmtSCAN, nullptr);
    scan.area = &area;
    reloads = 0;
    ScanStatement::Make_Reload = &Make_Fake_Reload;
  }
  void TearDown() override {
    scan.Done();
    area.Done();
    ScanStatement::Make_Reload = saved_reload;
    MainAddress = saved_main;
    TimestampPath = saved_stamps;
    PendingLogHeader.clear();
    Clock_Release_For_Test();
  }
  void Put(int n, const std::string& from) {
    dir.Write("NETMAIL/" + std::to_string(n) + ".msg", Msg_File(from));
  }
  // The body: one probe.
  void Body(std::function<bool(Message&)> f) { scan.first_child = new Probe(std::move(f)); }
  bool Run() {
    Message outer;
    return scan.Execute(outer);
  }

  TempDirForTest dir;
  FidoArea area;
  ScanStatement scan;
  NetAddress saved_main;
  PString saved_stamps;
  Statement* (*saved_reload)(Statement*) = ScanStatement::Make_Reload;
};

TEST_F(ScanTest, EmptyAreaTouchesNoStamp) {
  LogCapture log;
  scan.stamp_name = "LAST";
  int runs = 0;
  Body([&](Message&) { return ++runs, true; });
  EXPECT_TRUE(Run());
  EXPECT_EQ(runs, 0);
  EXPECT_FALSE(dir.Exists("LAST.TIM"));
  EXPECT_TRUE(area.scan_stack.empty());  // End_Scan was called
  EXPECT_EQ(log.Count("@ "), 1);
  EXPECT_NE(log.Text().find("Scanning NETMAIL"), std::string::npos);
}

TEST_F(ScanTest, AreaThatCannotBeScanned) {
  LogCapture log;
  MemoryArea memory;  // its Begin_Scan answers false
  memory.Set_Name("TEXTS");
  scan.area = &memory;
  EXPECT_TRUE(Run());
  EXPECT_NE(log.Text().find("Out of Memory SCAN TEXTS"), std::string::npos);
  EXPECT_EQ(log.Count("Scanning"), 0);
}

// REPEATSCAN in every pass: three passes, the later ones headed " repeat "
// and started with a reload; the request of the third pass stays unserved.
TEST_F(ScanTest, RepeatScanRunsAtMostThreePasses) {
  LogCapture log;
  Put(1, "Anna");
  int passes = 0;
  Body([&](Message& m) {
    ++passes;
    Log_Line("pass", 'M');
    m.attributes.add(kAttrREPEATSCAN);
    return true;
  });
  EXPECT_TRUE(Run());
  EXPECT_EQ(passes, 3);
  EXPECT_EQ(reloads, 2);
  EXPECT_EQ(log.Count("\" "), 3);
  EXPECT_EQ(log.Count("1 repeat Anna"), 2);
}

// A reload that cannot be built fails the pass: the body does not run
// again and the message is neither deleted nor written back.
TEST_F(ScanTest, ReloadThatCannotBeBuiltFailsThePass) {
  LogCapture log;
  Put(1, "Anna");
  const std::string before = dir.Read("NETMAIL/1.msg");
  ScanStatement::Make_Reload = [](Statement*) -> Statement* { return nullptr; };
  int passes = 0;
  Body([&](Message& m) {
    ++passes;
    m.attributes.add(kAttrREPEATSCAN);
    m.attributes.add(kAttrCHANGED);
    return true;
  });
  EXPECT_TRUE(Run());
  EXPECT_EQ(passes, 1);
  EXPECT_EQ(log.Count("Out of Memory RELOAD"), 1);
  EXPECT_EQ(dir.Read("NETMAIL/1.msg"), before);
  EXPECT_TRUE(ErrorFlag);
  ErrorFlag = false;
}

// A pass that ends early (as BOUNCE ends it) skips the rest of the body,
// also past the end of an enclosing list, and the next pass starts from the
// top; the third pass, which no other follows, is never ended.
TEST_F(ScanTest, EndedPassSkipsTheRestOfTheBody) {
  Put(1, "Anna");
  std::vector<std::string> ran;
  auto* block = new Statement();
  block->Init(kStmtBLOCK, nullptr);
  block->first_child = new Probe([&](Message& m) {
    ran.push_back(m.scan_pass == Message::ScanPass::kRepeatable ? "end" : "last");
    if (m.scan_pass == Message::ScanPass::kRepeatable) m.scan_pass = Message::ScanPass::kEnded;
    m.attributes.add(kAttrREPEATSCAN);
    return true;
  });
  block->first_child->next_sibling = new Probe([&](Message&) { return ran.push_back("inner"), true; });
  scan.first_child = block;
  block->next_sibling = new Probe([&](Message&) { return ran.push_back("after"), true; });
  EXPECT_TRUE(Run());
  EXPECT_EQ(ran, (std::vector<std::string>{"end", "end", "last", "inner", "after"}));
  EXPECT_EQ(reloads, 2);
}

TEST_F(ScanTest, KilledAndChangedMessages) {
  LogCapture log;
  Put(1, "Kill me");
  Put(2, "Change me");
  Put(3, "Fail me");
  Put(4, "Leave me");
  Body([&](Message& m) {
    const std::string from(m.from_name.view());
    if (from == "Kill me") {
      m.killed = true;
      m.attributes.add(kAttrREPEATSCAN);  // no further pass for a killed message
    }
    if (from == "Change me") m.attributes.add(kAttrCHANGED);
    if (from == "Fail me") {
      m.attributes.add(kAttrCHANGED);
      return false;  // neither deleted nor written back
    }
    return true;
  });
  const std::string failed_before = dir.Read("NETMAIL/3.msg");
  EXPECT_TRUE(Run());
  EXPECT_EQ(reloads, 0);
  EXPECT_FALSE(dir.Exists("NETMAIL/1.msg"));
  // Reading marks a message without this system's Via line as changed, so
  // the untouched one is written back too.
  EXPECT_EQ(log.Count("2 updated in NETMAIL"), 1);
  EXPECT_EQ(log.Count("4 updated in NETMAIL"), 1);
  EXPECT_EQ(log.Count("updated in"), 2) << log.Text();
  EXPECT_EQ(dir.Read("NETMAIL/3.msg"), failed_before);
  EXPECT_TRUE(dir.Exists("NETMAIL/4.msg"));
}

// Messages the body writes into the scanned folder are visited after the
// last one; the stamp file is made at the end, and the next run with it
// finds nothing newer.
TEST_F(ScanTest, NewMessagesAndTheStampFile) {
  Put(1, "Anna");
  Put(2, "Bert");
  scan.stamp_name = "LAST";
  std::vector<std::string> seen;
  Body([&](Message& m) {
    seen.emplace_back(m.from_name.view());
    if (m.from_name.view() == "Anna") {
      Message copy;
      copy.from_name = New_Str("Copy");
      area.Add_Message(copy);
    }
    return true;
  });
  EXPECT_TRUE(Run());
  EXPECT_EQ(seen, (std::vector<std::string>{"Anna", "Bert", "Copy"}));
  EXPECT_TRUE(dir.Exists("last.tim"));  // a new stamp file is named in lower case
  const uint32_t stamp = File_Time(dir.Path("LAST.TIM"));
  seen.clear();
  EXPECT_TRUE(Run());
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(scan.since, stamp);
  EXPECT_EQ(File_Time(dir.Path("LAST.TIM")), stamp);  // nothing reached: not touched
}

// A stamp file whose path would pass 255 bytes is never cut into another
// name: error 206, and the scan does nothing.
TEST_F(ScanTest, StampPathThatDoesNotFit) {
  LogCapture log;
  Put(1, "Anna");
  const std::string sub(250 - dir.Dir().size(), 's');
  dir.MakeDir(sub);
  TimestampPath = dir.Path(sub + "/");
  scan.stamp_name = "LAST";
  int seen = 0;
  Body([&](Message&) {
    ++seen;
    return true;
  });
  EXPECT_TRUE(Run());
  EXPECT_EQ(seen, 0);
  EXPECT_TRUE(ErrorFlag);
  EXPECT_EQ(log.Count("Name too long : " + dir.Path(sub).substr(0, 200)), 1) << log.Text();
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path(sub)));
}

// A scan nested in the body of another leaves the outer heading in force.
TEST_F(ScanTest, NestedScanRestoresTheHeading) {
  Put(1, "Anna");
  Put(2, "Bert");
  ScanStatement* inner = new ScanStatement();
  inner->Init(kStmtSCAN, nullptr);
  inner->area = &area;
  std::vector<std::string> outer_seen;
  std::vector<int32_t> inner_seen;
  inner->first_child =
      new Probe([&](Message&) { return inner_seen.push_back(area.Get_Current_Number()), true; });
  Body([&](Message& m) {
    outer_seen.emplace_back(m.from_name.view());
    const PString before = PendingLogHeader;
    Message any;
    inner->Execute(any);
    EXPECT_EQ(PendingLogHeader.view(), before.view());
    return true;
  });
  EXPECT_TRUE(Run());
  EXPECT_EQ(outer_seen, (std::vector<std::string>{"Anna", "Bert"}));
  EXPECT_EQ(inner_seen, (std::vector<int32_t>{1, 2, 1, 2}));
  inner->Done();
  delete inner;
}

}  // namespace
}  // namespace zelnor
