#include "messages/message_write.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/date_time.h"
#include "base/globals.h"
#include "base/keyword_codes.h"
#include "messages/message_read.h"
#include "tests/support/memory_area.h"

namespace zelnor {
namespace {

const std::string K = "\x01";
const std::string kVia = K + "Via 2:240/100 @20010307.130509.37 Zelnor- 2.0\r";

using Lines = std::vector<std::string>;

// The bytes a store holds after the lines were written.
std::string Joined(const Lines& lines) {
  std::string all;
  for (const auto& l : lines) all += l;
  return all;
}

class WriteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Set_Clock_For_Test([] {
      ClockReading c;
      c.year = 2001, c.month = 3, c.day = 7, c.hour = 13, c.minute = 5, c.second = 9, c.hundredths = 37;
      return c;
    });
    saved_main = MainAddress;
    saved_via = MainViaText;
    saved_zone_name = TimeZoneName;
    saved_offset = TimeZoneOffset;
    MainAddress = NetAddress{2, 240, 100, 0};
    MainViaText = K + "Via 2:240/100";
    TimeZoneName.clear();
    TimeZoneOffset = 0;
  }
  void TearDown() override {
    Set_Clock_For_Test({});
    MainAddress = saved_main;
    MainViaText = saved_via;
    TimeZoneName = saved_zone_name;
    TimeZoneOffset = saved_offset;
  }
  void Fill(Message& m, const Lines& lines) {
    for (const auto& l : lines) ASSERT_TRUE(Message_Append_Textline(m, l));
  }
  Lines Write(Message& m) {
    area.Begin_Write(m);
    EXPECT_TRUE(Write_Message_Common(area, m));
    return area.Pending().lines;
  }

  MemoryArea area;
  NetAddress saved_main;
  PString saved_via, saved_zone_name;
  int32_t saved_offset = 0;
};

TEST_F(WriteTest, KludgeOrderOfAPointMessage) {
  Message m;
  m.from_address = NetAddress{1, 105, 6, 3};
  m.to_address = NetAddress{2, 240, 100, 0};
  m.intl_origin = NetAddress{1, 105, 6, 3};
  m.intl_destination = NetAddress{2, 240, 100, 0};
  m.attributes.add(kAttrINTL);
  m.msgid_kludge = New_Str(K + "MSGID: 1:105/6.3 12345678\r");
  m.pid_kludge = New_Str(K + "PID: X\r");
  Fill(m, {"one\r", "two\r"});
  uint32_t written = MessagesWritten;
  EXPECT_EQ(Write(m), (Lines{K + "INTL 2:240/100 1:105/6\r", K + "FMPT 3\r",
                             K + "MSGID: 1:105/6.3 12345678\r", K + "PID: X\r", "one\r", "two\r", kVia}));
  EXPECT_EQ(m.intl_origin.point, 0);
  EXPECT_EQ(MessagesWritten, written + 1);
}

TEST_F(WriteTest, AllFieldKludgesWithLinefeeds) {
  Message m;
  m.from_address = NetAddress{2, 240, 100, 4};
  m.to_address = NetAddress{2, 240, 5, 7};
  m.intl_origin = NetAddress{0, 240, 100, 0};  // a zone 0 INTL is not written
  m.intl_destination = NetAddress{2, 240, 5, 0};
  m.attributes.add(kAttrINTL);
  m.attributes.add(kAttrADDLF);
  m.attributes.add(kAttrK_S);
  m.attributes.add(kAttrDIR);
  m.flags_text = " ABC";
  m.msgid_kludge = New_Str(K + "MSGID: 2:240/100.4 1\r");
  m.reply_kludge = New_Str(K + "REPLY: 2:240/5 2\r");
  m.pid_kludge = New_Str(K + "PID: X\r");
  Fill(m, {K + "TZUTC: 0100\r", "body\r"});
  m.kludge_end = m.first_line;
  EXPECT_EQ(Write(m), (Lines{K + "TOPT 7\r\n", K + "FMPT 4\r\n", K + "FLAGS ABC DIR K/S\r\n",
                             K + "MSGID: 2:240/100.4 1\r", K + "REPLY: 2:240/5 2\r", K + "PID: X\r",
                             K + "TZUTC: 0100\r", "body\r", kVia + "\n"}));
}

