/*
 * Tests BinkArea on real files below a temporary directory, with "out" as the outbound, "out.zln"
 * as its work directory and "files" for attached files. Scan drives the reading side through whole
 * walks and can delete messages on the way; Store drives the writing side, whose interim files are
 * then folded in. Two tests make one system call after another fail and check that no mail is lost
 * or doubled. The code under test uses globals such as MainAddress, CurrentReader and DefaultArea,
 * so each test has to leave them as it found them.
 */
#include "outbound/bink_area.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/address.h"
#include "base/file_info.h"
#include "base/globals.h"
#include "base/keyword_codes.h"
#include "config/internal_config_reader.h"
#include "core/message.h"
#include "data/attach_names.h"
#include "data/checked_subjects_for_test.h"
#include "outbound/semaphore_items.h"
#include "platform/clock.h"
#include "platform/fault_seam.h"
#include "platform/temp_dir_for_test.h"
#include "tests/support/log_capture.h"

namespace zelnor {
namespace {

namespace fs = std::filesystem;

// Outbound files are named by net and node in hexadecimal: net 280 is 0118 and node 5 is 0005,
// which gives the 01180005 used throughout. Zone 2 is also the zone of MainAddress, so the files
// lie in "out" itself.
const NetAddress kNode{2, 280, 5, 0};

// The 8-byte address record that starts an interim flow or request file.
std::string Address_Record(const NetAddress& a) {
  // Four words, low byte first: 2:280/5 becomes 02 00 18 01 05 00 00 00.
  std::string s;
  for (uint16_t w : {a.zone, a.net, a.node, a.point}) {
    s += static_cast<char>(w & 0xFF);
    s += static_cast<char>(w >> 8);
  }
  return s;
}

// A definition whose items are those of a list the test holds.
class TestDefinition : public DataDefinition {
 public:
  // The item is only pointed to, so it has to outlive the definition.
  explicit TestDefinition(DataItem* first) : first(first) {}
  DataItem* First_Item() override { return first; }

 private:
  DataItem* first;
};

// Holds copies of what a message showed when it was read, so results can be checked after the
// message was closed, deleted and cleared.
struct Seen {
  std::string subject;
  AttributeSet attributes;
  AttributeSet as_read;
  std::string to_name;
  std::string from_name;
  NetAddress to;
};

class BinkAreaTest : public testing::Test {
 protected:
  void SetUp() override {
    saved_main = MainAddress;
    MainAddress = {2, 280, 1, 0};
    // A fixed start makes the interim names predictable: the first file is 00000100, the next
    // 00000101.
    Packet_Name_Counter_Set(0x100);
    tmp.MakeDir("out");
    tmp.MakeDir("files");
  }
  void TearDown() override {
    // Faults go first, or closing the area could run into one that a failed test left armed.
    Fault_Disarm_All();
    if (area) {
      area->Done();
      area.reset();
    }
    MainAddress = saved_main;
    // This global must not go on pointing at an area that was destroyed.
    DefaultArea = nullptr;
  }

  // Builds the area on the first call and returns the same one afterwards, so options have an
  // effect only on that first call. A test that needs them calls this before Scan or Store.
  BinkArea& Area(const std::string& options = "") {
    if (!area) {
      area = std::make_unique<BinkArea>();
      InternalConfigReader reader(tmp.Path("out") + " BINK " + options);
      EXPECT_TRUE(area->BinkArea_Init(kStmtBINKAREA, nullptr));
      // The reader is local, so the global is put back before it goes out of scope.
      CurrentReader = reader.previous;
    }
    return *area;
  }

  // The default content is not empty because a flow line naming an empty file is never presented.
  std::string File(const std::string& name, const std::string& content = "data") {
    tmp.Write("files/" + name, content);
    return tmp.Path("files/" + name);
  }

