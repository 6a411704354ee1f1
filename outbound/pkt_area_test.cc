#include "outbound/pkt_area.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include "base/globals.h"
#include "base/keyword_codes.h"
#include "config/internal_config_reader.h"
#include "core/message.h"
#include "platform/fault_seam.h"
#include "platform/temp_dir_for_test.h"
#include "tests/support/log_capture.h"

namespace zelnor {
namespace test {
std::string Zip_Of(const std::vector<std::string>& names, const std::string& comment);
}  // namespace test
namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> Read_File(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class PktAreaTest : public testing::Test {
 protected:
  void SetUp() override {
    saved_main = MainAddress;
    MainAddress = {2, 280, 1, 0};
    Packet_Name_Counter_Set(0x100);
  }
  void TearDown() override {
    if (area) {
      area->Done();
      area.reset();
    }
    MainAddress = saved_main;
    DefaultArea = nullptr;
  }

  PktArea& Area() {
    if (!area) {
      area = std::make_unique<PktArea>();
      InternalConfigReader reader(tmp.Dir() + " PACKETS");
      EXPECT_TRUE(area->PktArea_Init(kStmtPKTAREA, nullptr));
      CurrentReader = reader.previous;
    }
    return *area;
  }

  bool Store(const NetAddress& to, const std::string& text) {
    Message m;
    Message_Init(m);
    m.from_address = MainAddress;
    m.to_address = to;
    m.route_to = to;
    m.from_name = New_Str("Sysop");
    m.to_name = New_Str("Joe");
    m.subject = New_Str("Hello");
    m.date_text = New_Str("17 Dec 26  06:00:00");
    Message_Append_Textline(m, text + "\r");
    bool ok = Area().Add_Message(m);
    Message_Clear(m);
    return ok;
  }

  // Reads every message of the area; kills those whose text is in `kill`.
  std::vector<std::string> Scan(const std::vector<std::string>& kill = {}, uint32_t since = 0) {
    std::vector<std::string> seen;
    PktArea& a = Area();
    EXPECT_TRUE(a.Begin_Scan());
    for (bool more = a.First_Message(since); more; more = a.Next_Message(since)) {
      Message m;
      Message_Init(m);
      EXPECT_TRUE(a.Read_Message(m, true));
      std::string text;
      for (TextLine* l = m.first_line; l != nullptr; l = l->next)
        if (l->text.view().find("Via") == std::string_view::npos && l->text.view()[0] != 1)
          text += std::string(l->text.view());
      while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
      seen.push_back(text);
      a.Close_Message(m);
      for (const std::string& k : kill)
        if (k == text) a.Delete_Message(m);
      Message_Clear(m);
    }
    a.End_Scan();
    return seen;
  }

  std::vector<std::string> Packets() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(tmp.Dir())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  TempDirForTest tmp;
  LogCapture log;
  std::unique_ptr<PktArea> area;
  NetAddress saved_main;
};

TEST_F(PktAreaTest, MessagesToOneNodeShareAPacket) {
  ASSERT_TRUE(Store({2, 280, 5, 0}, "one"));
  ASSERT_TRUE(Store({2, 280, 6, 0}, "other"));
  ASSERT_TRUE(Store({2, 280, 5, 0}, "two"));
  EXPECT_EQ(Packets(), (std::vector<std::string>{"00000100.pkt", "00000101.pkt"}));
  EXPECT_EQ(log.Count("created for 2:280/5"), 1);
  EXPECT_EQ(log.Count("Routing to 2:280/5"), 2);
  // Newest listed first: the reverse of the listing order.
  EXPECT_EQ(Scan(), (std::vector<std::string>{"other", "one", "two"}));

  // A packet taken away (sent) is not written to again.
  fs::remove(tmp.Path("00000100.pkt"));
  ASSERT_TRUE(Store({2, 280, 5, 0}, "three"));
  EXPECT_EQ(log.Count("created for 2:280/5"), 2);
}

TEST_F(PktAreaTest, ANewPacketTakesNoNameAWaitingBundleHolds) {
  // An archiver packing the new packet into that bundle would replace the
  // waiting packet of the same name.
  std::ofstream(tmp.Path("3a8e4b08.mo0"), std::ios::binary)
      << test::Zip_Of({"00000100.pkt", "00000101.PKT", "00000103.pkt"}, "");
  std::ofstream(tmp.Path("other.zip"), std::ios::binary) << test::Zip_Of({"00000102.pkt"}, "");
  ASSERT_TRUE(Store({2, 280, 5, 0}, "one"));
  ASSERT_TRUE(Store({2, 280, 6, 0}, "two"));
  EXPECT_EQ(Packets(),
            (std::vector<std::string>{"00000102.pkt", "00000104.pkt", "3a8e4b08.mo0", "other.zip"}));
}

// A store that meets a failing call, at every call of it in turn, leaves
// the packet whole: the messages before it read back, the failed one is
// there once or not at all, and the next store follows them. Nothing is
// written anywhere but behind the packet's messages, a failed positioning
// included.
TEST_F(PktAreaTest, AStoreFailingAtAnyCallLeavesThePacketWhole) {
  uint32_t nth = 1;
  for (; nth < 300; ++nth) {
    SCOPED_TRACE("call " + std::to_string(nth));
    if (area) {
      area->Done();
      area.reset();
    }
    for (const auto& e : fs::directory_iterator(tmp.Dir())) fs::remove_all(e.path());
    Packet_Name_Counter_Set(0x100);
    ASSERT_TRUE(Store({2, 280, 5, 0}, "one"));
    ASSERT_TRUE(Store({2, 280, 5, 0}, "two"));
    Fault_Arm_Any(nth, EIO);
    const bool stored = Store({2, 280, 5, 0}, "three");
    const bool fired = Fault_Any_Fired();
    Fault_Disarm_All();
    ErrorFlag = false;
    EXPECT_TRUE(Store({2, 280, 5, 0}, "four"));
    std::vector<std::string> want{"one", "two"};
    if (stored) want.emplace_back("three");
    want.emplace_back("four");
    // A failure may have started a packet of its own: the order of the
    // packets is the listing's.
    std::vector<std::string> seen = Scan();
    std::sort(seen.begin(), seen.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(seen, want) << log.Text();
    if (!fired) {
      EXPECT_TRUE(stored);
      break;
    }
    log.Clear();
  }
  EXPECT_GT(nth, 3u);  // the walk went over the calls of a store
}

// A message stored in this run is taken back: cut off its packet, which
// ends as it ended before, byte for byte, or with the packet when it was
// made for that message alone. A packet written to behind the message is
// left as it is, and the refusal reported.
TEST_F(PktAreaTest, TakeBackCutsTheMessageOffItsPacket) {
  ASSERT_TRUE(Store({2, 280, 5, 0}, "one"));
  const StoredCopy one = Area().last_added;
  const std::vector<uint8_t> with_one = Read_File(tmp.Path("00000100.pkt"));
  ASSERT_TRUE(Store({2, 280, 5, 0}, "two"));
  const StoredCopy two = Area().last_added;
  ASSERT_TRUE(Store({2, 280, 6, 0}, "other"));
  const StoredCopy other = Area().last_added;
  ASSERT_EQ(Packets(), (std::vector<std::string>{"00000100.pkt", "00000101.pkt"}));

  EXPECT_TRUE(Area().Take_Back(other));
  EXPECT_EQ(Packets(), (std::vector<std::string>{"00000100.pkt"}));
  EXPECT_TRUE(Area().Take_Back(two));
  EXPECT_EQ(Read_File(tmp.Path("00000100.pkt")), with_one);
  EXPECT_EQ(log.Count("   Message taken back from "), 2);
  EXPECT_FALSE(Area().Take_Back(two));  // once only

  // Written to behind it: refused.
  ASSERT_TRUE(Store({2, 280, 5, 0}, "three"));
  const std::vector<uint8_t> with_three = Read_File(tmp.Path("00000100.pkt"));
  const uint32_t errors = ErrorReports;
  EXPECT_FALSE(Area().Take_Back(one));
  EXPECT_NE(ErrorReports, errors);
  EXPECT_EQ(Read_File(tmp.Path("00000100.pkt")), with_three);
  ErrorFlag = false;
  EXPECT_EQ(Scan(), (std::vector<std::string>{"one", "three"}));
}

// A take back that meets a failing call, at every call of it in turn,
// leaves the packet whole: the message is cut off (true) or still there
// (false, reported), and the packet reads to its end either way.
TEST_F(PktAreaTest, ATakeBackFailingAtAnyCallLeavesThePacketWhole) {
  uint32_t nth = 1;
  for (; nth < 300; ++nth) {
    SCOPED_TRACE("call " + std::to_string(nth));
    if (area) {
      area->Done();
      area.reset();
    }
    for (const auto& e : fs::directory_iterator(tmp.Dir())) fs::remove_all(e.path());
    Packet_Name_Counter_Set(0x100);
    ASSERT_TRUE(Store({2, 280, 5, 0}, "one"));
    ASSERT_TRUE(Store({2, 280, 5, 0}, "two"));
    const StoredCopy two = Area().last_added;
    const uint32_t errors = ErrorReports;
    Fault_Arm_Any(nth, EIO);
    const bool taken = Area().Take_Back(two);
    const bool fired = Fault_Any_Fired();
    Fault_Disarm_All();
    if (!taken) {
      EXPECT_NE(ErrorReports, errors);
    }
    ErrorFlag = false;
    std::vector<std::string> want{"one"};
    if (!taken) want.emplace_back("two");
    EXPECT_EQ(Scan(), want) << log.Text();
    if (!fired) {
      EXPECT_TRUE(taken);
      break;
    }
    log.Clear();
  }
  EXPECT_GT(nth, 3u);  // the walk went over the calls of a take back
}

TEST_F(PktAreaTest, KilledMessagesAreCutAndEmptyPacketsDeleted) {
  for (const char* t : {"a", "b", "c"}) ASSERT_TRUE(Store({2, 280, 5, 0}, t));
  ASSERT_TRUE(Store({2, 280, 6, 0}, "x"));
  EXPECT_EQ(Scan({"a", "c", "x"}), (std::vector<std::string>{"x", "a", "b", "c"}));
  EXPECT_EQ(Packets(), (std::vector<std::string>{"00000100.pkt"}));
  EXPECT_EQ(log.Count("Deleted empty Pkt 00000101.pkt from 2:280/1 to 2:280/6"), 1);
  EXPECT_EQ(Scan({"b"}), (std::vector<std::string>{"b"}));
  EXPECT_TRUE(Packets().empty());
  EXPECT_EQ(Scan(), (std::vector<std::string>{}));
}

TEST_F(PktAreaTest, DamagedPacketsAreSetAsideWithTheirUnhandledMail) {
  ASSERT_TRUE(Store({2, 280, 5, 0}, "good"));
  ASSERT_TRUE(Store({2, 280, 5, 0}, "kept"));
  std::vector<uint8_t> bytes = Read_File(tmp.Path("00000100.pkt"));
  bytes.resize(bytes.size() - 4);  // the last message loses its end
  std::ofstream(tmp.Path("00000100.pkt"), std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  tmp.Write("short.pkt", std::string(30, 'x'));
  tmp.Write("empty.pkt", "");
  EXPECT_EQ(Scan({"good"}), (std::vector<std::string>{"good"}));
  EXPECT_EQ(Packets(), (std::vector<std::string>{"00000100.pkt.bad", "empty.pkt", "short.pkt"}));
  EXPECT_EQ(log.Count("Damaged Pkt "), 1);
  EXPECT_EQ(log.Count("shorter than its header"), 2);
  // The handled message was cut before the file went aside.
  std::vector<uint8_t> aside = Read_File(tmp.Path("00000100.pkt.bad"));
  EXPECT_LT(aside.size(), bytes.size());
  EXPECT_EQ(std::string(aside.begin(), aside.end()).find("good"), std::string::npos);
  EXPECT_NE(std::string(aside.begin(), aside.end()).find("kept"), std::string::npos);
}

TEST_F(PktAreaTest, MessagesAfterTheEndWordAreSetAsideNotReadAgain) {
  ASSERT_TRUE(Store({2, 280, 5, 0}, "one"));
  ASSERT_TRUE(Store({2, 280, 6, 0}, "tail"));
  ASSERT_TRUE(Store({2, 280, 7, 0}, "padded"));
  std::vector<uint8_t> bytes = Read_File(tmp.Path("00000100.pkt"));
  const std::vector<uint8_t> other = Read_File(tmp.Path("00000101.pkt"));
  const std::size_t end_word = bytes.size() - 2;
  bytes.insert(bytes.end(), other.begin() + 58, other.end());  // a message behind the end word
  std::ofstream(tmp.Path("00000100.pkt"), std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  fs::remove(tmp.Path("00000101.pkt"));
  std::ofstream(tmp.Path("00000102.pkt"), std::ios::binary | std::ios::app).write("\0\0\0\0", 4);

  EXPECT_EQ(Scan({"one", "padded"}), (std::vector<std::string>{"padded", "one"}));
  // NUL bytes behind the end word are no tail: that packet is gone.
  EXPECT_EQ(Packets(), (std::vector<std::string>{"00000100.pkt.bad"}));
  EXPECT_EQ(log.Count("00000100.pkt at offset " + std::to_string(end_word + 2) +
                      ": data after the end of the packet, set aside as "),
            1)
      << log.Text();
  EXPECT_EQ(log.Count("Damaged Pkt "), 1);
  const std::vector<uint8_t> aside = Read_File(tmp.Path("00000100.pkt.bad"));
  EXPECT_EQ(std::string(aside.begin(), aside.end()).find("one"), std::string::npos);
  EXPECT_NE(std::string(aside.begin(), aside.end()).find("tail"), std::string::npos);
  EXPECT_EQ(Scan(), (std::vector<std::string>{}));
}

// A packet for this node carries mail for its points: such a message is
// routed to the point, as it is from a *.MSG folder. Mail in a packet for
// another node keeps that node as its route.
TEST_F(PktAreaTest, MailForOurOwnPointIsRoutedToThePoint) {
  struct Case {
    NetAddress packet_to, to, route;
  } cases[] = {
      {{2, 280, 1, 0}, {2, 280, 1, 5}, {2, 280, 1, 5}},
      {{2, 280, 1, 0}, {2, 280, 1, 0}, {2, 280, 1, 0}},
      {{2, 280, 5, 0}, {2, 280, 5, 3}, {2, 280, 5, 0}},
      {{2, 280, 1, 0}, {2, 280, 7, 2}, {2, 280, 1, 0}},
  };
  for (const Case& c : cases) {
    Message m;
    m.from_address = NetAddress{2, 280, 9, 0};
    m.to_address = c.to;
    m.route_to = c.packet_to;
    m.from_name = New_Str("Sysop");
    m.to_name = New_Str("Point");
    m.subject = New_Str("Hello");
    m.date_text = New_Str("17 Dec 26  06:00:00");
    Message_Append_Textline(m, "text\r");
    ASSERT_TRUE(Area().Add_Message(m));
  }
  std::vector<NetAddress> routes;
  PktArea& a = Area();
  ASSERT_TRUE(a.Begin_Scan());
  for (bool more = a.First_Message(0); more; more = a.Next_Message(0)) {
    Message m;
    ASSERT_TRUE(a.Read_Message(m, true));
    routes.push_back(m.route_to);
  }
  a.End_Scan();
  std::vector<NetAddress> want;
  for (const Case& c : cases) want.push_back(c.route);
  auto order = [](const NetAddress& x, const NetAddress& y) {
    return std::tie(x.zone, x.net, x.node, x.point) < std::tie(y.zone, y.net, y.node, y.point);
  };
  std::sort(routes.begin(), routes.end(), order);
  std::sort(want.begin(), want.end(), order);
  EXPECT_EQ(routes, want);
}

// A run that dies in the middle of a packet: the messages it handed on are
// marked gone in the file at once, the file lies under a name other
// programs do not toss, and the next run hands on only the rest.
TEST_F(PktAreaTest, AToss_CutShortLeavesEveryMessageInOnePlace) {
  for (const char* t : {"a", "b", "c", "d"}) ASSERT_TRUE(Store({2, 280, 5, 0}, t));
  const std::vector<uint8_t> whole = Read_File(tmp.Path("00000100.pkt"));
  std::vector<uint8_t> at_death;
  std::vector<std::string> names_at_death;
  {
    PktArea& a = Area();
    ASSERT_TRUE(a.Begin_Scan());
    int seen = 0;
    for (bool more = a.First_Message(0); more; more = a.Next_Message(0)) {
      Message m;
      Message_Init(m);
      EXPECT_TRUE(a.Read_Message(m, true));
      ++seen;
      if (seen == 1 || seen == 3) {
        EXPECT_TRUE(a.Delete_Message(m));
      }
      if (seen == 3) {
        // Where a kill would leave things: c is gone from the file already.
        names_at_death = Packets();
        at_death = Read_File(tmp.Path("00000100.pkt.held"));
      }
      Message_Clear(m);
    }
    a.End_Scan();
  }
  EXPECT_EQ(names_at_death, (std::vector<std::string>{"00000100.pkt.held"}));
  ASSERT_EQ(at_death.size(), whole.size());
  // Two bytes differ, the mark of a and of c, nothing else.
  int changed = 0;
  for (std::size_t i = 0; i < whole.size(); ++i)
    if (whole[i] != at_death[i]) {
      ++changed;
      EXPECT_EQ(whole[i], 0);
      EXPECT_EQ(at_death[i], kGoneMarkByte);
    }
  EXPECT_EQ(changed, 2);
  // The finished packet takes its name back, without a and c.
  EXPECT_EQ(Packets(), (std::vector<std::string>{"00000100.pkt"}));
  const std::vector<uint8_t> finished = Read_File(tmp.Path("00000100.pkt"));
  EXPECT_EQ(Scan(), (std::vector<std::string>{"b", "d"}));

  // The next run after the kill: the .held packet is read first, whatever
  // its time, and gives b and d; killing them deletes it.
  fs::remove(tmp.Path("00000100.pkt"));
  ASSERT_TRUE(Store({2, 280, 6, 0}, "other"));
  std::ofstream(tmp.Path("00000100.pkt.held"), std::ios::binary)
      .write(reinterpret_cast<const char*>(at_death.data()), static_cast<std::streamsize>(at_death.size()));
  fs::last_write_time(tmp.Path("00000100.pkt.held"),
                      fs::file_time_type::clock::now() - std::chrono::hours(48));
  EXPECT_EQ(Scan({"b"}), (std::vector<std::string>{"b", "d", "other"}));
  EXPECT_EQ(Packets(), (std::vector<std::string>{"00000100.pkt", "00000101.pkt"}));
  // Written back without the gone messages and without b: d alone.
  std::vector<uint8_t> left = Read_File(tmp.Path("00000100.pkt"));
  EXPECT_EQ(left.size(), finished.size() - (whole.size() - finished.size()) / 2);
  EXPECT_EQ(Scan({"d"}), (std::vector<std::string>{"other", "d"}));
  EXPECT_EQ(log.Count("Deleted empty Pkt 00000100.pkt from"), 1);

  // A message marked gone in a packet under its own name is damage there:
  // only the toss that made the mark reads past it.
  std::ofstream(tmp.Path("0000aaaa.pkt"), std::ios::binary)
      .write(reinterpret_cast<const char*>(at_death.data()), static_cast<std::streamsize>(at_death.size()));
  EXPECT_EQ(Scan(), (std::vector<std::string>{"other"}));
  EXPECT_EQ(log.Count("Damaged Pkt "), 1);
  EXPECT_EQ(Read_File(tmp.Path("0000aaaa.pkt.bad")), at_death);
}

TEST_F(PktAreaTest, ALinkNamedLikeAPacketIsNeverFollowed) {
  ASSERT_TRUE(Store({2, 280, 5, 0}, "real"));
  TempDirForTest elsewhere;
  elsewhere.Write("secret.pkt", "private bytes, not a packet at all....................................");
  fs::create_symlink(elsewhere.Path("secret.pkt"), tmp.Path("0000ffff.pkt"));
  testing::internal::CaptureStdout();
  EXPECT_EQ(Scan({"real"}), (std::vector<std::string>{"real"}));
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(Read_File(elsewhere.Path("secret.pkt")).size(), 70u);
  EXPECT_TRUE(fs::is_symlink(tmp.Path("0000ffff.pkt")));
  ErrorFlag = false;
}

TEST_F(PktAreaTest, LineErrors) {
  struct Case {
    const char* line;
    const char* shown;
  } cases[] = {{"", "Path Missing on Statement : PKTAREA"},
               {"/tmp NAME NOSUCHDATA", "Data Not Defined : NOSUCHDATA"}};
  for (const Case& c : cases) {
    PktArea a;
    InternalConfigReader reader(c.line);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(a.PktArea_Init(kStmtPKTAREA, nullptr)) << c.line;
    std::string screen = testing::internal::GetCapturedStdout();
    EXPECT_NE(screen.find(c.shown), std::string::npos) << screen;
    CurrentReader = reader.previous;
    ErrorFlag = false;
    DefaultArea = nullptr;
  }
}

}  // namespace
}  // namespace zelnor