TEST_F(WriteTest, FlagsTextAloneGivesAFlagsLine) {
  Message m;
  m.flags_text = " K/S";
  EXPECT_EQ(Write(m), (Lines{K + "FLAGS K/S\r", kVia}));
}

// FLAGS words gathered from several FLAGS lines can make a line longer than
// a line may be: the words that do not fit are left out, whole, and the
// line keeps its line end.
TEST_F(WriteTest, AnOverlongFlagsLineKeepsItsLineEnd) {
  for (bool addlf : {false, true}) {
    Message m;
    for (int i = 0; i < 30; ++i)
      m.flags_text += std::string_view(" WORD" + std::to_string(100000 + i));  // 11 characters a word
    m.attributes.add(kAttrDIR);
    if (addlf) m.attributes.add(kAttrADDLF);
    m.pid_kludge = New_Str(K + "PID: X\r");
    const Lines written = Write(m);
    ASSERT_GE(written.size(), 2u);
    const std::string& flags = written[0];
    const std::string end = addlf ? "\r\n" : "\r";
    EXPECT_LE(flags.size(), 255u);
    ASSERT_GE(flags.size(), 6u + end.size());
    EXPECT_EQ(flags.substr(0, 6), K + "FLAGS");
    EXPECT_EQ(flags.substr(flags.size() - end.size()), end);
    // Only whole words: the line is made of " WORD1000nn" pieces, and the
    // attribute word DIR is never the one left out.
    const std::string words = flags.substr(6, flags.size() - 6 - end.size() - 4);
    EXPECT_EQ(flags.substr(flags.size() - end.size() - 4, 4), " DIR");
    EXPECT_EQ(words.size() % 11, 0u) << words;
    EXPECT_EQ(words.substr(0, 11), " WORD100000");
    EXPECT_EQ(written[1], K + "PID: X\r");
  }
}

TEST_F(WriteTest, KludgeVisibilityFlags) {
  struct Case {
    uint16_t flag;
    Lines expected;
  } cases[] = {
      {0, {K + "PID: X\r", K + "FOO\r", K + "Via 1:1/1\r", "body\r", kVia}},
      {kAttrINVKLUDGES, {K + "PID: X\r", "@FOO\r", K + "Via 1:1/1\r", "body\r", kVia}},
      {kAttrINVALIDVIAS, {K + "PID: X\r", K + "FOO\r", "@Via 1:1/1\r", "body\r", kVia}},
      {kAttrREMOVEKLUDGES, {"body\r"}},
      {kAttrLASTVIA, {K + "PID: X\r", K + "FOO\r", K + "Via 1:1/1\r", "body\r"}},
  };
  for (const Case& c : cases) {
    Message m;
    m.pid_kludge = New_Str(K + "PID: X\r");
    Fill(m, {K + "FOO\r", K + "Via 1:1/1\r", "body\r"});
    m.kludge_end = m.first_line->next;
    if (c.flag) m.attributes.add(c.flag);
    EXPECT_EQ(Write(m), c.expected) << c.flag;
  }
}

TEST_F(WriteTest, OpenLastLineIsEndedBeforeTheVia) {
  Message m;
  m.attributes.add(kAttrADDLF);
  Fill(m, {"no end"});
  // The end goes alone, so the Via line reaches the area as a kludge line.
  EXPECT_EQ(Write(m), (Lines{"no end", "\r\n", kVia + "\n"}));
  Message p;
  p.pid_kludge = New_Str(K + "PID: open");
  EXPECT_EQ(Joined(Write(p)), K + "PID: open\r" + kVia);
}