  // A packet to the node holding one message per subject; `attributes`
  // are the packed attribute bits of each.
  void Write_Packet(const std::string& name, const std::vector<std::string>& subjects,
                    const std::vector<uint16_t>& attributes = {}) {
    PacketHeader header;
    header.origin = MainAddress;
    header.destination = kNode;
    header.year = 2026;
    std::vector<uint8_t> bytes = Encode_Packet_Header(header);
    for (std::size_t i = 0; i < subjects.size(); ++i) {
      Message m;
      m.from_address = MainAddress;
      m.to_address = kNode;
      m.from_name = New_Str("Sysop");
      m.to_name = New_Str("Joe");
      m.subject = New_Str(subjects[i]);
      m.date_text = New_Str("17 Dec 26  06:00:00");
      // The list may be shorter than the subjects; the remaining messages then have no attributes.
      if (i < attributes.size()) m.attributes = Attributes_From_Packed_Word(attributes[i]);
      ByteWriter out;
      Encode_Packed_Message_Head(m, out);
      bytes.insert(bytes.end(), out.bytes().begin(), out.bytes().end());
      for (char c : std::string("text of " + subjects[i] + "\r")) bytes.push_back(static_cast<uint8_t>(c));
      // A zero byte ends the text of each message, and the two zero bytes behind the loop end the
      // packet.
      bytes.push_back(0);
    }
    bytes.push_back(0);
    bytes.push_back(0);
    tmp.Write("out/" + name, std::string(bytes.begin(), bytes.end()));
  }

  // Reads every message; `kill` says which to delete, `before_kill` may
  // change one first.
  std::vector<Seen> Scan(const std::function<bool(const Seen&)>& kill = nullptr,
                         const std::function<void(Message&)>& before_kill = nullptr) {
    // Runs a complete walk in the order the area expects: begin, read, close, maybe delete, end.
    // The deletion comes after Close_Message and before Next_Message, while the area still knows
    // the place of the message.
    std::vector<Seen> seen;
    BinkArea& a = Area();
    EXPECT_TRUE(a.Begin_Scan());
    for (bool more = a.First_Message(0); more; more = a.Next_Message(0)) {
      Message m;
      EXPECT_TRUE(a.Read_Message(m, true));
      Seen s{
          std::string(m.subject.view()),   m.attributes, m.attributes_as_read, std::string(m.to_name.view()),
          std::string(m.from_name.view()), m.to_address};
      seen.push_back(s);
      a.Close_Message(m);
      if (kill && kill(s)) {
        if (before_kill) before_kill(m);
        a.Delete_Message(m);
      }
      Message_Clear(m);
    }
    // The files are checked only after this call, when no entry is open and the cuts are on disk.
    a.End_Scan();
    return seen;
  }

  // A message to the node as this system makes one.
  // Stores a message to the node; one given the Local attribute here was
  // made here, unless `made_here` says otherwise. `checked`: the
  // directories CHECKPATH checked its subject against in this run.
  bool Store(const std::string& subject, std::initializer_list<uint16_t> attributes,
             uint16_t flavour = kAttrCRASH, std::optional<bool> made_here = std::nullopt,
             const std::vector<std::string>* checked = nullptr) {
    Message m;
    m.from_address = MainAddress;
    m.to_address = kNode;
    m.route_to = kNode;
    m.from_name = New_Str("Sysop");
    m.to_name = New_Str("Joe");
    m.subject = New_Str(subject);
    m.date_text = New_Str("17 Dec 26  06:00:00");
    for (uint16_t a : attributes) m.attributes.add(a);
    // The flavour picks the first letter of the interim files: kAttrCRASH gives .cip and .cif,
    // kAttrHOLD .hip and .hif, and 0 gives .oip for packets and .fif for flow lines.
    if (flavour != 0) m.attributes_as_read.add(flavour);
    Message_Append_Textline(m, "hello\r");
    m.made_here = made_here.value_or(m.attributes.has(kAttrLOCAL));
    if (checked != nullptr) Note_Checked_Subject(m, *checked);
    return Area().Add_Message(m);
  }

  std::vector<std::string> Names(const std::string& dir) const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(tmp.Path(dir))) names.push_back(e.path().filename().string());
    // A directory is listed in no particular order; sorting lets tests compare whole lists and
    // pick files by index.
    std::sort(names.begin(), names.end());
    return names;
  }

  TempDirForTest tmp;
  LogCapture log;
  std::unique_ptr<BinkArea> area;
  NetAddress saved_main;
};

