#include "engine/scan_statement.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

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

// Messages the body writes into the scanned folder are not met again by the
// same scan, not even by its look for mail that arrived meanwhile (an answer
// would be answered again, without end); the stamp file is made at the end,
// and the next run with it finds nothing new, the written ones included.
// Mail another program puts in meanwhile is met in the same run.
TEST_F(ScanTest, NewMessagesAndTheStampFile) {
  Put(1, "Anna");
  Put(2, "Bert");
  scan.stamp_name = "LAST";
  std::vector<std::string> seen;
  Body([&](Message& m) {
    seen.emplace_back(m.from_name.view());
    Message copy;
    copy.from_name = New_Str("Copy of " + std::string(m.from_name.view()));
    area.Add_Message(copy);
    if (m.from_name.view() == "Bert") Put(9, "Elsewhere");
    return true;
  });
  EXPECT_TRUE(Run());
  EXPECT_EQ(seen, (std::vector<std::string>{"Anna", "Bert", "Elsewhere"}));
  // The three copies took the free numbers 3, 4 and 5.
  EXPECT_TRUE(dir.Exists("NETMAIL/5.msg"));
  EXPECT_TRUE(dir.Exists("last.tim"));  // a new stamp file is named in lower case
  EXPECT_FALSE(dir.Exists("last.tij"));  // the journal went into it
  const uint32_t stamp = File_Time(dir.Path("LAST.TIM"));
  seen.clear();
  EXPECT_TRUE(Run());
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(scan.since, stamp);
  EXPECT_EQ(File_Time(dir.Path("LAST.TIM")), stamp);  // nothing reached: not touched
}

// Without a stamp the scan passes over what it wrote too; the next run
// meets everything.
TEST_F(ScanTest, UnstampedScanPassesOverItsOwnMessages) {
  Put(1, "Anna");
  int seen = 0;
  Body([&](Message&) {
    ++seen;
    Message answer;
    answer.from_name = New_Str("Answer");
    area.Add_Message(answer);
    return true;
  });
  EXPECT_TRUE(Run());
  EXPECT_EQ(seen, 1);
  seen = 0;
  EXPECT_TRUE(Run());
  EXPECT_EQ(seen, 2);
  EXPECT_TRUE(dir.Exists("NETMAIL/4.msg"));
  EXPECT_FALSE(dir.Exists("NETMAIL/5.msg"));
}

// A run that was killed leaves its journal: the next run passes over what
// it names (while the message keeps the change time written there), treats
// the rest, and folds the journal into the stamp file.
TEST_F(ScanTest, JournalOfAKilledRun) {
  for (int n = 1; n <= 4; ++n) Put(n, "Sender " + std::to_string(n));
  auto changed = [&](int n) {
    struct stat st {};
    ::stat(dir.Path("NETMAIL/" + std::to_string(n) + ".msg").c_str(), &st);
    return std::to_string(int64_t{st.st_ctim.tv_sec} * 1000000000 + st.st_ctim.tv_nsec);
  };
  // 1 and 3 were done; 2 was changed after its line; the last line is cut.
  dir.Write("last.tij", "ZLNR SCAN JOURNAL 1\n1 " + changed(1) + "\n2 5\n3 " + changed(3) + "\n4 " +
                            changed(4).substr(0, 6));
  scan.stamp_name = "LAST";
  std::vector<int32_t> seen;
  Body([&](Message&) { return seen.push_back(area.Get_Current_Number()), true; });
  EXPECT_TRUE(Run());
  EXPECT_EQ(seen, (std::vector<int32_t>{2, 4}));
  EXPECT_FALSE(dir.Exists("last.tij"));
  const std::string stamp = dir.Read("last.tim");
  EXPECT_EQ(stamp.rfind("ZLNR SCAN 2\n", 0), 0u) << stamp;
  for (int n = 1; n <= 4; ++n) EXPECT_NE(stamp.find("\n" + std::to_string(n) + " "), std::string::npos) << n;
  seen.clear();
  EXPECT_TRUE(Run());
  EXPECT_TRUE(seen.empty());
}

// The clock stood two hours ahead for one run and was then put back: the
// stamp it left lies ahead of the clock, which is logged, and new mail is
// met all the same; what that run treated is not met again.
TEST_F(ScanTest, ClockPutBack) {
  const int64_t now = Clock_Now().unix_seconds;
  Put(1, "Anna");
  Put(2, "Bert");
  scan.stamp_name = "LAST";
  std::vector<std::string> seen;
  Body([&](Message& m) { return seen.emplace_back(m.from_name.view()), true; });
  Clock_Fix_For_Test(now + 2 * 3600);
  EXPECT_TRUE(Run());
  EXPECT_EQ(seen, (std::vector<std::string>{"Anna", "Bert"}));
  Clock_Fix_For_Test(now + 60);
  Put(3, "Cleo");
  seen.clear();
  LogCapture log;
  EXPECT_TRUE(Run());
  EXPECT_EQ(seen, (std::vector<std::string>{"Cleo"}));
  EXPECT_EQ(log.Count("! "), 1) << log.Text();
  EXPECT_EQ(log.Count("Clock put back, stamp lies ahead of it : "), 1) << log.Text();
  // The stamp now follows the clock: no more lines.
  Put(4, "Dora");
  seen.clear();
  log.Clear();
  EXPECT_TRUE(Run());
  EXPECT_EQ(seen, (std::vector<std::string>{"Dora"}));
  EXPECT_EQ(log.Count("! "), 0) << log.Text();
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