// A MSGID, REPLY or PID text held without its line end (the last line of a
// stored text, say) is ended when written, so the line after it stays a line
// of its own instead of running on inside the kludge.
TEST_F(WriteTest, KludgeTextsWithoutLineEndAreEnded) {
  for (bool addlf : {false, true}) {
    const std::string end = addlf ? "\r\n" : "\r";
    Message m;
    if (addlf) m.attributes.add(kAttrADDLF);
    m.msgid_kludge = New_Str(K + "MSGID: 1:1/1 1");
    m.reply_kludge = New_Str(K + "REPLY: 2");
    m.pid_kludge = New_Str(K + "PID: X\r");
    Fill(m, {K + "TZUTC: 0100\r"});
    m.kludge_end = m.first_line;
    EXPECT_EQ(Joined(Write(m)), K + "MSGID: 1:1/1 1" + end + K + "REPLY: 2" + end + K + "PID: X\r" + K +
                                    "TZUTC: 0100\r" + kVia + (addlf ? "\n" : ""));
  }
  Message m;
  m.pid_kludge = New_Str(K + "PID: open");
  Fill(m, {K + "TZUTC: 0100\r"});
  m.kludge_end = m.first_line;
  EXPECT_EQ(Joined(Write(m)), K + "PID: open\r" + K + "TZUTC: 0100\r" + kVia);
}

TEST_F(WriteTest, EchomailAreaLineGoesFirst) {
  Message m;
  m.intl_origin = NetAddress{1, 1, 1, 0};
  m.intl_destination = NetAddress{2, 2, 2, 0};
  m.attributes.add(kAttrINTL);
  m.attributes.add(kAttrECHOMAIL);
  m.msgid_kludge = New_Str(K + "MSGID: 1:1/1 1\r");
  Fill(m, {K + "FOO\r", "AREA:ECHO\r", "text\r"});
  m.kludge_end = m.first_line;
  EXPECT_EQ(Write(m), (Lines{"AREA:ECHO\r", K + "INTL 2:2/2 1:1/1\r", K + "MSGID: 1:1/1 1\r", K + "FOO\r",
                             "text\r", kVia}));
}

TEST_F(WriteTest, DerivedMessageCarriesItsParentsText) {
  Message parent;
  Fill(parent, {K + "FOO\r", "parent body\r"});
  parent.kludge_end = parent.first_line;
  parent.pid_kludge = New_Str(K + "PID: P\r");
  Message child;
  ASSERT_TRUE(Message_Derive(child, parent));
  EXPECT_EQ(Write(child), (Lines{K + "PID: P\r", K + "FOO\r", "parent body\r", kVia}));
  Fill(child, {"own header\r"});
  EXPECT_EQ(Write(child), (Lines{K + "PID: P\r", K + "FOO\r", "own header\r", "parent body\r", kVia}));
}

TEST_F(WriteTest, ViaLineCarriesTheZoneName) {
  TimeZoneName = "CET";
  Message m;
  EXPECT_EQ(Write(m), (Lines{K + "Via 2:240/100 @20010307.130509.37.CET Zelnor- 2.0\r"}));
}

TEST_F(WriteTest, TheFirstFailedWriteStopsTheWriting) {
  for (int fail_at = 1; fail_at <= 4; ++fail_at) {
    Message m;
    m.pid_kludge = New_Str(K + "PID: X\r");
    Fill(m, {"a\r", "b\r"});
    area.fail_at_write = fail_at;
    uint32_t written = MessagesWritten;
    area.Begin_Write(m);
    EXPECT_FALSE(Write_Message_Common(area, m)) << fail_at;
    EXPECT_EQ(area.Pending().lines.size(), static_cast<std::size_t>(fail_at - 1));
    EXPECT_EQ(MessagesWritten, written);
  }
  area.fail_at_write = 0;
  area.fail_header = true;
  Message m;
  Fill(m, {"a\r"});
  area.Begin_Write(m);
  EXPECT_FALSE(Write_Message_Common(area, m));
  EXPECT_TRUE(area.Pending().lines.empty());
}