TEST_F(BinkAreaTest, PacketMessagesThenFlowLines) {
  const std::string a = File("a.zip"), b = File("b.zip");
  Write_Packet("01180005.CUT", {"one", "two"});
  // One plain line and one with '^', to show that the prefix leaves the subject and turns into
  // kAttrKFS.
  tmp.Write("out/01180005.CLO", a + "\r\n^" + b + "\r\n");
  std::vector<Seen> seen = Scan();
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].subject, "one");
  EXPECT_EQ(seen[1].subject, "two");
  // Messages from the packet must not look like flow lines: only the latter carry
  // kAttrDUMMYATTACH.
  for (int i : {0, 1}) {
    EXPECT_TRUE(seen[i].as_read.has(kAttrCRASH));
    EXPECT_FALSE(seen[i].attributes.has(kAttrDUMMYATTACH));
  }
  EXPECT_EQ(seen[2].subject, a);
  EXPECT_EQ(seen[3].subject, b);
  for (int i : {2, 3}) {
    for (uint16_t attr : {kAttrDUMMYATTACH, kAttrFILE, kAttrCRASH, kAttrLOCAL})
      EXPECT_TRUE(seen[i].attributes.has(attr));
    EXPECT_TRUE(seen[i].as_read.has(kAttrCRASH));
    EXPECT_EQ(seen[i].to_name, "Sysop");
    EXPECT_EQ(seen[i].from_name, "Zelnor 2.0");
    EXPECT_EQ(Address_To_Str(seen[i].to), "2:280/5");
  }
  EXPECT_FALSE(seen[2].attributes.has(kAttrKFS));
  EXPECT_TRUE(seen[3].attributes.has(kAttrKFS));
  EXPECT_EQ(log.Count("Opening Bundle to 2:280/5 type CUT"), 1);
  EXPECT_EQ(log.Count("Opening FLO to 2:280/5 type CLO"), 1);
}

TEST_F(BinkAreaTest, PrefixesGiveTruncateAndKill) {
  const std::string a = File("a.zip"), b = File("b.zip");
  File("empty.zip", "");
  // Six lines, ended by "\n", "\r" or "\r\n". Two are live; the comment, the sent line, the empty
  // file and the missing file must not appear, although the sent line names a file that exists.
  tmp.Write("out/01180005.FLO", "#" + a + "\n^" + b + "\r;comment\r\n~" + a + "\r\n" +
                                    tmp.Path("files/empty.zip") + "\r\n" + tmp.Path("files/missing.zip") +
                                    "\r\n");
  std::vector<Seen> seen = Scan();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].subject, a);
  EXPECT_TRUE(seen[0].attributes.has(kAttrTFS));
  EXPECT_FALSE(seen[0].as_read.has(kAttrCRASH));
  EXPECT_EQ(seen[1].subject, b);
  EXPECT_TRUE(seen[1].attributes.has(kAttrKFS));
}

TEST_F(BinkAreaTest, WhatTheWalkLeavesAlone) {
  // With NOMAINZONE the root holds no zone; a request file of a node
  // without a packet is never visited.
  Write_Packet("01180005.CUT", {"root"});
  // The extension is the zone in hexadecimal, so this directory holds zone 2. With NOMAINZONE even
  // the main zone is looked for there and not in the root.
  tmp.MakeDir("out.002");
  const std::string empty_request;
  // An empty request file beside a visited packet would be deleted at the end of that entry. Node
  // 6 has no packet, so this one must survive.
  tmp.Write("out.002/01180006.req", empty_request);
  Write_Packet("../out.002/01180005.hut", {"zone two"});
  Area("NOMAINZONE");
  std::vector<Seen> seen = Scan();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].subject, "zone two");
  EXPECT_TRUE(tmp.Exists("out/01180005.CUT"));
  EXPECT_TRUE(tmp.Exists("out.002/01180006.req"));
}

