#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/globals.h"
#include "base/keyword_codes.h"
#include "core/message.h"
#include "messages/fido_area.h"
#include "messages/msg_header.h"
#include "messages/renumber_journal.h"
#include "platform/fault_seam.h"
#include "platform/holder_for_test.h"
#include "platform/temp_dir_for_test.h"
#include "tests/support/log_capture.h"

namespace zelnor {
namespace {

std::string Words(std::initializer_list<uint16_t> words) {
  std::string s;
  for (uint16_t w : words) {
    s += static_cast<char>(w & 0xFF);
    s += static_cast<char>(w >> 8);
  }
  return s;
}

class RenumberTest : public ::testing::Test {
 protected:
  void SetUp() override {
    area.Init(kStmtFIDOAREA, nullptr);
    area.Set_Name("NETMAIL");
    area.directory = dir.Dir();
    saved_limit = LockRetryLimit;
    saved_ticks = LockWaitTicks;
    LockRetryLimit = 2;
    LockWaitTicks = 1;
  }
  void TearDown() override {
    Fault_Disarm_All();
    area.Done();
    LockRetryLimit = saved_limit;
    LockWaitTicks = saved_ticks;
    ErrorFlag = false;
  }

  // Message n, its subject naming the number it was made with.
  void Put(int32_t n, bool read_only = false) {
    MsgHeader h;
    h.from_name = "Anna";
    h.to_name = "Bert";
    h.subject = PString("was " + std::to_string(n));
    uint8_t b[kMsgHeaderSize];
    Msg_Header_Encode(h, b);
    const std::string name = folder + std::to_string(n) + ".msg";
    dir.Write(name, std::string(reinterpret_cast<char*>(b), kMsgHeaderSize) + "Hi\r");
    if (read_only) chmod(dir.Path(name).c_str(), 0444);
  }

  // The folder as number -> the number each file was made with.
  std::map<int32_t, int32_t> Folder() {
    std::map<int32_t, int32_t> out;
    for (int32_t n = 1; n <= 100; ++n) {
      const std::string content = dir.Read(folder + std::to_string(n) + ".msg");
      if (content.size() < kMsgHeaderSize) continue;
      MsgHeader h;
      Msg_Header_Decode({reinterpret_cast<const uint8_t*>(content.data()), kMsgHeaderSize}, h);
      const std::string subject(h.subject.view());
      out[n] = subject.rfind("was ", 0) == 0 ? std::stoi(subject.substr(4)) : 0;
    }
    return out;
  }