// Reading what was written and writing it again changes nothing: the text
// comes back byte for byte and the field kludges are rebuilt the same.
TEST_F(WriteTest, RoundTripKeepsTheTextByteForByte) {
  const Lines stored = {K + "INTL 2:240/100 1:105/6\r",
                        K + "FMPT 3\r",
                        K + "MSGID: 1:105/6.3 abcdef01\r",
                        K + "PID: Other 1\r",
                        K + "TZUTC: 0100\r",
                        "Hello,\r",
                        "  odd\tbytes \x7f\xff\r\n",
                        "\r",
                        "--- tear\r",
                        " * Origin: x (1:105/6.3)\r"};
  area.current.from_net = 105;
  area.current.from_node = 6;
  area.current.to_net = 240;
  area.current.to_node = 100;
  area.current.from_name = "Joe";
  area.current.lines = stored;
  Message m;
  ASSERT_TRUE(Read_Message_Common(area, m, true));
  EXPECT_TRUE(m.attributes.has(kAttrCHANGED));
  ASSERT_TRUE(area.Rewrite_Message(m));
  Lines expected = stored;
  expected.push_back(kVia);
  EXPECT_EQ(area.current.lines, expected);
  EXPECT_EQ(area.current.from_name, "Joe");

  // Read again: it ends with our Via line now, so it is left alone; written
  // once more it comes out the same.
  Message again;
  ASSERT_TRUE(Read_Message_Common(area, again, true));
  EXPECT_TRUE(again.attributes.has(kAttrLASTVIA));
  EXPECT_FALSE(again.attributes.has(kAttrCHANGED));
  ASSERT_TRUE(area.Rewrite_Message(again));
  EXPECT_EQ(area.current.lines, expected);
}

// A message from a store that keeps whole addresses carries no INTL; in a
// store whose header holds only net and node it gets the INTL its zones
// need, and FMPT and TOPT for its points, so it reads back as it was.
TEST_F(WriteTest, NetmailWithoutIntlReadsBackWithItsZonesAndPoints) {
  struct Case {
    const char* name;
    NetAddress from, to;
    const char* msgid;  // none when empty
    const char* intl;   // the INTL line written, none when empty
  } cases[] = {
      {"between zones", {46, 3, 90, 0}, {21, 3, 49, 0}, "", "INTL 21:3/49 46:3/90\r"},
      {"from a point, MSGID of the sender's zone",
       {46, 3, 90, 5},
       {21, 3, 49, 0},
       "46:3/90.5 00000001",
       "INTL 21:3/49 46:3/90\r"},
      {"to a point, another zone than ours", {1, 105, 6, 0}, {1, 105, 7, 2}, "", "INTL 1:105/7 1:105/6\r"},
      {"the MSGID gives the zone", {1, 105, 6, 0}, {1, 105, 7, 0}, "1:105/6 00000002", ""},
      {"the MSGID gives another zone",
       {1, 105, 6, 0},
       {1, 105, 7, 0},
       "2:240/5 00000003",
       "INTL 1:105/7 1:105/6\r"},
      {"points in our zone", {2, 240, 5, 3}, {2, 240, 100, 7}, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Message m;
    m.from_address = c.from;
    m.to_address = c.to;
    m.from_name = New_Str("Anna");
    if (*c.msgid) {
      // As reading leaves it: the kludge and its address.
      m.msgid_kludge = New_Str(K + "MSGID: " + c.msgid + "\r");
      m.msgid_address.zone = static_cast<uint16_t>(std::stoi(c.msgid));
    }
    Fill(m, {"Hello\r"});
    const Lines written = Write(m);
    const std::string intl = *c.intl ? K + c.intl : "";
    EXPECT_EQ(written.empty() ? "" : written[0].substr(0, 5) == K + "INTL" ? written[0] : "", intl);

    area.current = area.Pending();
    Message back;
    ASSERT_TRUE(Read_Message_Common(area, back, true));
    EXPECT_EQ(back.from_address, c.from);
    EXPECT_EQ(back.to_address, c.to);
  }

  // Echomail gets no INTL.
  Message echo;
  echo.from_address = NetAddress{46, 3, 90, 0};
  echo.to_address = NetAddress{21, 3, 49, 0};
  echo.attributes.add(kAttrECHOMAIL);
  Fill(echo, {"AREA:TEST\r", "Hello\r"});
  for (const std::string& line : Write(echo)) EXPECT_EQ(line.find("INTL"), std::string::npos) << line;
}

}  // namespace
}  // namespace zelnor