TEST_F(BinkAreaTest, KilledFlowLinesWithAndWithoutKillEmptyFlo) {
  for (bool kill_empty : {false, true}) {
    SCOPED_TRACE(kill_empty);
    const std::string a = File("a.zip"), b = File("b.zip");
    Write_Packet("01180005.CUT", {"one"});
    tmp.Write("out/01180005.CLO", a + "\r\n^" + b + "\r\n");
    const uint32_t stamp = 0x5A210000;  // a time stamp of 2025
    // Set before the scan, so the check below shows that emptying the file keeps its time.
    File_Set_Time(tmp.Path("out/01180005.CLO"), stamp);
    Area(kill_empty ? "KILLEMPTYFLO" : "");
    // Deletes just the two messages made from flow lines, so the packet keeps its message and has
    // to stay.
    std::vector<Seen> seen = Scan([](const Seen& s) { return s.attributes.has(kAttrDUMMYATTACH); });
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_TRUE(tmp.Exists("out/01180005.CUT"));  // its message stays
    if (kill_empty) {
      EXPECT_FALSE(tmp.Exists("out/01180005.CLO"));
      EXPECT_EQ(log.Count("Deleted empty FLO to 2:280/5 type CLO"), 1);
    } else {
      ASSERT_TRUE(tmp.Exists("out/01180005.CLO"));
      EXPECT_EQ(tmp.Read("out/01180005.CLO"), "");
      EXPECT_EQ(File_Time(tmp.Path("out/01180005.CLO")), stamp);
    }
    EXPECT_TRUE(tmp.Exists("files/a.zip"));  // the listed files are not the area's
    area->Done();
    // The next round needs other options, and those are read only when an area is created.
    area.reset();
    DefaultArea = nullptr;
  }
}

TEST_F(BinkAreaTest, FlowFileWithNothingLive) {
  for (bool kill_empty : {false, true}) {
    SCOPED_TRACE(kill_empty);
    // A sent line, a comment and a blank line: nothing to present and nothing deleted. With
    // KILLEMPTYFLO the file still goes, since the rule asks for live lines and not for a cut.
    tmp.Write("out/01180005.HLO", "~/sent/a.zip\r\n;note\r\n\r\n");
    Area(kill_empty ? "KILLEMPTYFLO" : "");
    EXPECT_TRUE(Scan().empty());
    EXPECT_EQ(tmp.Exists("out/01180005.HLO"), !kill_empty);
    area->Done();
    area.reset();
    DefaultArea = nullptr;
  }
}

TEST_F(BinkAreaTest, PacketAttachesAndRequestsMatchTheirLines) {
  const std::string a = File("a.zip"), b = File("b.zip"), c = File("c.zip");
  // FILE is 0x0010, FILEREQUEST 0x0800.
  Write_Packet("01180005.OUT", {"a.zip c.zip", "files.lst !pw", "other"}, {0x0010, 0x0800, 0});
  tmp.Write("out/01180005.FLO", a + "\r\n" + b + "\r\n" + c + "\r\n");
  tmp.Write("out/01180005.REQ", "files.lst !pw\r\n");
  // The attach reads with the full paths; killed as read, its lines stay
  // (IGNOREATTACH), the request's line goes.
  std::vector<Seen> seen =
      Scan([](const Seen& s) { return s.subject != "other" && !s.attributes.has(kAttrDUMMYATTACH); });
  // The three flow lines stay and follow as messages of their own, so more than the packet's three
  // are seen.
  ASSERT_GE(seen.size(), 3u);
  // Both lines matched; the subject holds what stays below 71 characters.
  ASSERT_EQ((a + " " + c).size(), 71u);
  EXPECT_EQ(seen[0].subject, a);
  EXPECT_TRUE(seen[0].attributes.has(kAttrIGNOREATTACH));
  EXPECT_EQ(seen[1].subject, "files.lst !pw");
  EXPECT_FALSE(tmp.Exists("out/01180005.REQ"));
  EXPECT_EQ(log.Count("Deleted empty REQ  to 2:280/5"), 1);
  // No line was cut although both matched, because the read set kAttrIGNOREATTACH.
  EXPECT_EQ(tmp.Read("out/01180005.FLO"), a + "\r\n" + b + "\r\n" + c + "\r\n");

  // An action that clears IGNOREATTACH makes the kill take every matched
  // line, also those before a gap.
  Write_Packet("01180005.OUT", {"a.zip c.zip"}, {0x0010});
  Scan([](const Seen& s) { return !s.attributes.has(kAttrDUMMYATTACH); },
       [](Message& m) { m.attributes.remove(kAttrIGNOREATTACH); });
  // Lines one and three are cut and the middle one remains, although the subject had shown only
  // the first.
  EXPECT_EQ(tmp.Read("out/01180005.FLO"), b + "\r\n");
  EXPECT_FALSE(tmp.Exists("out/01180005.OUT"));
  EXPECT_EQ(log.Count("Deleted empty Bundle  to 2:280/5 type OUT"), 1);
}

