// MKAREA over the Squish, Ezycom-style and Hudson bases: the same scans as
// over JAM, and two processes storing into one base at once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/globals.h"
#include "base/keyword_codes.h"
#include "base/log.h"
#include "core/message.h"
#include "engine/scan_statement.h"
#include "msgbase/ezy_msg_base.h"
#include "msgbase/hudson_msg_base.h"
#include "msgbase/mk_area.h"
#include "msgbase/msgbase_support.h"
#include "msgbase/squish_msg_base.h"
#include "platform/fault_seam.h"
#include "platform/file_io.h"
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

class MkAreaFormatsTest : public ::testing::TestWithParam<char> {
 protected:
  void SetUp() override {
    saved_main = MainAddress;
    MainAddress = NetAddress{2, 240, 100, 0};
    dir.MakeDir("base/area1");
    Setup_Area(area);
    scan.Init(kStmtSCAN, nullptr);
    scan.area = &area;
  }
  void TearDown() override {
    scan.Done();
    area.Done();
    MainAddress = saved_main;
    PendingLogHeader.clear();
  }

  void Setup_Area(MkArea& a) {
    a.Init(kStmtMKAREA, nullptr);
    a.Set_Name("NETMAIL");
    a.type_letter = GetParam();
    // As the configuration reader hands it over: upper case.
    a.area_path = GetParam() == 'S' || GetParam() == 'J' ? dir.Path("BASE/NETMAIL") : dir.Path("BASE");
    a.board = 3;
  }

  static bool Store(MkArea& a, const std::string& from, const std::string& text) {
    Message m;
    m.from_name = New_Str(from);
    m.to_name = New_Str("Sysop");
    m.subject = New_Str("Subject of " + from);
    m.date_text = New_Str("05 Mar 03  07:04:09");
    m.from_address = NetAddress{2, 240, 5, 0};
    m.to_address = NetAddress{2, 240, 100, 0};
    m.attributes.add(kAttrPRIVATE);
    m.msgid_kludge = New_Str("\x01MSGID: 2:240/5 0badf00d\r");
    Message_Append_Textline(m, text);
    return a.Add_Message(m);
  }

  void Body(std::function<bool(Message&)> f) {
    delete scan.first_child;
    scan.first_child = new Probe(std::move(f));
  }
  void Run() {
    Message outer;
    scan.Execute(outer);
  }

  TempDirForTest dir;
  MkArea area;
  ScanStatement scan;
  NetAddress saved_main;
};

TEST_P(MkAreaFormatsTest, StoredMessagesReadBack) {
  ASSERT_TRUE(Store(area, "Anna", "Hello there\r"));
  EXPECT_EQ(area.open_count, 0);
  std::vector<std::string> seen;
  Body([&](Message& m) {
    seen.push_back(std::string(m.from_name.view()) + "|" + std::string(m.to_name.view()) + "|" +
                   std::string(m.subject.view()) + "|" + std::string(m.date_text.view()));
    EXPECT_EQ(m.from_address, (NetAddress{2, 240, 5, 0}));
    EXPECT_EQ(m.to_address, (NetAddress{2, 240, 100, 0}));
    EXPECT_TRUE(m.attributes.has(kAttrPRIVATE));
    EXPECT_FALSE(m.attributes.has(kAttrCRASH));
    EXPECT_EQ(m.msgid_kludge.view(), "\x01MSGID: 2:240/5 0badf00d\r");
    EXPECT_NE(Message_Get_Last_Via(m), nullptr);
    m.attributes.remove(kAttrCHANGED);
    return true;
  });
  Run();
  EXPECT_EQ(seen, (std::vector<std::string>{"Anna|Sysop|Subject of Anna|05 Mar 03  07:04:00"}));
  EXPECT_EQ(area.open_count, 0);
  EXPECT_TRUE(area.scan_stack.empty());
}

