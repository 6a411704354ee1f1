// JAM bases shared with crashmail, a tosser that writes JAM: what it tosses
// reads back intact, what we store it exports, and both write one base at
// the same time without losing a message. Skipped when crashmail is not
// installed.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/codec.h"
#include "base/globals.h"
#include "base/keyword_codes.h"
#include "core/message.h"
#include "msgbase/jam_msg_base.h"
#include "msgbase/mk_area.h"
#include "platform/temp_dir_for_test.h"

namespace zelnor {
namespace {

// The Debian build of crashmail fails to read some JAM messages ("Failed to
// read message"), its own included. Rebuilt from the Debian source package
// with -funsigned-char -fwrapv it reads them all: script/peers (run by
// script/test) makes that build into build/peers/crashmail. A test never
// builds or installs it; without it the installed crashmail runs and the
// export test says it is skipped.
struct CrashmailBuild {
  std::string path;
  // Decides what an unreadable message means to Export: with a rebuilt crashmail it is a failure,
  // with the installed one it only sets the skip text.
  bool rebuilt = false;
};

// The crashmail to run: ZELNOR_CRASHMAIL when set (taken as rebuilt), else
// the rebuilt one of the build tree (build/peers beside this binary's
// tree), else the installed one.
const CrashmailBuild& Crashmail_Build() {
  // The choice is made once, at the first call, and kept for the life of the process; a later
  // change of the environment is not seen, and the reference handed out stays valid.
  static const CrashmailBuild build = [] {
    // An empty variable counts as unset. The path is taken unchecked here, and SetUp skips the
    // test when it cannot be executed.
    if (const char* path = std::getenv("ZELNOR_CRASHMAIL"); path != nullptr && *path)
      return CrashmailBuild{path, true};
    CrashmailBuild installed{"/usr/bin/crashmail", false};
    std::error_code ec;
    // The overload with an error code does not throw: where the link cannot be read, ec is set and
    // the installed crashmail is chosen.
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return installed;
    // build/<tree>/msgbase/msgbase_tests -> build/peers/crashmail
    const std::string binary = (exe.parent_path().parent_path().parent_path() / "peers" / "crashmail").string();
    // Only a file this user may execute counts as the rebuilt one; a plain file of that name falls
    // through to the installed crashmail.
    if (access(binary.c_str(), X_OK) == 0) return CrashmailBuild{binary, true};
    return installed;
  }();
  return build;
}

// One packed message, both as the input of Packet and as the result of Unpack. The defaults run
// from node 5 to node 100 in net 240, the direction of a toss, so a test sets only what differs.
struct PktMsg {
  uint16_t onode = 5, dnode = 100, onet = 240, dnet = 240, attr = 0;
  std::string date, to, from, subject, text;
};

// Appends the low byte first whatever the machine's own order: 240 becomes F0 00, and 0x0100
// becomes 00 01.
void Put16(std::string& s, uint16_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>(v >> 8);
}

// A type 2+ packet from 2:240/5 to 2:240/100.
std::string Packet(const std::vector<PktMsg>& msgs) {
  // The header adds up to 58 bytes: 24 for twelve words, 2 single bytes, 8 zeros, 8 for four
  // words, 2 zeros, 10 for five words and 4 zeros. Unpack starts at that offset, so a change here
  // has to be made there too.
  std::string p;
  for (uint16_t v : {uint16_t{5}, uint16_t{100}, uint16_t{2026}, uint16_t{11}, uint16_t{17}, uint16_t{10},
                     uint16_t{0}, uint16_t{0}, uint16_t{0}, uint16_t{2}, uint16_t{240}, uint16_t{240}})
    Put16(p, v);
  p += static_cast<char>(0xFE);
  p += static_cast<char>(1);
  p += std::string(8, '\0');
  for (uint16_t v : {uint16_t{2}, uint16_t{2}, uint16_t{0}, uint16_t{0x0100}}) Put16(p, v);
  p += std::string(2, '\0');
  for (uint16_t v : {uint16_t{1}, uint16_t{2}, uint16_t{2}, uint16_t{0}, uint16_t{0}}) Put16(p, v);
  p += std::string(4, '\0');
  for (const PktMsg& m : msgs) {
    // Seven words make the 14 bytes Unpack steps over; the leading 2 is what it tests to see that
    // another message follows.
    for (uint16_t v : {uint16_t{2}, m.onode, m.dnode, m.onet, m.dnet, m.attr, uint16_t{0}}) Put16(p, v);
    std::string date = m.date;
    // Padded or cut to 19 characters, so the date and its NUL take 20 bytes, the fixed step Unpack
    // makes. The other strings vary in length and are found by their NUL.
    date.resize(19, ' ');
    p += date + '\0' + m.to + '\0' + m.from + '\0' + m.subject + '\0' + m.text + '\0';
  }
  // Ends the packet. Unpack stops here, because two bytes are too few for another message head.
  Put16(p, 0);
  return p;
}

// The messages of a packet: name, addresses, subject, date and text.
std::vector<PktMsg> Unpack(const std::string& p) {
  std::vector<PktMsg> out;
  std::size_t pos = 58;
  // Each byte goes through uint8_t first: where char is signed, the 0xF0 of net 240 would
  // otherwise be widened to 0xFFF0 and spoil the high byte.
  auto word = [&](std::size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(p[at]) | (static_cast<uint8_t>(p[at + 1]) << 8));
  };
  // Takes the string at pos and moves pos behind its NUL. The calls below depend on that and have
  // to keep the packet's order: to, from, subject, text.
  auto text = [&]() {
    std::size_t end = p.find('\0', pos);
    if (end == std::string::npos) end = p.size();
    std::string s = p.substr(pos, end - pos);
    pos = end + 1;
    return s;
  };
  // The length is tested before the word is read, so a packet that ends early is not read past its
  // end.
  while (pos + 14 <= p.size() && word(pos) == 2) {
    PktMsg m;
    m.onode = word(pos + 2);
    m.dnode = word(pos + 4);
    m.onet = word(pos + 6);
    m.dnet = word(pos + 8);
    m.attr = word(pos + 10);
    pos += 14;
    // The date is taken by length, not by its NUL: 19 characters, then 20 bytes on, as Packet
    // wrote it.
    m.date = p.substr(pos, 19);
    pos += 20;
    m.to = text();
    m.from = text();
    m.subject = text();
    m.text = text();
    out.push_back(m);
  }
  return out;
}

// crashmail cuts the paths of its settings at 79 characters: its folder
// lies under the system's temporary directory, or under /tmp when that
// path is long itself, so the tests pass from a checkout at any path.
std::string Crashmail_Temp_Base() {
  const std::string base = TempDirForTest::Default_Base();
  // A base of 24 characters leaves 55 of the 79 for the test's own folder and for names such as
  // jam/netmail in the settings.
  return base.size() <= 24 ? base : "/tmp";
}

// Gives each test a folder of its own with a crashmail settings file in it. A test fills a base or
// an inbound packet, runs crashmail as a separate process and reads the result back with Read_All,
// Unpack or an MkArea. MainAddress and TZ belong to the whole process, so both are put back in
// TearDown.
class CrashmailTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // This side reads in crashmail's time zone: JAM dates are wall times,
    // which no zone shifts.
    if (const char* tz = std::getenv("TZ"); tz != nullptr) saved_tz = tz;
    // The same zone Crashmail puts on its command line; tzset makes the C library of this process
    // take it over at once.
    setenv("TZ", "CET-1", 1);
    tzset();
    // Saved before the skip below: TearDown runs after a skipped SetUp too, and would otherwise
    // put an empty address into MainAddress.
    saved_main = MainAddress;
    if (access(Crashmail_Build().path.c_str(), X_OK) != 0) GTEST_SKIP() << "crashmail is not installed";
    for (const char* d : {"in", "out", "tmp", "pkt", "jam"}) dir.MakeDir(d);
    // The names below are joined to r directly, so it has to end in a separator.
    const std::string r = dir.Path("");
    // The NETMAIL line points crashmail at the base the tests open as JAM/NETMAIL. File_Name
    // lowers the last part of that path, and an existing folder is found in any case, so both
    // sides meet in jam/netmail.
    dir.Write("cm.prefs",
              "SYSOP \"Sysop\"\n"
              "LOGFILE \"" +
                  r +
                  "cm.log\"\n"
                  "LOGLEVEL 6\n"
                  "INBOUND \"" +
                  r +
                  "in\"\n"
                  "OUTBOUND \"" +
                  r +
                  "out\"\n"
                  "TEMPDIR \"" +
                  r +
                  "tmp\"\n"
                  "CREATEPKTDIR \"" +
                  r +
                  "tmp\"\n"
                  "PACKETDIR \"" +
                  r +
                  "pkt\"\n"
                  "STATSFILE \"" +
                  r +
                  "cm.stats\"\n"
                  "DUPEFILE \"" +
                  r +
                  "cm.dupes\" 200\n"
                  "DEFAULTZONE 2\n"
                  "AKA 2:240/100\n"
                  "DOMAIN \"FidoNet\"\n"
                  "NODE 2:240/5 \"\" \"\"\n"
                  "ROUTE \"2:240/5\" \"2:240/5\" 2:240/100\n"
                  "NETMAIL \"NETMAIL\" 2:240/100 JAM \"" +
                  r +
                  "jam/netmail\"\n"
                  "AREA \"BAD\" 2:240/100 JAM \"" +
                  r + "jam/bad\"\n");
    // The same address as the AKA in the settings, so this side and crashmail act as one node.
    MainAddress = NetAddress{2, 240, 100, 0};
  }
  void TearDown() override {
    MainAddress = saved_main;
    // An unset TZ is removed again instead of being set to an empty string, which the C library
    // would read as UTC.
    if (saved_tz)
      setenv("TZ", saved_tz->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

  // Stores `count` local netmails to Anna Berg 1.. through the area.
  void Store_Netmails(int count) {
    // A failing ASSERT_TRUE below ends only this helper, not the test that called it; the callers
    // notice a short store when they count messages.
    MkArea area;
    area.Init(kStmtMKAREA, nullptr);
    area.Set_Name("NETMAIL");
    area.area_path = dir.Path("JAM/NETMAIL");
    for (int i = 1; i <= count; ++i) {
      Message m;
      m.from_name = New_Str("Sysop");
      m.to_name = New_Str("Anna Berg " + std::to_string(i));
      m.subject = New_Str("Subject " + std::to_string(i));
      // The digit i is pasted into the day and the minute: 2 gives day 12 and 09:12. It works for
      // counts up to 9 only, since 10 would give day 110.
      m.date_text = New_Str("1" + std::to_string(i) + " Dec 26  09:1" + std::to_string(i) + ":00");
      m.from_address = NetAddress{2, 240, 100, 0};
      m.to_address = NetAddress{2, 240, 5, 0};
      m.attributes.add(kAttrLOCAL);
      m.attributes.add(kAttrPRIVATE);
      m.msgid_kludge = New_Str("\x01MSGID: 2:240/100 1234567" + std::to_string(i) + "\r");
      m.pid_kludge = New_Str("\x01PID: Zelnor\r");
      Message_Append_Textline(m, "Line one of " + std::to_string(i) + "\r");
      Message_Append_Textline(m, "Line two\r");
      ASSERT_TRUE(area.Add_Message(m));
    }
    area.Done();
  }

  // crashmail SCAN: the packet it made for 2:240/5. False on a failure;
  // sets `skip` when this crashmail build cannot read JAM messages.
  bool Export(std::string& packet) {
    // Runs before the output is searched, as every run writes cm.out anew.
    if (Crashmail("SCAN") != 0) {
      ADD_FAILURE() << dir.Read("cm.out");
      return false;
    }
    // The exit code alone does not tell: a scan that ends with 0 may still have left messages out,
    // and only its output says so.
    if (dir.Read("cm.out").find("Failed to read message") != std::string::npos) {
      if (Crashmail_Build().rebuilt) {
        ADD_FAILURE() << dir.Read("cm.out");
        return false;
      }
      skip = "this crashmail build cannot read JAM messages: script/peers rebuilds it";
      // True with an empty packet: the caller has to look at skip before it unpacks anything.
      return true;
    }
    // Searched through all subfolders of out. Where several packets lie there the last one met is
    // kept, so a test should send to one node only.
    for (auto& e : std::filesystem::recursive_directory_iterator(dir.Path("out"))) {
      if (!e.is_regular_file()) continue;
      std::string name = e.path().filename().string();
      // The length is tested first, since size() - 4 is unsigned and would wrap for a shorter
      // name.
      if (name.size() > 4 &&
          (name.substr(name.size() - 4) == ".out" || name.substr(name.size() - 4) == ".pkt"))
        packet = dir.Read(std::filesystem::relative(e.path(), dir.Path("")).string());
    }
    if (packet.empty()) ADD_FAILURE() << dir.Read("cm.out") << dir.Read("cm.log");
    return !packet.empty();
  }

  // Returns the raw status of std::system, not crashmail's exit code; on Linux an exit code of 1
  // arrives as 256, so callers compare with 0 only. The input comes from /dev/null, so the program
  // cannot wait for a key, and both output streams end in cm.out.
  int Crashmail(const std::string& command) {
    const std::string line = "cd '" + dir.Path("") + "' && TZ=CET-1 '" + Crashmail_Build().path +
                             "' SETTINGS cm.prefs " + command + " >cm.out 2>&1 </dev/null";
    return std::system(line.c_str());
  }

  TempDirForTest dir{Crashmail_Temp_Base()};
  NetAddress saved_main;
  // Empty when TZ was not set at all, which is kept apart from a TZ set to an empty string.
  std::optional<std::string> saved_tz;
  // Not empty once Export found a crashmail that cannot read JAM messages; the tests then skip
  // with this text.
  std::string skip;
};

// Owns copies of all it holds, so the results stay usable after the base that gave them is closed,
// and a list from before a scan can be compared with one from after it.
struct ReadBack {
  int32_t number;
  std::string from, to, subject, date, time;
  NetAddress orig, dest;
  bool sent, attach, local, deleted;
  std::vector<std::string> lines;
};

// Opens the base anew on each call, so it sees what is in the files at that moment. A base that
// does not open gives an empty list besides the failed expectation: with the index closed,
// Seek_Found is false from the start.
std::vector<ReadBack> Read_All(const std::string& path) {
  std::vector<ReadBack> out;
  JamMsgBase base;
  base.Set_Path(path);
  EXPECT_EQ(base.Open_Base(), 0);
  for (base.Seek_First(1); base.Seek_Found(); base.Seek_Next()) {
    base.Load_Header();
    EXPECT_EQ(base.Load_Error(), 0);
    ReadBack r;
    r.number = base.Get_Number();
    r.from = base.Get_From().str();
    r.to = base.Get_To().str();
    r.subject = base.Get_Subject().str();
    r.date = base.Get_Date().str();
    r.time = base.Get_Time().str();
    base.Get_Orig(r.orig);
    base.Get_Dest(r.dest);
    r.sent = base.Is_Sent();
    r.attach = base.Is_File_Attach();
    r.local = base.Is_Local();
    r.deleted = base.Is_Deleted();
    // Comes after Load_Header, which sets the text's place and gathers the kludges; those are read
    // as lines too, the Via and PATH ones behind the text.
    base.Start_Text();
    while (!base.Text_End()) r.lines.push_back(base.Read_Line(254).str());
    out.push_back(r);
  }
  return out;
}

TEST_F(CrashmailTest, TossedNetmailsReadIntact) {
  std::vector<PktMsg> msgs(4);
  msgs[0].date = "17 Dec 26  10:00:00";
  msgs[0].to = "Sysop";
  msgs[0].from = "Anna Berg";
  msgs[0].subject = "Hello";
  msgs[0].text =
      "\x01INTL 2:240/100 2:240/5\r\x01MSGID: 2:240/5 00000001\r\x01PID: pkt 1\rHello Sysop\rSecond "
      "line\r\x01Via 2:240/5 @20261217.100000 pkt\r";
  msgs[1].date = "17 Dec 26  11:30:00";
  msgs[1].from = "Bert Kahl";  // an empty To name
  msgs[1].subject = "No name";
  msgs[1].text = "\x01INTL 2:240/100 2:240/5\r\x01MSGID: 2:240/5 00000002\rNobody\r";
  msgs[2].date = "17 Dec 26  12:00:00";
  msgs[2].to = "Sysop";
  msgs[2].from = "Carl Dorn";
  msgs[2].subject = "From a point";
  // The literal is split before FMPT because F is a hex digit: written in one piece, the escape
  // would take it in and the byte 1 would be lost.
  msgs[2].text =
      "\x01INTL 2:240/100 2:240/5\r\x01"
      "FMPT 3\r\x01MSGID: 2:240/5.3 00000003\rFrom a point\r";
  msgs[3].date = "17 Dec 26  13:00:00";
  msgs[3].to = "Sysop";
  msgs[3].from = "Dora";
  msgs[3].subject = "report.txt";
  // The file attach bit of a packed message, whose subject then names the file. It has to come
  // back both as the attach flag and as the unchanged subject.
  msgs[3].attr = 0x10;
  msgs[3].text = "\x01INTL 2:240/100 2:240/5\rAttached\r";
  dir.Write("in/0000abcd.pkt", Packet(msgs));
  ASSERT_EQ(Crashmail("TOSS"), 0) << dir.Read("cm.out");

  std::vector<ReadBack> got = Read_All(dir.Path("JAM/NETMAIL"));
  ASSERT_EQ(got.size(), 4u) << dir.Read("cm.out");
  EXPECT_EQ(got[0].from, "Anna Berg");
  EXPECT_EQ(got[0].to, "Sysop");
  EXPECT_EQ(got[0].subject, "Hello");
  EXPECT_EQ(got[0].orig, (NetAddress{2, 240, 5, 0}));
  EXPECT_EQ(got[0].dest, (NetAddress{2, 240, 100, 0}));
  // The wall time of the packet, whatever crashmail's time zone.
  EXPECT_EQ(got[0].date, "12-17-26");
  EXPECT_EQ(got[0].time, "10:00");
  // MSGID, PID, two lines of text and Via. The INTL line is not among them, as its addresses come
  // back through orig and dest.
  ASSERT_EQ(got[0].lines.size(), 5u);
  // crashmail, rebuilt or not, stores "pkt 1" as "pk  1": the line read is
  // its PID subfield, whatever that holds.
  EXPECT_EQ(got[0].lines[1].substr(0, 6), "\x01PID: ");
  // Put to the sent value after its name was checked, so the comparison below still covers the
  // count, the order and the text of the other lines.
  got[0].lines[1] = "\x01PID: pkt 1";
  EXPECT_EQ(got[0].lines,
            (std::vector<std::string>{"\x01MSGID: 2:240/5 00000001", "\x01PID: pkt 1", "Hello Sysop",
                                      "Second line", "\x01Via 2:240/5 @20261217.100000 pkt"}));
  EXPECT_EQ(got[1].to, "");
  EXPECT_EQ(got[1].from, "Bert Kahl");
  EXPECT_EQ(got[1].time, "11:30");
  // The packet's words hold net and node only; the point 3 can come only from the FMPT line.
  EXPECT_EQ(got[2].orig, (NetAddress{2, 240, 5, 3}));
  EXPECT_EQ(got[3].subject, "report.txt");
  EXPECT_TRUE(got[3].attach);

  // Through the area as a scan reads them: each once, the empty To name too.
  MkArea area;
  area.Init(kStmtMKAREA, nullptr);
  area.Set_Name("NETMAIL");
  area.area_path = dir.Path("JAM/NETMAIL");
  Message m;
  std::vector<std::string> seen;
  ASSERT_TRUE(area.Begin_Scan());
  for (bool more = area.First_Message(0); more; more = area.Next_Message(0)) {
    ASSERT_TRUE(area.Read_Message(m, true));
    seen.push_back(std::string(m.from_name.view()) + "|" + std::string(m.date_text.view()) + "|" +
                   std::string(m.msgid_kludge.view()));
    Message_Clear(m);
  }
  area.End_Scan();
  area.Done();
  // The last entry ends in an empty kludge because that message was sent without a MSGID; the scan
  // has to deliver it all the same.
  EXPECT_EQ(seen, (std::vector<std::string>{"Anna Berg|17 Dec 26  10:00:00|\x01MSGID: 2:240/5 00000001\r",
                                            "Bert Kahl|17 Dec 26  11:30:00|\x01MSGID: 2:240/5 00000002\r",
                                            "Carl Dorn|17 Dec 26  12:00:00|\x01MSGID: 2:240/5.3 00000003\r",
                                            "Dora|17 Dec 26  13:00:00|"}));
}

TEST_F(CrashmailTest, StoredNetmailsAreExportedAndMarkedSent) {
  Store_Netmails(3);
  // Taken before the scan, so the loop at the end can show that crashmail changed the sent mark
  // and nothing else it compares.
  const std::vector<ReadBack> before = Read_All(dir.Path("JAM/NETMAIL"));
  ASSERT_EQ(before.size(), 3u);

  std::string packet;
  ASSERT_TRUE(Export(packet));
  if (!skip.empty()) GTEST_SKIP() << skip;
  std::vector<PktMsg> sent = Unpack(packet);
  ASSERT_EQ(sent.size(), 3u);
  for (int i = 1; i <= 3; ++i) {
    const PktMsg& m = sent[static_cast<std::size_t>(i - 1)];
    EXPECT_EQ(m.to, "Anna Berg " + std::to_string(i));
    EXPECT_EQ(m.from, "Sysop");
    EXPECT_EQ(m.subject, "Subject " + std::to_string(i));
    EXPECT_EQ(m.onet, 240);
    // The reverse of a toss: from node 100 to node 5, so values left at the defaults of PktMsg
    // would fail here.
    EXPECT_EQ(m.onode, 100);
    EXPECT_EQ(m.dnet, 240);
    EXPECT_EQ(m.dnode, 5);
    EXPECT_EQ(m.date, "1" + std::to_string(i) + " Dec 26  09:1" + std::to_string(i) + ":00");
    // Searched for, not compared whole, since kludge lines stand around the text in the packet.
    EXPECT_NE(m.text.find("Line one of " + std::to_string(i) + "\rLine two\r"), std::string::npos) << m.text;
    EXPECT_NE(m.text.find("\x01MSGID: 2:240/100 1234567" + std::to_string(i) + "\r"), std::string::npos);
    EXPECT_NE(m.text.find("\x01PID: Zelnor\r"), std::string::npos);
  }

  const std::vector<ReadBack> after = Read_All(dir.Path("JAM/NETMAIL"));
  ASSERT_EQ(after.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_TRUE(after[i].sent);
    EXPECT_FALSE(before[i].sent);
    EXPECT_EQ(after[i].number, before[i].number);
    EXPECT_EQ(after[i].from, before[i].from);
    EXPECT_EQ(after[i].to, before[i].to);
    EXPECT_EQ(after[i].subject, before[i].subject);
    EXPECT_EQ(after[i].date, before[i].date);
    EXPECT_EQ(after[i].time, before[i].time);
    EXPECT_EQ(after[i].lines, before[i].lines);
    EXPECT_EQ(after[i].local, before[i].local);
  }
}

// What a scan killed crashmail leaves, and a rewritten message it sends
// once, as its new number.
TEST_F(CrashmailTest, KilledAndRewrittenMessagesAsCrashmailExportsThem) {
  Store_Netmails(3);
  MkArea area;
  area.Init(kStmtMKAREA, nullptr);
  area.Set_Name("NETMAIL");
  area.area_path = dir.Path("JAM/NETMAIL");
  Message m;
  ASSERT_TRUE(area.Begin_Scan());
  for (bool more = area.First_Message(0); more; more = area.Next_Message(0)) {
    ASSERT_TRUE(area.Read_Message(m, true));
    // A copy, because m is changed by the rewrite and cleared at the end of the round while the
    // name is still compared.
    const std::string to(m.to_name.view());
    if (to == "Anna Berg 2") {
      EXPECT_TRUE(area.Delete_Message(m));
    }
    if (to == "Anna Berg 3") {
      Message_Set_Subject(m, "Changed");
      EXPECT_TRUE(area.Rewrite_Message(m));
    }
    Message_Clear(m);
  }
  area.End_Scan();
  area.Done();

  std::string packet;
  ASSERT_TRUE(Export(packet));
  if (!skip.empty()) GTEST_SKIP() << skip;
  std::vector<PktMsg> sent = Unpack(packet);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].to, "Anna Berg 1");
  EXPECT_EQ(sent[0].subject, "Subject 1");
  EXPECT_EQ(sent[1].to, "Anna Berg 3");
  EXPECT_EQ(sent[1].subject, "Changed");
  EXPECT_NE(sent[1].text.find("Line one of 3\rLine two\r"), std::string::npos) << sent[1].text;
  std::vector<std::string> after;
  for (const ReadBack& r : Read_All(dir.Path("JAM/NETMAIL")))
    after.push_back(std::to_string(r.number) + " " + r.subject + (r.sent ? " sent" : ""));
  // Numbers 2 and 3 are gone and the rewritten message was appended as 4. A scan that met its own
  // rewrite and rewrote it again would have left a 5 here.
  EXPECT_EQ(after, (std::vector<std::string>{"1 Subject 1 sent", "4 Changed sent"}));
}