TEST_F(BinkAreaTest, ARewriteLeavesItsFileOnlyOnceStored) {
  // A failure walked over every call of the rewrite: the message is either in the
  // work directory and cut from the node's packet, or still in the packet.
  Clock_Fix_For_Test(1700000000);
  // Round n makes the n-th call fail. The loop ends with the first round in which no fault fires,
  // since n is then larger than the number of calls.
  for (uint32_t nth = 1;; ++nth) {
    SCOPED_TRACE(nth);
    Write_Packet("01180005.CUT", {"one"});
    const std::string packet = tmp.Read("out/01180005.CUT");
    // The work directory is removed while no area exists; Area makes it again, so no interim file
    // of the previous round is counted.
    fs::remove_all(tmp.Path("out.zln"));
    BinkArea& a = Area();
    ASSERT_TRUE(a.Begin_Scan());
    ASSERT_TRUE(a.First_Message(0));
    Message m;
    ASSERT_TRUE(a.Read_Message(m, true));
    a.Close_Message(m);
    testing::internal::CaptureStdout();
    // Armed only around the rewrite, so neither the reading before nor the closing after can be
    // hit.
    Fault_Arm_Any(nth, EIO);
    const bool stored = a.Rewrite_Message(m);
    FaultPoint where = FaultPoint::kRead;
    // Asked before disarming, while the record of the fault is still there.
    const bool fired = Fault_Any_Fired(&where);
    Fault_Disarm_All();
    SCOPED_TRACE(static_cast<int>(where));
    testing::internal::GetCapturedStdout();
    // An error raised by the fault sets this global, which must not reach the next round.
    ErrorFlag = false;
    Message_Clear(m);
    // Leaving the packet is what applies the cut, so its state on disk can be judged only from
    // here on.
    EXPECT_FALSE(a.Next_Message(0));
    a.End_Scan();
    std::string interim;
    if (fs::exists(tmp.Path("out.zln")))
      for (const std::string& n : Names("out.zln")) interim += tmp.Read("out.zln/" + n);
    // A fault may fire and the rewrite still succeed, so the checks follow the returned result. In
    // both cases the text must be in exactly one of the two places.
    if (stored) {
      EXPECT_FALSE(tmp.Exists("out/01180005.CUT"));
      EXPECT_NE(interim.find("text of one"), std::string::npos);
    } else {
      EXPECT_EQ(tmp.Read("out/01180005.CUT"), packet);
      EXPECT_EQ(interim.find("text of one"), std::string::npos);
    }
    area->Done();
    area.reset();
    DefaultArea = nullptr;
    if (!fired) {
      EXPECT_TRUE(stored);
      break;
    }
    // A limit against an endless loop, should a fault fire in every round.
    ASSERT_LT(nth, 200u);
  }
  Clock_Release_For_Test();
}

TEST_F(BinkAreaTest, BusyNodeIsPassedOver) {
  tmp.MakeDir("sem");
  BinkSemaphorItem bsy;
  {
    InternalConfigReader reader(tmp.Path("sem") + " " + tmp.Path("out"));
    ASSERT_TRUE(bsy.BinkSemaphor_Item_Init());
    CurrentReader = reader.previous;
  }
  TestDefinition lock(&bsy);
  // Set directly instead of through a configuration line; First_Message is not called before this,
  // so the walk sees it from its first lock.
  Area().semaphore_data = &lock;
  const std::string a = File("a.zip");
  Write_Packet("01180005.cut", {"one"});
  tmp.Write("out/01180005.clo", a + "\r\n");
  tmp.Write("out/01180005.bsy", "4242\n");  // as binkd writes it
  const std::string packet = tmp.Read("out/01180005.cut");
  // The scan would delete everything it sees. An empty result shows that the lock held in both
  // passes, for the packet and for the flow file.
  EXPECT_TRUE(Scan([](const Seen&) { return true; }).empty());
  EXPECT_EQ(tmp.Read("out/01180005.cut"), packet);
  EXPECT_EQ(tmp.Read("out/01180005.clo"), a + "\r\n");
  // The lock belongs to another program, so passing over the node must not remove or rewrite it.
  EXPECT_EQ(tmp.Read("out/01180005.bsy"), "4242\n");

  // Folding waits too.
  ASSERT_TRUE(Store(a, {kAttrLOCAL, kAttrFILE}));
  std::vector<std::string> interim = Names("out.zln");
  ASSERT_EQ(interim.size(), 2u);
  // Sorted by name, the packet 00000100.cip is first and the flow file 00000101.cif second.
  EXPECT_FALSE(Make_Outbound_Entry(Area(), tmp.Path("out.zln/" + interim[1]), "CLO"));
  EXPECT_EQ(log.Count("Session with 2:280/5 in progress. Making outbound skipped"), 1);
  EXPECT_EQ(Names("out.zln"), interim);
  bsy.Done();
}