// A scan that stores into its own area, rewrites some messages and kills
// others visits every message once, under its own number.
TEST_P(MkAreaFormatsTest, ScanStoringRewritingAndKillingInItsOwnArea) {
  for (const char* who : {"Keep", "Kill", "Change", "Copy", "Last"}) ASSERT_TRUE(Store(area, who, "text\r"));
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
  EXPECT_EQ(log.Count("W "), 2) << log.Text();
  EXPECT_EQ(area.open_count, 0);

  seen.clear();
  std::vector<std::string> subjects;
  Body([&](Message& m) {
    seen.push_back(std::to_string(area.Get_Current_Number()) + " " + std::string(m.from_name.view()));
    subjects.push_back(std::string(m.subject.view()));
    m.attributes.remove(kAttrCHANGED);
    return true;
  });
  Run();
  EXPECT_EQ(seen, (std::vector<std::string>{"1 Keep", "4 Copy", "5 Last", "6 Change", "7 New"}));
  EXPECT_EQ(subjects[3], "changed");
}

TEST_P(MkAreaFormatsTest, DeletedMessagesAtTheEndEndTheScan) {
  for (const char* who : {"A", "B", "C"}) ASSERT_TRUE(Store(area, who, "t\r"));
  Body([&](Message& m) {
    m.attributes.remove(kAttrCHANGED);
    if (std::string(m.from_name.view()) != "A") m.killed = true;
    return true;
  });
  Run();
  std::vector<std::string> seen;
  Body([&](Message& m) {
    seen.push_back(std::string(m.from_name.view()));
    m.attributes.remove(kAttrCHANGED);
    return true;
  });
  Run();
  EXPECT_EQ(seen, (std::vector<std::string>{"A"}));
  EXPECT_EQ(area.open_count, 0);
}

// Two copies of the program store into one base at the same time: every
// message arrives whole, none overwrites another.
TEST_P(MkAreaFormatsTest, TwoCopiesStoringAtOnce) {
  ASSERT_TRUE(Store(area, "First", "t\r"));
  constexpr int kEach = 40;
  std::vector<pid_t> kids;
  for (const char* who : {"One", "Two"}) {
    pid_t pid = fork();
    if (pid == 0) {
      BaseLockPauseMs = 2;
      BaseLockTries = 5000;
      MkArea mine;
      Setup_Area(mine);
      bool ok = true;
      for (int i = 0; i < kEach && ok; ++i)
        ok = Store(mine, who, std::string(who) + " " + std::to_string(i) + "\r");
      mine.Done();
      _exit(ok ? 0 : 1);
    }
    kids.push_back(pid);
  }
  for (pid_t pid : kids) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::map<std::string, int> count;
  std::vector<int32_t> numbers;
  Body([&](Message& m) {
    numbers.push_back(area.Get_Current_Number());
    const std::string from(m.from_name.view());
    std::string first;
    for (const TextLine* l = m.first_line; l != nullptr; l = l->next) {
      first = std::string(l->text.view());
      break;
    }
    if (from != "First") {
      EXPECT_EQ(first.substr(0, from.size()), from) << first;
    }
    ++count[from];
    m.attributes.remove(kAttrCHANGED);
    return true;
  });
  Run();
  EXPECT_EQ(count["One"], kEach);
  EXPECT_EQ(count["Two"], kEach);
  EXPECT_EQ(count["First"], 1);
  ASSERT_EQ(numbers.size(), 2u * kEach + 1);
  for (std::size_t i = 0; i < numbers.size(); ++i) EXPECT_EQ(numbers[i], static_cast<int32_t>(i + 1));
}

// Another program holds the base's lock (Squish: byte 0 of the data file;
// Hudson: byte 406 of msginfo.bbs; Ezycom-style: the text file open
// deny-write): the store fails with 5 and writes nothing; once the other
// program lets go it succeeds.
using MkAreaLinkTest = MkAreaFormatsTest;