// Stores `count` messages from `who` through its own base object.
void Store_Many(const std::string& path, const std::string& who, int count) {
  // Runs in a forked child, where a failed gtest assertion would not reach the parent. Failures
  // therefore leave by _exit with a code of their own: 2 for creating, 3 for opening, 4 for
  // writing.
  JamMsgBase base;
  base.Set_Path(path);
  if (!base.Base_Exists() && base.Create_Base(0, 0) != 0) _exit(2);
  if (base.Open_Base() != 0) _exit(3);
  for (int i = 0; i < count; ++i) {
    // Start_New_Msg clears the fields of the message before, so it has to stand before the
    // setters; the mail type is not among the fields it clears.
    base.Set_Mail_Type(2);
    base.Start_New_Msg();
    base.Set_From(who);
    base.Set_To("Sysop");
    base.Set_Subject(who + " " + std::to_string(i));
    base.Set_Orig(NetAddress{2, 240, 100, 0});
    base.Set_Dest(NetAddress{2, 240, 5, 0});
    base.Write_Kludge_Line("\x01MSGID: 2:240/100 " + who + std::to_string(i));
    // The second line holds i % 50 letters, from none to 49, so the messages differ in length and
    // a text written over another's place does not happen to fit.
    base.Write_String("Text of " + who + " " + std::to_string(i) + "\r" +
                      std::string(static_cast<std::size_t>(i % 50), 'x') + "\r");
    if (base.Write_Msg() != 0) _exit(4);
  }
  base.Close_Base();
}