TEST_F(BinkAreaTest, InterimFilesOfACrashAttach) {
  const std::string a = File("a.zip"), b = File("b.zip");
  ASSERT_TRUE(Store(a, {kAttrLOCAL, kAttrFILE, kAttrKFS}));
  ASSERT_TRUE(Store(b, {kAttrLOCAL, kAttrFILE}));  // same node and flavour: same files
  // The packet takes number 0x100 and the flow file 0x101. The second message adds to both and
  // uses no new number.
  EXPECT_EQ(Names("out.zln"), (std::vector<std::string>{"00000100.cip", "00000101.cif"}));
  EXPECT_EQ(tmp.Read("out.zln/00000101.cif"), Address_Record(kNode) + "^" + a + "\r\n" + b + "\r\n");
  EXPECT_EQ(log.Count("   cif : ^" + a), 1);

  ASSERT_TRUE(Make_Outbound_Entry(Area(), tmp.Path("out.zln/00000101.cif"), "CLO"));
  // The address record at the start is dropped when folding, and the two lines keep their order
  // and the '^' prefix.
  EXPECT_EQ(tmp.Read("out/01180005.clo"), "^" + a + "\r\n" + b + "\r\n");
  EXPECT_FALSE(tmp.Exists("out.zln/00000101.cif"));
  EXPECT_EQ(log.Count(" 2:280/5 " + tmp.Path("out.zln/00000101.cif") + " added to "), 1);
}

TEST_F(BinkAreaTest, ACopyKeepsItsAttach) {
  // A copy shares the subject with its original until it changes it.
  const std::string a = File("a.zip");
  Message original;
  original.from_address = MainAddress;
  original.to_address = kNode;
  original.route_to = kNode;
  original.subject = New_Str(a);
  original.date_text = New_Str("17 Dec 26  06:00:00");
  for (uint16_t attr : {kAttrLOCAL, kAttrFILE}) original.attributes.add(attr);
  original.made_here = true;
  Message copy;
  ASSERT_TRUE(Message_Derive(copy, original));
  ASSERT_TRUE(Area().Add_Message(copy));
  // No flavour was set on the message, so the flow file gets the normal letter 'f'.
  EXPECT_EQ(tmp.Read("out.zln/00000101.fif"), Address_Record(kNode) + a + "\r\n");
}