TEST_P(MkAreaFormatsTest, ALockHeldElsewhereRefusesTheStore) {
  ASSERT_TRUE(Store(area, "First", "t\r"));
  const std::string file = GetParam() == 'S'   ? dir.Path("base/netmail.sqd")
                           : GetParam() == 'H' ? dir.Path("base/msginfo.bbs")
                                               : dir.Path("base/area1/msgt003.bbs");
  auto snapshot = [&] {
    std::string all;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir.Path("base")))
      if (e.is_regular_file()) all += e.path().string() + ":" + std::to_string(e.file_size()) + ";";
    return all;
  };
  const std::string before = snapshot();
  // Another program: deny-write on the Ezycom-style text, a plain fcntl
  // lock on the byte the other formats lock.
  HolderProcessForTest other(GetParam() == 'E' ? Open_For_Test(file, 0x22)
                                                : Byte_Lock_For_Test(file, GetParam() == 'S' ? 0 : 406));
  ASSERT_TRUE(other.held());
  BaseLockTries = 3;
  BaseLockPauseMs = 0;
  LogCapture log;
  EXPECT_FALSE(Store(area, "Second", "t\r"));
  EXPECT_NE(log.Text().find("Error in MKAREA API : 5 in Close New"), std::string::npos) << log.Text();
  EXPECT_EQ(snapshot(), before);
  other.Release();
  EXPECT_TRUE(Store(area, "Third", "t\r"));
}

// A base another program replaced while it stood open (a packer writes the
// files anew and renames them over the old ones): a store takes the new
// files, and nothing goes into the old ones, which nobody reads.
class MkAreaReplacedTest : public MkAreaFormatsTest {};

TEST_P(MkAreaReplacedTest, AStoreAfterTheBaseWasReplacedGoesIntoTheNewFiles) {
  ASSERT_TRUE(Store(area, "Anna", "t\r"));
  bool replaced = false;
  Body([&](Message& m) {
    if (!replaced) {
      replaced = true;
      for (const auto& e : std::filesystem::directory_iterator(dir.Path("base"))) {
        if (!e.is_regular_file()) continue;
        const std::string name = e.path().string();
        std::filesystem::copy_file(name, name + ".pak");
        std::filesystem::rename(name + ".pak", name);
      }
      EXPECT_TRUE(Store(area, "Bert", "t\r"));
    }
    m.attributes.remove(kAttrCHANGED);
    return true;
  });
  Run();
  // Read by an area of its own, which opens the base by its names.
  MkArea fresh;
  Setup_Area(fresh);
  ScanStatement fresh_scan;
  fresh_scan.Init(kStmtSCAN, nullptr);
  fresh_scan.area = &fresh;
  std::vector<std::string> seen;
  fresh_scan.first_child = new Probe([&](Message& m) {
    seen.push_back(std::string(m.from_name.view()));
    m.attributes.remove(kAttrCHANGED);
    return true;
  });
  Message outer;
  fresh_scan.Execute(outer);
  fresh_scan.Done();
  fresh.Done();
  EXPECT_EQ(seen, (std::vector<std::string>{"Anna", "Bert"}));
}

INSTANTIATE_TEST_SUITE_P(Formats, MkAreaReplacedTest, ::testing::Values('J', 'S', 'H'),
                         [](const ::testing::TestParamInfo<char>& info) {
                           return std::string(1, info.param);
                         });

// A base's files are named in the configuration alone: a file that is a
// symbolic link is one the sysop made (the base kept on another disk), and
// the store goes through it. The link stays a link, and the next open of
// the base finds the message there.
TEST_P(MkAreaLinkTest, ABaseFileThatIsALinkIsWrittenThrough) {
  ASSERT_TRUE(Store(area, "First", "t\r"));
  area.Done();
  const std::string file = GetParam() == 'S'   ? "base/netmail.sqd"
                           : GetParam() == 'J' ? "base/netmail.jhr"
                           : GetParam() == 'H' ? "base/msginfo.bbs"
                                               : "base/area1/msgt003.bbs";
  dir.MakeDir("elsewhere");
  std::filesystem::rename(dir.Path(file), dir.Path("elsewhere/kept"));
  std::filesystem::create_symlink(dir.Path("elsewhere/kept"), dir.Path(file));
  const std::string kept = dir.Read("elsewhere/kept");
  MkArea again;
  Setup_Area(again);
  LogCapture log;
  EXPECT_TRUE(Store(again, "Second", "t\r")) << log.Text();
  again.Done();
  EXPECT_EQ(log.Text().find("Error in MKAREA API"), std::string::npos) << log.Text();
  EXPECT_NE(dir.Read("elsewhere/kept"), kept);
  EXPECT_TRUE(std::filesystem::is_symlink(dir.Path(file)));
  MkArea third;
  Setup_Area(third);
  EXPECT_TRUE(Store(third, "Third", "t\r")) << log.Text();
  third.Done();
  EXPECT_FALSE(ErrorFlag);
}