  TempDirForTest dir;
  std::string folder;  // inside dir, empty or ending in '/'
  FidoArea area;
  uint16_t saved_limit = 0, saved_ticks = 0;
};

TEST_F(RenumberTest, GapsCloseAndLastreadWordsFollowTheirMessages) {
  LogCapture log;
  for (int32_t n : {3, 4, 9}) Put(n);
  dir.Write("LASTREAD", Words({0, 3, 5, 9, 12}));
  dir.Write("lastread.bbs", Words({4, 9, 100}) + "\x07");  // an odd byte is kept
  EXPECT_TRUE(area.Renumber());
  EXPECT_EQ(Folder(), (std::map<int32_t, int32_t>{{1, 3}, {2, 4}, {3, 9}}));
  EXPECT_EQ(dir.Read("LASTREAD"), Words({0, 1, 2, 3, 3}));
  EXPECT_EQ(dir.Read("lastread.bbs"), Words({2, 3, 3}) + "\x07");
  EXPECT_EQ(area.highest_number, 3);
  EXPECT_EQ(area.next_free_number, 4);
  EXPECT_EQ(area.search_attributes, kListNormalFiles);
  EXPECT_EQ(log.Count("@ "), 1);
  EXPECT_EQ(log.Count("Renumbering : NETMAIL"), 1);
  // The next new message gets 4.
  Message m;
  m.from_name = New_Str("Anna");
  m.to_name = New_Str("Bert");
  EXPECT_TRUE(area.Add_Message(m));
  EXPECT_TRUE(dir.Exists("4.msg"));
}

// Read-only messages keep their numbers and never get replaced.
TEST_F(RenumberTest, ReadOnlyMessagesStayWhereTheyAre) {
  struct Case {
    const char* name;
    std::vector<int32_t> plain, read_only;
    std::map<int32_t, int32_t> after;
  } cases[] = {
      {"two protected among 1 2 5 6", {1, 5, 6}, {2}, {{1, 1}, {2, 2}, {3, 5}, {4, 6}}},
      {"3 protected among 1 3 7", {1, 7}, {3}, {{1, 1}, {2, 7}, {3, 3}}},
      {"2 protected among 1 2 7", {1, 7}, {2}, {{1, 1}, {2, 2}, {3, 7}}},
      {"already 1 to 5", {1, 2, 3, 4, 5}, {}, {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}}},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    folder = "case" + std::to_string(++index) + "/";
    dir.MakeDir(folder);
    area.directory = PString(dir.Path(folder));
    area.listed = false;
    for (int32_t n : c.plain) Put(n);
    for (int32_t n : c.read_only) Put(n, true);
    EXPECT_TRUE(area.Renumber());
    EXPECT_EQ(Folder(), c.after);
  }
}

TEST_F(RenumberTest, WordsAboveTheLastMessageNameTheLastOne) {
  LogCapture log;
  for (int32_t n = 1; n <= 5; ++n) Put(n);
  dir.Write("LASTREAD", Words({0, 5, 6, 65535}));
  EXPECT_TRUE(area.Renumber());
  EXPECT_EQ(dir.Read("LASTREAD"), Words({0, 5, 5, 5}));
  EXPECT_EQ(log.Count("Renumbering : NETMAIL"), 1);
}

TEST_F(RenumberTest, AnEmptyFolderTouchesNothing) {
  LogCapture log;
  dir.Write("LASTREAD", Words({7}));
  EXPECT_TRUE(area.Renumber());
  EXPECT_EQ(dir.Read("LASTREAD"), Words({7}));
  EXPECT_EQ(log.Count("Renumbering"), 0);
  EXPECT_EQ(area.search_attributes, kListNormalFiles);
}

// A scan standing on 20 stands on its new number afterwards and goes on.
TEST_F(RenumberTest, TheCurrentMessageIsFollowed) {
  for (int32_t n : {10, 20, 30}) Put(n);
  ASSERT_TRUE(area.First_Message(0));
  ASSERT_TRUE(area.Next_Message(0));
  ASSERT_EQ(area.Get_Current_Number(), 20);
  EXPECT_TRUE(area.Renumber());
  EXPECT_EQ(area.Get_Current_Number(), 2);
  EXPECT_EQ(area.map_block, FidoArea::kNoBlock);
  ASSERT_TRUE(area.Next_Message(0));
  EXPECT_EQ(area.Get_Current_Number(), 3);
  EXPECT_FALSE(area.Next_Message(0));
}

TEST_F(RenumberTest, LastreadFilesThatCannotTakePart) {
  {
    SCOPED_TRACE("too large, and empty");
    LogCapture log;
    Put(4);
    const std::string big(65536, '\x09');
    dir.Write("LASTREAD.BBS", big);
    dir.Write("LASTREAD", "");
    EXPECT_TRUE(area.Renumber());
    EXPECT_EQ(Folder(), (std::map<int32_t, int32_t>{{1, 4}}));
    EXPECT_EQ(dir.Read("LASTREAD.BBS"), big);
    EXPECT_EQ(dir.Read("LASTREAD"), "");
    EXPECT_EQ(log.Count(" Lastread check disabled "), 1);
  }
  {
    SCOPED_TRACE("larger than the free memory");
    LogCapture log;
    ::setenv("ZELNOR_TEST_MEMORY", "4", 1);
    Put(6);
    dir.Write("LASTREAD.BBS", Words({6, 6}));
    EXPECT_TRUE(area.Renumber());
    ::unsetenv("ZELNOR_TEST_MEMORY");
    EXPECT_EQ(Folder(), (std::map<int32_t, int32_t>{{1, 4}, {2, 6}}));
    EXPECT_EQ(dir.Read("LASTREAD.BBS"), Words({6, 6}));
    EXPECT_EQ(log.Count(" Lastread check disabled "), 1);
  }
}

// A lastread file that exists but cannot be held or read skips the
// renumbering before anything is renamed; the run goes on.
TEST_F(RenumberTest, AnUnavailableLastreadFileSkipsTheRun) {
  for (int32_t n : {3, 8}) Put(n);
  dir.Write("LASTREAD", Words({3, 8}));
  {
    SCOPED_TRACE("held");
    LogCapture log;
    HolderProcessForTest holder(dir.Path("LASTREAD"), 0x12);
    ASSERT_TRUE(holder.held());
    EXPECT_TRUE(area.Renumber());
    holder.Release();
    EXPECT_EQ(Folder(), (std::map<int32_t, int32_t>{{3, 3}, {8, 8}}));
    EXPECT_EQ(log.Count("Renumbering skipped, lastread file not available : NETMAIL"), 1);
  }
  {
    SCOPED_TRACE("unreadable");
    LogCapture log;
    Fault_Arm(FaultPoint::kRead, 1, EIO);
    EXPECT_TRUE(area.Renumber());
    EXPECT_EQ(Folder(), (std::map<int32_t, int32_t>{{3, 3}, {8, 8}}));
    EXPECT_EQ(log.Count("  disabling Lastread check"), 1);
    EXPECT_EQ(dir.Read("LASTREAD"), Words({3, 8}));
  }
  EXPECT_EQ(area.search_attributes, kListNormalFiles);
}

// A message another program holds stops the renumbering; the words mapped
// so far are written back, so no reader is moved past unread mail.
TEST_F(RenumberTest, AHeldMessageStopsTheRenumbering) {
  LogCapture log;
  for (int32_t n : {2, 5, 9}) Put(n);
  dir.Write("LASTREAD", Words({2, 4, 5, 9, 12}));
  HolderProcessForTest holder(dir.Path("9.msg"), 0x40);
  ASSERT_TRUE(holder.held());
  EXPECT_FALSE(area.Renumber());
  holder.Release();
  EXPECT_EQ(Folder(), (std::map<int32_t, int32_t>{{1, 2}, {2, 5}, {9, 9}}));
  EXPECT_EQ(dir.Read("LASTREAD"), Words({1, 1, 5, 9, 12}));
  EXPECT_EQ(log.Count(dir.Path("9.msg")), 1);
  EXPECT_TRUE(ErrorFlag);
  EXPECT_EQ(area.search_attributes, kListNormalFiles);
  // A new message is not given a number that is still in use.
  Message m;
  m.from_name = New_Str("Anna");
  m.to_name = New_Str("Bert");
  EXPECT_TRUE(area.Add_Message(m));
  EXPECT_EQ(Folder(), (std::map<int32_t, int32_t>{{1, 2}, {2, 5}, {9, 9}, {10, 0}}));
}

// A renumbering killed at any point: the folder as the kill left it, with
// its journal, and the next run ends with the folder and every lastread
// word as a run that was never killed leaves them.
TEST_F(RenumberTest, AKilledRenumberingIsPutRightByTheNextRun) {
  const std::vector<int32_t> plain = {1, 5, 7, 10};
  const std::string lastread = Words({0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 65535});
  const std::string lastread_bbs = Words({9, 5}) + "\x03";
  auto make = [&](const std::string& sub) {
    folder = sub + "/";
    dir.MakeDir(sub);
    area.directory = PString(dir.Path(folder));
    area.listed = false;
    for (int32_t n : plain) Put(n);
    Put(2, true);  // read-only: stays, and takes the first try at 2
    dir.Write(folder + "LASTREAD", lastread);
    dir.Write(folder + "LASTREAD.BBS", lastread_bbs);
  };
  make("clean");
  ASSERT_TRUE(area.Renumber());
  const std::map<int32_t, int32_t> clean_folder = Folder();
  const std::string clean_lastread = dir.Read("clean/LASTREAD");
  const std::string clean_bbs = dir.Read("clean/LASTREAD.BBS");
  ASSERT_FALSE(dir.Exists("clean/renumber.jnl"));

  // The tries that run makes, in order: {old, new, result}.
  struct Step {
    int32_t old_number, new_number;
    uint16_t code;
  };
  const std::vector<Step> steps = {{5, 2, 5}, {5, 3, 0}, {7, 4, 0}, {10, 5, 0}};
  enum class Kill {
    kBetweenTries,
    kRenamedNotRecorded,
    kTriedNotRenamed,
    kWalkEnded,
    kWordsWritten,
    kWordsTorn
  };
  int index = 0;
  for (std::size_t done = 0; done <= steps.size(); ++done) {
    for (Kill kill : {Kill::kBetweenTries, Kill::kRenamedNotRecorded, Kill::kTriedNotRenamed,
                      Kill::kWalkEnded, Kill::kWordsWritten, Kill::kWordsTorn}) {
      const bool at_end = done == steps.size();
      if (kill != Kill::kBetweenTries && at_end != (kill >= Kill::kWalkEnded)) continue;
      if (kill == Kill::kRenamedNotRecorded && steps[done].code != 0) continue;
      SCOPED_TRACE("after " + std::to_string(done) + " tries, kill " +
                   std::to_string(static_cast<int>(kill)));
      const std::string sub = "kill" + std::to_string(++index);
      make(sub);
      auto rename = [&](const Step& st) {
        std::filesystem::rename(dir.Path(folder + std::to_string(st.old_number) + ".msg"),
                                dir.Path(folder + std::to_string(st.new_number) + ".msg"));
      };
      // The killed run's journal, closed as the kill closes it.
      std::optional<RenumberJournalWriter> journal_holder(std::in_place);
      RenumberJournalWriter& journal = *journal_holder;
      ASSERT_EQ(
          journal.Begin(dir.Path(folder + "renumber.jnl"),
                        {JournalLastread{0, std::vector<uint8_t>(lastread.begin(), lastread.end())},
                         JournalLastread{1, std::vector<uint8_t>(lastread_bbs.begin(), lastread_bbs.end())}}),
          0);
      for (std::size_t i = 0; i < done; ++i) {
        ASSERT_EQ(journal.Try(steps[i].old_number, steps[i].new_number), 0);
        if (steps[i].code == 0) rename(steps[i]);
        ASSERT_EQ(journal.Result(steps[i].code), 0);
      }
      if (kill == Kill::kRenamedNotRecorded || kill == Kill::kTriedNotRenamed) {
        ASSERT_EQ(journal.Try(steps[done].old_number, steps[done].new_number), 0);
        if (kill == Kill::kRenamedNotRecorded) rename(steps[done]);
      }
      if (kill >= Kill::kWalkEnded) {
        ASSERT_EQ(journal.End(6), 0);
      }
      if (kill == Kill::kWordsWritten) dir.Write(folder + "LASTREAD", clean_lastread);
      if (kill == Kill::kWordsTorn)
        dir.Write(folder + "LASTREAD", clean_lastread.substr(0, 8) + lastread.substr(8));
      journal_holder.reset();
      LogCapture log;
      EXPECT_TRUE(area.Renumber());
      EXPECT_EQ(Folder(), clean_folder);
      EXPECT_EQ(dir.Read(folder + "LASTREAD"), clean_lastread);
      EXPECT_EQ(dir.Read(folder + "LASTREAD.BBS"), clean_bbs);
      EXPECT_FALSE(dir.Exists(folder + "renumber.jnl"));
      EXPECT_EQ(log.Count("Lastread words put back after a renumbering broken off : NETMAIL"), 1);
    }
  }
  {
    // A journal whose head was never written whole: its run renamed
    // nothing, and it goes without a word changed.
    make("torn");
    dir.Write(folder + "renumber.jnl", "ZRNJ\x01\x00\x18\x00");
    LogCapture log;
    EXPECT_TRUE(area.Renumber());
    EXPECT_EQ(Folder(), clean_folder);
    EXPECT_EQ(dir.Read(folder + "LASTREAD"), clean_lastread);
    EXPECT_FALSE(dir.Exists(folder + "renumber.jnl"));
    EXPECT_EQ(log.Count("Lastread words put back"), 0);
  }
  {
    // A word another program wrote since the kill is kept.
    make("changed");
    {
      RenumberJournalWriter journal;
      ASSERT_EQ(journal.Begin(dir.Path(folder + "renumber.jnl"),
                              {JournalLastread{0, std::vector<uint8_t>(lastread.begin(), lastread.end())}}),
                0);
    }
    std::string now = lastread;
    now[2] = 9;  // word 1 (was 1) now 9
    dir.Write(folder + "LASTREAD", now);
    EXPECT_TRUE(area.Renumber());
    std::string want = clean_lastread;
    want[2] = 4;  // 9 names message 7, which becomes 4
    EXPECT_EQ(dir.Read(folder + "LASTREAD"), want);
  }
}

// A journal that cannot be written keeps the folder as it is for the run.
TEST_F(RenumberTest, NoJournalNoRenames) {
  for (int32_t n : {3, 8}) Put(n);
  dir.Write("LASTREAD", Words({3, 8}));
  LogCapture log;
  Fault_Arm(FaultPoint::kWrite, 1, ENOSPC);
  EXPECT_TRUE(area.Renumber());
  Fault_Disarm_All();
  EXPECT_EQ(Folder(), (std::map<int32_t, int32_t>{{3, 3}, {8, 8}}));
  EXPECT_EQ(dir.Read("LASTREAD"), Words({3, 8}));
  EXPECT_FALSE(dir.Exists("renumber.jnl"));
  EXPECT_TRUE(ErrorFlag);
}

// A lastread file whose writing fails keeps the journal: the next run
// writes the words from it.
TEST_F(RenumberTest, ALastreadWriteThatFailsIsMadeGoodByTheNextRun) {
  for (int32_t n : {3, 8}) Put(n);
  dir.Write("LASTREAD", Words({3, 8, 9}));
  // The journal's head, a try and a result for each of the two renames,
  // the end of the walk: the seventh write is the lastread file's.
  Fault_Arm(FaultPoint::kWrite, 7, ENOSPC);
  EXPECT_TRUE(area.Renumber());
  Fault_Disarm_All();
  EXPECT_EQ(Folder(), (std::map<int32_t, int32_t>{{1, 3}, {2, 8}}));
  EXPECT_EQ(dir.Read("LASTREAD"), Words({3, 8, 9}));
  EXPECT_TRUE(dir.Exists("renumber.jnl"));
  EXPECT_TRUE(ErrorFlag);
  LogCapture log;
  EXPECT_TRUE(area.Renumber());
  EXPECT_EQ(dir.Read("LASTREAD"), Words({1, 2, 2}));
  EXPECT_FALSE(dir.Exists("renumber.jnl"));
  EXPECT_EQ(log.Count("Lastread words put back"), 1);
}

}  // namespace
}  // namespace zelnor