TEST_F(BinkAreaTest, InterimRequestsAndDummyAttaches) {
  // A normal request: FIR, one line with its password.
  ASSERT_TRUE(Store("files.lst !pw news.txt", {kAttrLOCAL, kAttrREQUEST}, 0));
  // A crash request touches the crash flow file when folded.
  ASSERT_TRUE(Store("crash.lst", {kAttrLOCAL, kAttrREQUEST}));
  // Flavours do not share files. A normal message puts its packet under 'o' but its request under
  // 'f'; a crash message uses 'c' for both.
  EXPECT_EQ(Names("out.zln"),
            (std::vector<std::string>{"00000100.oip", "00000101.fir", "00000102.cip", "00000103.cir"}));
  // The password stays on the line of the file before it, so three words of the subject become two
  // lines.
  EXPECT_EQ(tmp.Read("out.zln/00000101.fir"), Address_Record(kNode) + "files.lst !pw\r\nnews.txt\r\n");
  ASSERT_TRUE(Make_Outbound_Entry(Area(), tmp.Path("out.zln/00000101.fir"), "REQ"));
  // Folding a normal request creates no flow file; the crash request below does, and its lines are
  // added behind the earlier ones.
  EXPECT_FALSE(tmp.Exists("out/01180005.clo"));
  ASSERT_TRUE(Make_Outbound_Entry(Area(), tmp.Path("out.zln/00000103.cir"), "REQ"));
  EXPECT_EQ(tmp.Read("out/01180005.req"), "files.lst !pw\r\nnews.txt\r\ncrash.lst\r\n");
  EXPECT_TRUE(tmp.Exists("out/01180005.clo"));
  EXPECT_EQ(log.Count(" Touched : "), 1);

  // DUMMYATTACH writes no packet; IGNOREATTACH no lines.
  for (const std::string& n : Names("out.zln")) fs::remove(tmp.Path("out.zln/" + n));
  // The files were removed without the area knowing, so its list of packets is emptied too before
  // the next message is stored.
  area->Free_Pkt_List();
  const std::string a = File("a.zip");
  ASSERT_TRUE(Store(a, {kAttrLOCAL, kAttrFILE, kAttrDUMMYATTACH}, kAttrHOLD));
  ASSERT_TRUE(Store(a, {kAttrLOCAL, kAttrFILE, kAttrIGNOREATTACH}, kAttrHOLD));
  // The first message leaves only a flow file, numbered 104, and the second only a packet,
  // numbered 105. The counter goes on although the earlier files are gone.
  EXPECT_EQ(Names("out.zln"), (std::vector<std::string>{"00000104.hif", "00000105.hip"}));
  EXPECT_EQ(tmp.Read("out.zln/00000104.hif"), Address_Record(kNode) + a + "\r\n");
}

TEST_F(BinkAreaTest, AttachesOfMailFromElsewhere) {
  const std::string a = File("a.zip");
  fs::create_symlink(a, tmp.Path("files/link.zip"));
  // Neither a Local nor a CHECKEDPATH attribute makes a remote subject a
  // line: either can be set on any message.
  ASSERT_TRUE(Store(a, {kAttrFILE}));
  // The last argument sets made_here to false, which Store would otherwise derive from kAttrLOCAL.
  // The refusal must depend on made_here and not on attributes.
  ASSERT_TRUE(Store(a, {kAttrFILE, kAttrLOCAL, kAttrCHECKEDPATH}, kAttrCRASH, false));
  EXPECT_EQ(log.Count("Attach from elsewhere refused : " + a), 2);
  EXPECT_EQ(Names("out.zln").size(), 1u);  // the packet alone
  // Checked by CHECKPATH in this run: only absolute paths of plain files
  // without "..", in a checked directory.
  const std::vector<std::string> checked{fs::canonical(tmp.Path("files")).string()};
  const std::string dotted = tmp.Path("files/../files/a.zip");
  // Five words, each judged alone. Only the first passes; the others are a relative name, a path
  // with "..", a link and a missing file, and each refusal is logged once.
  ASSERT_TRUE(Store("^" + a + " a.zip " + dotted + " " + tmp.Path("files/link.zip") + " /nonexistent/x.zip",
                    {kAttrFILE}, kAttrCRASH, false, &checked));
  for (const std::string& w :
       {std::string("a.zip"), dotted, tmp.Path("files/link.zip"), std::string("/nonexistent/x.zip")})
    EXPECT_EQ(log.Count("Attach from elsewhere refused : " + w), 1) << w;
  std::vector<std::string> names = Names("out.zln");
  ASSERT_EQ(names.size(), 2u);  // the packet and the flow file
  EXPECT_EQ(tmp.Read("out.zln/" + names[1]), Address_Record(kNode) + "^" + a + "\r\n");
  // The notes are kept outside the area, so they would otherwise still hold in later tests.
  Forget_Checked_Subjects();
}