INSTANTIATE_TEST_SUITE_P(Formats, MkAreaLinkTest, ::testing::Values('S', 'E', 'H', 'J'),
                         [](const ::testing::TestParamInfo<char>& info) {
                           return std::string(1, info.param);
                         });

INSTANTIATE_TEST_SUITE_P(Formats, MkAreaFormatsTest, ::testing::Values('S', 'E', 'H'),
                         [](const ::testing::TestParamInfo<char>& info) {
                           return std::string(1, info.param);
                         });

using MkAreaFaultTest = MkAreaFormatsTest;

// A store that meets a failing call (a full disk, at every call of the
// store in turn) leaves a base the next store opens: every message stored
// before it reads back, and the failed one is absent, the stored one there
// once.
TEST_P(MkAreaFaultTest, AStoreFailingAtAnyCallLeavesTheBaseWhole) {
  LogCapture log;
  uint32_t nth = 1;
  for (; nth < 3000; ++nth) {
    SCOPED_TRACE("call " + std::to_string(nth));
    const std::string root = "run" + std::to_string(nth);
    dir.MakeDir(root + "/area1");
    MkArea a;
    Setup_Area(a);
    a.area_path = GetParam() == 'S' || GetParam() == 'J' ? dir.Path(root + "/NETMAIL") : dir.Path(root);
    ASSERT_TRUE(Store(a, "One", "First\r"));
    ASSERT_TRUE(Store(a, "Two", std::string(5000, 'x') + "\r"));
    Fault_Arm_Any(nth, ENOSPC);
    const bool stored = Store(a, "Three", "Third\r");
    const bool fired = Fault_Any_Fired();
    Fault_Disarm_All();
    EXPECT_TRUE(Store(a, "Four", "Fourth\r"));
    std::vector<std::string> seen;
    scan.area = &a;
    Body([&](Message& m) {
      seen.emplace_back(m.from_name.view());
      m.attributes.remove(kAttrCHANGED);
      return true;
    });
    Run();
    scan.area = &area;
    a.Done();
    std::vector<std::string> want{"One", "Two"};
    if (stored) want.emplace_back("Three");
    want.emplace_back("Four");
    EXPECT_EQ(seen, want);
    if (!fired) {
      EXPECT_TRUE(stored);
      break;
    }
  }
  EXPECT_GT(nth, 5u);  // the walk went over the calls of a store
}