// Every message once, with its own text.
void Check_Base(const std::string& path, const std::map<std::string, int>& writers) {
  std::map<std::string, std::set<int>> seen;
  for (const ReadBack& r : Read_All(path)) {
    // Split at the last blank: "Crash 17" gives the writer "Crash" and the number 17.
    const std::size_t blank = r.subject.rfind(' ');
    ASSERT_NE(blank, std::string::npos) << r.subject;
    const std::string who = r.subject.substr(0, blank);
    const int i = std::stoi(r.subject.substr(blank + 1));
    // insert reports false for a number already there, so a message stored twice fails here; one
    // that was lost shows in the counts below.
    EXPECT_TRUE(seen[who].insert(i).second) << r.subject;
    std::vector<std::string> body;
    // Lines that start with the byte 1 are kludges and are passed over; the first one left has to
    // carry the writer and number of the subject, which ties each header to its own text.
    for (const auto& l : r.lines)
      if (l.empty() || l[0] != 1) body.push_back(l);
    ASSERT_GE(body.size(), 1u) << r.subject;
    EXPECT_EQ(body[0], "Text of " + r.subject) << r.number;
  }
  int total = 0;
  for (const auto& [who, count] : writers) {
    EXPECT_EQ(seen[who].size(), static_cast<std::size_t>(count)) << who;
    total += count;
  }
  // Header by header from 1024, .jhr meets only signatures: no two writers
  // ever wrote into one place.
  std::ifstream in(path + ".jhr", std::ios::binary);
  // The inner parentheses keep this from being parsed as the declaration of a function.
  const std::string jhr((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::size_t p = 1024;
  int headers = 0;
  while (p + 76 <= jhr.size()) {
    const auto* b = reinterpret_cast<const uint8_t*>(jhr.data() + p);
    ASSERT_EQ(Get_Long(b), kJamSignature) << "at " << p;
    // The fixed part is 76 bytes, and its long at offset 8 gives the length of the subfields: a
    // header at 1024 with 40 bytes of them puts the next one at 1140.
    p += 76 + Get_Long(b + 8);
    ++headers;
  }
  // Ending exactly at the file's size shows that no half header is left at the end.
  EXPECT_EQ(p, jhr.size());
  EXPECT_EQ(headers, total);
}

TEST_F(CrashmailTest, TwoCopiesStoringAtOnce) {
  const std::string path = dir.Path("jam/shared");
  {
    // Made before the fork: two children that both found no base would both set out to create it.
    JamMsgBase base;
    base.Set_Path(path);
    ASSERT_EQ(base.Create_Base(0, 0), 0);
  }
  std::vector<pid_t> kids;
  for (const char* who : {"One", "Two"}) {
    pid_t pid = fork();
    if (pid == 0) {
      // The child leaves by _exit, so it neither returns into the rest of this test nor writes out
      // buffers it inherited from the parent.
      Store_Many(path, who, 2000);
      _exit(0);
    }
    kids.push_back(pid);
  }
  // Both children have to be done before Check_Base counts, or it would look at a base still
  // growing.
  for (pid_t pid : kids) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  Check_Base(path, {{"One", 2000}, {"Two", 2000}});
}

TEST_F(CrashmailTest, StoringBesideACrashmailToss) {
  std::vector<PktMsg> msgs;
  for (int i = 0; i < 1000; ++i) {
    PktMsg m;
    m.date = "17 Dec 26  10:00:00";
    m.to = "Sysop";
    m.from = "Crash";
    m.subject = "Crash " + std::to_string(i);
    // The serial counts up from 10000000, so no two messages share a MSGID and none can be taken
    // for a duplicate of another.
    m.text = "\x01INTL 2:240/100 2:240/5\r\x01MSGID: 2:240/5 " + std::to_string(10000000 + i) +
             "\rText of Crash " + std::to_string(i) + "\r";
    msgs.push_back(m);
  }
  dir.Write("in/0000abce.pkt", Packet(msgs));
  const std::string path = dir.Path("jam/netmail");
  {
    JamMsgBase base;
    base.Set_Path(path);
    ASSERT_EQ(base.Create_Base(0, 0), 0);
  }
  pid_t pid = fork();
  if (pid == 0) {
    Store_Many(path, "Zelnor", 1000);
    _exit(0);
  }
  // Started while the child is still storing, and waited for first, so the two writers overlap.
  // EXPECT is used because a fatal check would return here without collecting the child.
  EXPECT_EQ(Crashmail("TOSS"), 0);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  Check_Base(path, {{"Crash", 1000}, {"Zelnor", 1000}});
}

// Netmail between zones, and Russian text in CP866 (the letters А, К and Н
// among it), tossed by crashmail into JAM, reads with both
// zones from the header and every byte of the text and kludges.
TEST_F(CrashmailTest, InterZoneCp866NetmailTossedReadsWithBothZones) {
  // The bytes 0x8D and 0x8A are CR and LF with the high bit set, so a step that masks or strips
  // them would cut these words apart.
  const std::string kanal =
      "\x8D\xA5\xA2\xAE\xE1\xE2\xAD\xAE\xA9 \x8A\xA0\xAD\xA0\xAB";  // a kludge value, in CP866
  std::vector<PktMsg> msgs(2);
  msgs[0].date = "17 Dec 26  10:00:00";
  msgs[0].to = "Sysop";
  msgs[0].from = "\x80\xAD\xAD\xA0";
  msgs[0].subject = "\x8F\xE0\xA8\xA2\xA5\xE2";
  msgs[0].onet = 3;
  msgs[0].onode = 90;
  msgs[0].dnet = 3;
  msgs[0].dnode = 49;
  // INTL gives the destination first, then the origin; the words of the packet carry no zone, so
  // 21 and 46 can come only from this line.
  msgs[0].text = "\x01INTL 21:3/49 46:3/90\r\x01MSGID: 46:3/90 00000001\r\x01X-CHANNEL: " + kanal +
                 "\r\x8F\xE0\xA8\xA2\xA5\xE2 \x80\r\x8C\xAE\xE1\xAA\xA2\xA0 \x8A\r\x92\xA5\xE1\xE2 \x8D\r";
  msgs[1].date = "17 Dec 26  11:00:00";
  msgs[1].to = "Point";
  msgs[1].from = "Boss";
  msgs[1].subject = "To a point";
  msgs[1].onet = 633;
  msgs[1].onode = 280;
  msgs[1].dnet = 5005;
  msgs[1].dnode = 49;
  // TOPT adds the point of the destination, which is why node 49 is expected back as point 11
  // below.
  msgs[1].text = "\x01INTL 2:5005/49 3:633/280\r\x01TOPT 11\r\x01MSGID: 3:633/280 00000002\rHi\r";
  // crashmail imports netmail to its own addresses.
  dir.Write("cm.prefs", dir.Read("cm.prefs") + "AKA 21:3/49\nAKA 2:5005/49.11\n");
  dir.Write("in/0000abce.pkt", Packet(msgs));
  ASSERT_EQ(Crashmail("TOSS"), 0) << dir.Read("cm.out");

  MkArea area;
  area.Init(kStmtMKAREA, nullptr);
  area.Set_Name("NETMAIL");
  area.area_path = dir.Path("JAM/NETMAIL");
  // Holds copies, as Message_Clear ends each round before anything is compared.
  struct Got {
    NetAddress from, to;
    std::string from_name, subject;
    std::vector<std::string> lines;
  };
  std::vector<Got> got;
  ASSERT_TRUE(area.Begin_Scan());
  for (bool more = area.First_Message(0); more; more = area.Next_Message(0)) {
    Message m;
    ASSERT_TRUE(area.Read_Message(m, true));
    Got g{m.from_address, m.to_address, std::string(m.from_name.view()), std::string(m.subject.view()), {}};
    for (const TextLine* l = m.first_line; l != nullptr; l = l->next) g.lines.emplace_back(l->text.view());
    got.push_back(g);
    Message_Clear(m);
  }
  area.End_Scan();
  area.Done();
  ASSERT_EQ(got.size(), 2u) << dir.Read("cm.out");
  EXPECT_EQ(got[0].to, (NetAddress{21, 3, 49, 0}));
  EXPECT_EQ(got[0].from, (NetAddress{46, 3, 90, 0}));
  EXPECT_EQ(got[0].from_name, "\x80\xAD\xAD\xA0");
  EXPECT_EQ(got[0].subject, "\x8F\xE0\xA8\xA2\xA5\xE2");
  // The kludges crashmail keeps, then the text: every line whole.
  std::vector<std::string> text;
  // Via and PATH lines are left out of the comparison. The MSGID does not appear either, since the
  // message keeps it in a field of its own; what remains has to match in order and byte for byte.
  for (const std::string& l : got[0].lines)
    if (l.substr(0, 4) != "\x01Via" && l.substr(0, 5) != "\x01PATH") text.push_back(l);
  EXPECT_EQ(text,
            (std::vector<std::string>{"\x01X-CHANNEL: " + kanal + "\r", "\x8F\xE0\xA8\xA2\xA5\xE2 \x80\r",
                                      "\x8C\xAE\xE1\xAA\xA2\xA0 \x8A\r", "\x92\xA5\xE1\xE2 \x8D\r"}));
  EXPECT_EQ(got[1].to, (NetAddress{2, 5005, 49, 11}));
  EXPECT_EQ(got[1].from, (NetAddress{3, 633, 280, 0}));
}

// Netmail between zones stored here in JAM goes out through crashmail with
// both zones in its INTL line, and its CP866 text byte for byte.
TEST_F(CrashmailTest, InterZoneNetmailStoredIsExportedWithBothZones) {
  // The settings route node 5 alone; this line sends every other destination through it as well,
  // including the other zone used here.
  dir.Write("cm.prefs", dir.Read("cm.prefs") + "ROUTE \"*\" \"2:240/5\" 2:240/100\n");
  MkArea area;
  area.Init(kStmtMKAREA, nullptr);
  area.Set_Name("NETMAIL");
  area.area_path = dir.Path("JAM/NETMAIL");
  Message m;
  m.from_name = New_Str("Sysop");
  m.to_name = New_Str("\x80\xAD\xAD\xA0");
  m.subject = New_Str("\x8D\xAE\xA2\xAE\xE1\xE2\xA8");
  m.date_text = New_Str("17 Dec 26  09:10:00");
  m.from_address = NetAddress{46, 3, 90, 0};
  m.to_address = NetAddress{21, 3, 49, 0};
  m.attributes.add(kAttrLOCAL);
  m.msgid_kludge = New_Str("\x01MSGID: 46:3/90 12345678\r");
  Message_Append_Textline(m, "\x8F\xE0\xA8\xA2\xA5\xE2 \x80\r");
  Message_Append_Textline(m, "\x8C\xAE\xE1\xAA\xA2\xA0 \x8A\r");
  ASSERT_TRUE(area.Add_Message(m));
  area.Done();
  Message_Clear(m);

  std::string packet;
  ASSERT_TRUE(Export(packet));
  if (!skip.empty()) GTEST_SKIP() << skip;
  std::vector<PktMsg> sent = Unpack(packet);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].to, "\x80\xAD\xAD\xA0");
  EXPECT_EQ(sent[0].subject, "\x8D\xAE\xA2\xAE\xE1\xE2\xA8");
  // The words name the final destination, not node 5, through which the packet is routed.
  EXPECT_EQ(sent[0].dnet, 3);
  EXPECT_EQ(sent[0].dnode, 49);
  // No INTL line was given to the message, so the one found here was built from the two addresses
  // stored in the JAM header.
  EXPECT_NE(sent[0].text.find("\x01INTL 21:3/49 46:3/90\r"), std::string::npos) << sent[0].text;
  EXPECT_NE(sent[0].text.find("\x01MSGID: 46:3/90 12345678\r"), std::string::npos) << sent[0].text;
  EXPECT_NE(sent[0].text.find("\x8F\xE0\xA8\xA2\xA5\xE2 \x80\r\x8C\xAE\xE1\xAA\xA2\xA0 \x8A\r"),
            std::string::npos)
      << sent[0].text;
}

}  // namespace
}  // namespace zelnor