TEST_F(BinkAreaTest, MergeFloReqEndsTheTargetsLastLine) {
  // A line ended by "\n" alone counts as finished and gets nothing. After a lone "\r" only the
  // "\n" is added, and a line without an end gets both. An empty or missing target gets no extra
  // line end.
  struct Case {
    const char* target;  // nullptr: no target file
    const char* merged;
  } cases[] = {
      {nullptr, "/b\r\n"},    {"", "/b\r\n"},           {"/a\r\n", "/a\r\n/b\r\n"},
      {"/a\n", "/a\n/b\r\n"}, {"/a\r", "/a\r\n/b\r\n"}, {"/a", "/a\r\n/b\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target ? c.target : "(none)");
    fs::remove(tmp.Path("t.flo"));
    if (c.target) tmp.Write("t.flo", c.target);
    tmp.Write("s.cif", Address_Record(kNode) + "/b\r\n");
    // The 8 skips the address record, so only the line itself reaches the target.
    ASSERT_TRUE(Merge_Flo_Req(tmp.Path("s.cif"), tmp.Path("t.flo"), kNode, 8));
    EXPECT_EQ(tmp.Read("t.flo"), c.merged);
    EXPECT_FALSE(tmp.Exists("s.cif"));
  }
}

TEST_F(BinkAreaTest, MergeFloReqFailuresKeepBothFiles) {
  // A failure walked over every call of the merge: the source stays and
  // the target is as it was (or absent when it was).
  Clock_Fix_For_Test(1700000000);
  for (bool target_existed : {true, false}) {
    for (uint32_t nth = 1;; ++nth) {
      SCOPED_TRACE(testing::Message() << "existed " << target_existed << " call " << nth);
      fs::remove(tmp.Path("t.flo"));
      // The target lacks its line end, so a failure must also take back the "\r\n" added before
      // the new line.
      if (target_existed) tmp.Write("t.flo", "/a");
      tmp.Write("s.cif", Address_Record(kNode) + "/b\r\n");
      testing::internal::CaptureStdout();
      Fault_Arm_Any(nth, EIO);
      bool merged = Merge_Flo_Req(tmp.Path("s.cif"), tmp.Path("t.flo"), kNode, 8);
      FaultPoint where = FaultPoint::kRead;
      const bool fired = Fault_Any_Fired(&where);
      Fault_Disarm_All();
      SCOPED_TRACE(static_cast<int>(where));
      std::string screen = testing::internal::GetCapturedStdout();
      SCOPED_TRACE(screen);
      ErrorFlag = false;
      if (!fired) {
        EXPECT_TRUE(merged);
        break;
      }
      // The result decides what is checked: after success the source is gone and the target
      // complete, after failure both are as they were. A half-done merge fits neither.
      if (merged) {
        // A fault after the work was done (a listing of a gone file...).
        EXPECT_FALSE(tmp.Exists("s.cif"));
        EXPECT_EQ(tmp.Read("t.flo"), target_existed ? "/a\r\n/b\r\n" : "/b\r\n");
      } else {
        EXPECT_EQ(tmp.Read("s.cif"), Address_Record(kNode) + "/b\r\n");
        if (target_existed)
          EXPECT_EQ(tmp.Read("t.flo"), "/a");
        else
          EXPECT_FALSE(tmp.Exists("t.flo"));
      }
      ASSERT_LT(nth, 100u);
    }
  }
  Clock_Release_For_Test();
}

TEST_F(BinkAreaTest, LineErrors) {
  tmp.Write("plain", "x");
  // The first case has no path, the second a dot in its last part. The third has valid options in
  // the wrong order, the fourth an unknown word.
  struct Case {
    std::string line;
    std::string shown;
  } cases[] = {
      {"", "Path Missing on Statement : BINKAREA"},
      {tmp.Path("out.x") + " NAME", "Invalid Path no Extension valid for Binkley Outbound"},
      {tmp.Path("out") + " NAME KILLEMPTYFLO NOMAINZONE", "Unexptected Data : NOMAINZONE"},
      {tmp.Path("out") + " NAME OTHER", "Unexptected Data : OTHER"},
      // A missing outbound whose directory above is missing too is
      // reported at the start, with the name it would have had.
      {tmp.Path("none/out") + " NAME", "Path not Found : " + tmp.Path("none/out")},
  };
  for (const Case& c : cases) {
    // A fresh area per case, and the fixture's Area is not used because it expects the line to be
    // accepted.
    BinkArea a;
    InternalConfigReader reader(c.line);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(a.BinkArea_Init(kStmtBINKAREA, nullptr)) << c.line;
    std::string screen = testing::internal::GetCapturedStdout();
    EXPECT_NE(screen.find(c.shown), std::string::npos) << screen;
    CurrentReader = reader.previous;
    ErrorFlag = false;
    DefaultArea = nullptr;
    // Done has to cope with an area whose line was refused at any point, even before a path was
    // set.
    a.Done();
  }
}

}  // namespace
}  // namespace zelnor