// Every change of a stored message answers what happened, whichever call
// fails: deleting the scanned message, replacing it by a changed copy, and
// taking back a message stored in this run. An operation that answers true
// has done its work; one that answers false has reported why and left the
// base as it was, so a message is never gone without a word nor there
// twice.
TEST_P(MkAreaFaultTest, AFailingDeleteUpdateOrTakeBackIsReportedAndChangesNothing) {
  LogCapture log;
  enum Kind { kDelete, kUpdate, kTakeBack };
  struct Operation {
    Kind kind;
    // The live messages afterwards when it answers true and when it
    // answers false.
    std::vector<std::string> done, kept;
  };
  const Operation operations[] = {
      {kDelete, {"Two"}, {"One", "Two"}},
      {kUpdate, {"Two", "One changed"}, {"One", "Two"}},
      {kTakeBack, {"One", "Two"}, {"One", "Two", "Three"}},
  };
  int round = 0;
  for (const Operation& op : operations) {
    uint32_t nth = 1;
    for (; nth < 2000; ++nth) {
      SCOPED_TRACE("operation " + std::to_string(op.kind) + ", call " + std::to_string(nth));
      const std::string root = "op" + std::to_string(++round);
      dir.MakeDir(root + "/area1");
      MkArea a;
      Setup_Area(a);
      a.area_path = GetParam() == 'S' || GetParam() == 'J' ? dir.Path(root + "/NETMAIL") : dir.Path(root);
      ASSERT_TRUE(Store(a, "One", "First\r"));
      ASSERT_TRUE(Store(a, "Two", "Second\r"));
      StoredCopy stored;
      if (op.kind == kTakeBack) {
        ASSERT_TRUE(Store(a, "Three", "Third\r"));
        stored = a.last_added;
        ASSERT_EQ(stored.area, &a);
        ASSERT_NE(stored.number, 0);
      }
      // The scan stands on "One".
      ASSERT_TRUE(a.Begin_Scan());
      ASSERT_TRUE(a.First_Message(0));
      Message m;
      ASSERT_TRUE(a.Read_Message(m, true));
      ASSERT_EQ(m.from_name.view(), "One");
      if (op.kind == kUpdate) m.from_name = New_Str("One changed");
      const uint32_t errors = ErrorReports;
      Fault_Arm_Any(nth, EIO);
      bool ok = false;
      switch (op.kind) {
        case kDelete:
          ok = a.Delete_Message(m);
          break;
        case kUpdate:
          ok = a.Rewrite_Message(m);
          break;
        case kTakeBack:
          ok = a.Take_Back(stored);
          break;
      }
      const bool fired = Fault_Any_Fired();
      Fault_Disarm_All();
      const bool reported = ErrorReports != errors;
      Message_Clear(m);
      a.End_Scan();

      std::vector<std::string> live;
      scan.area = &a;
      Body([&](Message& seen) {
        live.emplace_back(seen.from_name.view());
        seen.attributes.remove(kAttrCHANGED);
        return true;
      });
      Run();
      scan.area = &area;
      a.Done();
      EXPECT_EQ(live, ok ? op.done : op.kept) << (ok ? "answered true" : "answered false");
      if (!ok) {
        EXPECT_TRUE(reported);
      }
      if (!fired) {
        EXPECT_TRUE(ok);
        break;
      }
    }
    EXPECT_GT(nth, 2u);  // the walk went over the calls of the operation
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, MkAreaFaultTest, ::testing::Values('S', 'E', 'H', 'J'),
                         [](const ::testing::TestParamInfo<char>& info) {
                           return std::string(1, info.param);
                         });

}  // namespace
}  // namespace zelnor

namespace zelnor {
namespace {

// The real Squish base read through MKAREA as a scan reads it.
TEST(MkAreaSquishFixture, MessagesReadAsAScanReadsThem) {
  const char* env = std::getenv("ZELNOR_FIXTURE_DIR");
  const std::string src = std::string(env != nullptr && *env ? env : "/work/shared/fixtures") + "/squish/";
  if (!std::filesystem::exists(src + "ru.linux.chainik.sqd")) GTEST_SKIP() << "no Squish fixture";
  TempDirForTest dir;
  for (const char* ext : {".sqd", ".sqi", ".sql"}) {
    const std::string to = dir.Path(std::string("ru.linux.chainik") + ext);
    std::filesystem::copy_file(src + "ru.linux.chainik" + ext, to);
    std::filesystem::permissions(to,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  }
  const NetAddress saved_main = MainAddress;
  MainAddress = NetAddress{2, 5020, 1, 0};
  MkArea area;
  area.Init(kStmtMKAREA, nullptr);
  area.Set_Name("CHAINIK");
  area.type_letter = 'S';
  area.area_path = dir.Path("RU.LINUX.CHAINIK");
  ScanStatement scan;
  scan.Init(kStmtSCAN, nullptr);
  scan.area = &area;
  int count = 0, msgids = 0, replies = 0;
  scan.first_child = new Probe([&](Message& m) {
    ++count;
    EXPECT_EQ(area.Get_Current_Number(), count);
    if (!m.msgid_kludge.absent()) ++msgids;
    if (!m.reply_kludge.absent()) ++replies;
    if (count == 1) {
      EXPECT_EQ(m.from_name.view(), "Denis Chernayev");
      EXPECT_EQ(m.to_name.view(), "Kostya Pakhomov");
      EXPECT_EQ(m.from_address, (NetAddress{2, 5030, 830, 57}));
      EXPECT_EQ(m.date_text.view(), "19 Apr 12  19:51:00");
      EXPECT_EQ(m.msgid_kludge.view(), "\x01MSGID: 2:5030/830.57@fidonet 4f903477\r");
      EXPECT_EQ(m.reply_kludge.view(), "\x01REPLY: 2:4625/46 4f8dc814\r");
      std::string text;
      for (const TextLine* l = m.first_line; l != nullptr; l = l->next) text += l->text.view();
      EXPECT_NE(text.find("\x01"
                          "CHRS: CP866 2\r"),
                std::string::npos);
      EXPECT_NE(text.find("\x01TID: hpt/w32-mvcdll 1.4.0-sta 16-02-06\rHi, Kostya!\r"), std::string::npos);
    }
    // Nothing is written back.
    m.attributes.remove(kAttrCHANGED);
    return true;
  });
  Message outer;
  scan.Execute(outer);
  EXPECT_EQ(count, 1834);
  EXPECT_EQ(msgids, 1834);
  EXPECT_EQ(replies, 1611);
  scan.Done();
  area.Done();
  MainAddress = saved_main;
  PendingLogHeader.clear();
}

}  // namespace
}  // namespace zelnor

namespace zelnor {
namespace {

// Every byte with bit 7 set (CP866 letters) goes into each
// base and comes back as written: in the names, the subject, a kludge, at
// the ends of lines and in a line longer than a piece, with a run of blanks
// where the pieces meet. The text's last line, without a CR, is ended
// before the Via line.
class MkAreaBytesTest : public ::testing::TestWithParam<char> {};

TEST_P(MkAreaBytesTest, EveryHighByteComesBackAsWritten) {
  TempDirForTest dir;
  const NetAddress saved_main = MainAddress;
  MainAddress = NetAddress{2, 240, 100, 0};
  dir.MakeDir("base/area1");
  MkArea area;
  area.Init(kStmtMKAREA, nullptr);
  area.Set_Name("NETMAIL");
  area.type_letter = GetParam();
  area.area_path = GetParam() == 'S' || GetParam() == 'J' ? dir.Path("BASE/NETMAIL") : dir.Path("BASE");
  area.board = 3;

  std::string all;
  for (int c = 0x80; c <= 0xFF; ++c) all += static_cast<char>(c);
  const std::string from = "\x8F\xA5\xE2\xE0 \x80\x8A\x8D\xFF";
  const std::string subject = "\x8D\xAE\xA2\xAE\xE1\xE2\xA8 \x8A\x80\x8D \xA0\xFF";
  const std::string kludge = "\x01X-NAME: \x8D\xA5\xA2\xAE\xE1\xE2\xAD\xAE\xA9 \x8A\xA0\xAD\xA0\xAB\r";
  std::string longline = std::string(250, '\x8A') + "      " + std::string(300, '\x8D') + "\r";
  std::vector<std::string> body = {all.substr(0, 64) + "\r", all.substr(64) + "\r", "\xA0\x80\r",
                                   "\xA0\x8A\r", "\xA0\x8D\r"};
  for (std::size_t i = 0; i < longline.size(); i += 200) body.push_back(longline.substr(i, 200));
  body.push_back("\x8F\xE0\xA8\xA2\xA5\xE2 \x80");

  Message m;
  m.from_name = New_Str(from);
  m.to_name = New_Str("Sysop");
  m.subject = New_Str(subject);
  m.date_text = New_Str("05 Mar 03  07:04:09");
  m.from_address = NetAddress{2, 240, 5, 0};
  m.to_address = NetAddress{2, 240, 100, 0};
  m.msgid_kludge = New_Str("\x01MSGID: 2:240/5 0badf00d\r");
  Message_Append_Textline(m, kludge);
  m.kludge_end = m.last_line;
  for (const std::string& l : body) Message_Append_Textline(m, l);
  ASSERT_TRUE(area.Add_Message(m));
  Message_Clear(m);

  ASSERT_TRUE(area.Begin_Scan());
  ASSERT_TRUE(area.First_Message(0));
  Message got;
  ASSERT_TRUE(area.Read_Message(got, true));
  EXPECT_EQ(got.from_name.view(), from);
  EXPECT_EQ(got.subject.view(), subject);
  EXPECT_EQ(got.msgid_kludge.view(), "\x01MSGID: 2:240/5 0badf00d\r");
  std::string text, via;
  for (const TextLine* l = got.first_line; l != nullptr; l = l->next) {
    if (l->text.view().substr(0, 4) == "\x01Via")
      via += l->text.view();
    else
      text += l->text.view();
  }
  std::string want = kludge;
  for (const std::string& l : body) want += l;
  EXPECT_EQ(text, want + "\r");
  EXPECT_NE(via, "");
  Message_Clear(got);
  area.End_Scan();
  area.Done();
  MainAddress = saved_main;
}

INSTANTIATE_TEST_SUITE_P(Formats, MkAreaBytesTest, ::testing::Values('J', 'S', 'E', 'H'),
                         [](const ::testing::TestParamInfo<char>& info) {
                           return std::string(1, info.param);
                         });

}  // namespace
}  // namespace zelnor

namespace zelnor {
namespace {

// A JAM header holds both addresses whole: netmail between zones, and to a
// point in another zone, reads with the zones it was stored with, whatever
// zone its MSGID names.
TEST(MkAreaJamZones, BothZonesComeFromTheHeader) {
  TempDirForTest dir;
  const NetAddress saved_main = MainAddress;
  MainAddress = NetAddress{2, 240, 100, 0};
  MkArea area;
  area.Init(kStmtMKAREA, nullptr);
  area.Set_Name("NETMAIL");
  area.type_letter = 'J';
  area.area_path = dir.Path("NETMAIL");
  struct Case {
    NetAddress from, to;
    const char* msgid;
  } cases[] = {
      {{46, 3, 90, 0}, {21, 3, 49, 0}, "\x01MSGID: 46:3/90 00000001\r"},
      {{3, 633, 280, 0}, {2, 5005, 49, 11}, "\x01MSGID: 3:633/280 00000002\r"},
      {{2, 5020, 1, 7}, {2, 240, 100, 0}, "\x01MSGID: 1:1/1 00000003\r"},
  };
  for (const Case& c : cases) {
    Message m;
    m.from_name = New_Str("Joe");
    m.to_name = New_Str("Sysop");
    m.from_address = c.from;
    m.to_address = c.to;
    m.msgid_kludge = New_Str(c.msgid);
    Message_Append_Textline(m, "Hi\r");
    ASSERT_TRUE(area.Add_Message(m));
    Message_Clear(m);
  }
  ASSERT_TRUE(area.Begin_Scan());
  std::size_t i = 0;
  for (bool more = area.First_Message(0); more; more = area.Next_Message(0), ++i) {
    ASSERT_LT(i, std::size(cases));
    Message m;
    ASSERT_TRUE(area.Read_Message(m, true));
    EXPECT_EQ(m.from_address, cases[i].from) << i;
    EXPECT_EQ(m.to_address, cases[i].to) << i;
    Message_Clear(m);
  }
  EXPECT_EQ(i, std::size(cases));
  area.End_Scan();
  area.Done();
  MainAddress = saved_main;
}

}  // namespace
}  // namespace zelnor
