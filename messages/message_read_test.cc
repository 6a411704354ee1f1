/*
 * Runs Read_Message_Common on lines held in a MemoryArea and checks the resulting addresses,
 * flags, kept text and the area's open and close counts. The fixture's header runs from 105/6 to
 * 240/100 and sets no zones, so an expected zone comes from the main address (2), from INTL or
 * from MSGID. Read stores the lines in the area and reads them into the shared message m. It does
 * not clear m, so tests that compare several readings call Message_Clear between them.
 */
#include "messages/message_read.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/address.h"
#include "base/globals.h"
#include "base/keyword_codes.h"
#include "tests/support/log_capture.h"
#include "tests/support/memory_area.h"

namespace zelnor {
namespace {

const std::string K = "\x01";
// Passes both tests for an own Via line: it begins with the main Via text and contains the program
// name.
const std::string kOwnVia = K + "Via 2:240/100 @20010307.130509.37 Zelnor- 2.0\r";

// Copies the text lines in stored order. Consumed kludges are absent from the result, so comparing
// it shows which lines were kept.
std::vector<std::string> Own_Lines(const Message& m) {
  std::vector<std::string> out;
  for (const TextLine* l = m.first_line; l != nullptr; l = l->next) out.emplace_back(l->text.view());
  return out;
}

// An address that was never set prints as "0/0", which the table below uses for missing INTL
// addresses.
std::string A(const NetAddress& a) { return std::string(Address_To_Str(a).view()); }
// "<nil>" keeps an absent string apart from a present but empty one.
std::string S(const HeapString& h) { return h.present() ? std::string(h.view()) : "<nil>"; }

class ReadTest : public ::testing::Test {
 protected:
  // Reading depends on these globals, so they are saved and given fixed values, and TearDown puts
  // them back for the tests that follow.
  void SetUp() override {
    saved_main = MainAddress;
    saved_via = MainViaText;
    saved_pointnet = PointNet;
    MainAddress = NetAddress{2, 240, 100, 0};
    MainViaText = K + "Via 2:240/100";
    // Neither 105 nor 240 is the point net, so addresses stay untranslated unless a test puts
    // 65535 in the header.
    PointNet = 65535;
    ErrorFlag = false;
    area.current.from_net = 105;
    area.current.from_node = 6;
    area.current.to_net = 240;
    area.current.to_node = 100;
  }
  void TearDown() override {
    MainAddress = saved_main;
    MainViaText = saved_via;
    PointNet = saved_pointnet;
    ErrorFlag = false;
  }
  // Fields and text left in m by an earlier call stay there and mix with the new ones unless the
  // caller clears it first.
  bool Read(const std::vector<std::string>& lines, bool full = true) {
    area.current.lines = lines;
    return Read_Message_Common(area, m, full);
  }

  MemoryArea area;
  Message m;
  NetAddress saved_main;
  PString saved_via;
  uint16_t saved_pointnet = 0;
};

// The valid INTL and FMPT lines are consumed, so only the body line is stored and kludge_end stays
// null. The zones 2 and 1 differ, which sets INTERZONE, and route_to follows to_address because
// nothing else set it.
TEST_F(ReadTest, IntlAndFmptSetZonesAndPointsAndLeaveTheText) {
  area.current.to_net = 240;
  ASSERT_TRUE(Read({K + "INTL 2:240/100 1:105/6\r", K + "FMPT 3\r", "Hello\r"}));
  EXPECT_EQ(A(m.intl_destination), "2:240/100");
  EXPECT_EQ(A(m.intl_origin), "1:105/6");
  EXPECT_EQ(A(m.from_address), "1:105/6.3");
  EXPECT_EQ(A(m.to_address), "2:240/100");
  EXPECT_EQ(A(m.route_to), "2:240/100");
  EXPECT_TRUE(m.attributes.has(kAttrINTL));
  EXPECT_TRUE(m.attributes.has(kAttrINTERZONE));
  EXPECT_EQ(Own_Lines(m), std::vector<std::string>{"Hello\r"});
  EXPECT_EQ(m.kludge_end, nullptr);
  EXPECT_EQ(m.source_area, &area);
  EXPECT_EQ(area.closed, 1);
}

// One kludge line at a time: what stays in the text and what it sets.
TEST_F(ReadTest, KludgeLineTable) {
  // Each row gives one kludge line and the state expected after it. A line that gives no zone
  // leaves both addresses in main zone 2, while "MSGID: 1:105/6" moves sender and receiver to zone
  // 1. The second MSGID row has a wildcard net and does not parse, so zone 2 stays.
  struct Case {
    std::string line;
    std::vector<std::string> text;  // own lines after reading (body "B\r" last)
    std::string from, to, intl_dest, intl_orig;
    std::vector<uint16_t> attributes;
  } cases[] = {
      // INTL: prefix match, bad forms kept visible with "@".
      // INTLX is an INTL line whose arguments start at the X.
      {K + "INTLX 2:240/100 1:105/6\r",
       {"@INTLX 2:240/100 1:105/6\r", "B\r"},
       "2:105/6",
       "2:240/100",
       "0/0",
       "0/0",
       {}},
      {K + "intl 2:240/100 1:105/6 \r\n",
       {"B\r"},
       "1:105/6",
       "2:240/100",
       "2:240/100",
       "1:105/6",
       {kAttrINTL}},
      {K + "INTL 2:240/100\r", {"@INTL 2:240/100\r", "B\r"}, "2:105/6", "2:240/100", "0/0", "0/0", {}},
      {K + "INTL 240/100 1:105/6\r",
       {"@INTL 240/100 1:105/6\r", "B\r"},
       "2:105/6",
       "2:240/100",
       "0/0",
       "0/0",
       {}},
      {K + "INTL 2:240/100 1:105/6 x\r",
       {"@INTL 2:240/100 1:105/6 x\r", "B\r"},
       "2:105/6",
       "2:240/100",
       "0/0",
       "0/0",
       {}},
      {K + "INTL 2:*/100 1:105/6\r",
       {"@INTL 2:*/100 1:105/6\r", "B\r"},
       "2:105/6",
       "2:240/100",
       "0/0",
       "0/0",
       {}},
      {K + "INTL 2:70000/100 1:105/6\r",
       {"@INTL 2:70000/100 1:105/6\r", "B\r"},
       "2:105/6",
       "2:240/100",
       "0/0",
       "0/0",
       {}},
      // Points of the INTL addresses are dropped.
      {K + "INTL 2:240/100.4 1:105/6.5\r",
       {"B\r"},
       "1:105/6",
       "2:240/100",
       "2:240/100",
       "1:105/6",
       {kAttrINTL}},
      // FMPT and TOPT.
      {K + "FMPT 3\r", {"B\r"}, "2:105/6.3", "2:240/100", "0/0", "0/0", {}},
      {K + "TOPT 65535\r", {"B\r"}, "2:105/6", "2:240/100.65535", "0/0", "0/0", {}},
      {K + "FMPT 70000\r", {"@FMPT 70000\r", "B\r"}, "2:105/6", "2:240/100", "0/0", "0/0", {}},
      {K + "FMPT -1\r", {"@FMPT -1\r", "B\r"}, "2:105/6", "2:240/100", "0/0", "0/0", {}},
      {K + "FMPT 3 4\r", {"@FMPT 3 4\r", "B\r"}, "2:105/6", "2:240/100", "0/0", "0/0", {}},
      {K + "TOPT\r", {"@TOPT\r", "B\r"}, "2:105/6", "2:240/100", "0/0", "0/0", {}},
      // MSGID gives the zones without INTL.
      {K + "MSGID: 1:105/6 12345678\r", {"B\r"}, "1:105/6", "1:240/100", "0/0", "0/0", {}},
      {K + "MSGID: 1:*/6 12345678\r", {"B\r"}, "2:105/6", "2:240/100", "0/0", "0/0", {}},
      {K + "MSGID: <abc@host>\r", {"B\r"}, "2:105/6", "2:240/100", "0/0", "0/0", {}},
      // FLAGS words; K/S stays text.
      {K + "FLAGS DIR,K/S IMM\r", {"B\r"}, "2:105/6", "2:240/100", "0/0", "0/0", {kAttrDIR, kAttrIMM}},
      // AREA: before the body is dropped and routes echomail.
      {K + "AREA:FOO\r", {"B\r"}, "2:105/6", "2:240/100", "0/0", "0/0", {kAttrROUTEDECHO}},
      // Unknown kludges and PID/REPLY texts.
      {K + "TZUTC: 0100\r", {K + "TZUTC: 0100\r", "B\r"}, "2:105/6", "2:240/100", "0/0", "0/0", {}},
      {K + "PID: Foo 1\r", {"B\r"}, "2:105/6", "2:240/100", "0/0", "0/0", {}},
      {K + "REPLY: 1:1/1 abcd\r", {"B\r"}, "2:105/6", "2:240/100", "0/0", "0/0", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // Without this, first-one-wins fields such as the MSGID text, and the flags of one row, would
    // carry over into the next.
    Message_Clear(m);
    ASSERT_TRUE(Read({c.line, "B\r"}));
    EXPECT_EQ(Own_Lines(m), c.text);
    EXPECT_EQ(A(m.from_address), c.from);
    EXPECT_EQ(A(m.to_address), c.to);
    EXPECT_EQ(A(m.intl_destination), c.intl_dest);
    EXPECT_EQ(A(m.intl_origin), c.intl_orig);
    // Checks only that the listed flags are set; an additional flag would go unnoticed.
    for (uint16_t a : c.attributes) EXPECT_TRUE(m.attributes.has(a)) << a;
  }
}

// The 14 letters and digits of VERYLONGWORD12 come back as 10 and 4, and both pieces land in
// flags_text behind K/S, each with a leading blank. Of the two MSGID lines, the first supplies the
// text and the second the address.
TEST_F(ReadTest, FlagsTextAndKludgeTextsAreKept) {
  ASSERT_TRUE(Read({K + "FLAGS DIR,K/S IMM VERYLONGWORD12\r", K + "MSGID: 2:240/5 11111111\r",
                    K + "MSGID: 1:105/6 22222222\r", K + "REPLY: 1:1/1 abcd\r", K + "PID: Foo\r", "B\r"}));
  EXPECT_EQ(std::string(m.flags_text.view()), " K/S VERYLONGWO RD12");
  EXPECT_FALSE(m.attributes.has(kAttrK_S));
  EXPECT_EQ(S(m.msgid_kludge), K + "MSGID: 2:240/5 11111111\r");
  EXPECT_EQ(A(m.msgid_address), "1:105/6");
  EXPECT_EQ(S(m.reply_kludge), K + "REPLY: 1:1/1 abcd\r");
  EXPECT_EQ(A(m.reply_address), "1:1/1");
  EXPECT_EQ(S(m.pid_kludge), K + "PID: Foo\r");
}

// The LF ahead of the body is dropped, but the one after "AREA:ECHO" is kept because the body has
// begun by then. FOO is the only kludge kept before the body, so it is both the first line and
// kludge_end.
TEST_F(ReadTest, BodyStartEchomailAndDroppedLinefeed) {
  ASSERT_TRUE(Read({K + "FOO\r", "\n", "AREA:ECHO\r", "\n", "text\r", K + "AREA:X\r"}));
  EXPECT_EQ(Own_Lines(m), (std::vector<std::string>{K + "FOO\r", "AREA:ECHO\r", "\n", "text\r"}));
  ASSERT_NE(m.kludge_end, nullptr);
  EXPECT_EQ(m.kludge_end, m.first_line);
  EXPECT_TRUE(m.attributes.has(kAttrECHOMAIL));
  EXPECT_FALSE(m.attributes.has(kAttrROUTEDECHO));  // AREA: kludge inside the body
}

// The empty third entry stands for "body"; "more" is not read. Being blank, it leaves NULL set.
TEST_F(ReadTest, HeaderOnlyReadingStopsAtTheFirstBodyLine) {
  ASSERT_TRUE(Read({K + "ONE\r", K + "TWO\r", "body\r", "more\r"}, false));
  EXPECT_EQ(Own_Lines(m), (std::vector<std::string>{K + "ONE\r", K + "TWO\r", ""}));
  EXPECT_TRUE(m.attributes.has(kAttrNULL));
}

// Blank lines and a line starting with "---" are not a real body, so NULL survives them; "text"
// removes it.
TEST_F(ReadTest, NullStaysOnlyWithoutRealBody) {
  ASSERT_TRUE(Read({"  \r", "--- tear\r"}));
  EXPECT_TRUE(m.attributes.has(kAttrNULL));
  Message_Clear(m);
  ASSERT_TRUE(Read({"\r", "text\r"}));
  EXPECT_FALSE(m.attributes.has(kAttrNULL));
}

// The blank line after our own Via line does not undo SEEN or LASTVIA. As LASTVIA is set, CHANGED
// is not added.
TEST_F(ReadTest, OwnViaLastMeansSeenAndUnchanged) {
  ASSERT_TRUE(Read({"body\r", K + "Via 1:105/6 @20010101.000000 Other\r", kOwnVia, "  \r"}));
  EXPECT_TRUE(m.attributes.has(kAttrSEEN));
  EXPECT_TRUE(m.attributes.has(kAttrLASTVIA));
  EXPECT_FALSE(m.attributes.has(kAttrCHANGED));
  EXPECT_FALSE(m.attributes_as_read.has(kAttrCHANGED));
  ASSERT_NE(Message_Get_Last_Via(m), nullptr);
  EXPECT_EQ(S(*Message_Get_Last_Via(m)), kOwnVia);
  EXPECT_EQ(S(m.via_line), K + "Via 2:240/100");
  // The pointer refers to the global itself, not to a copy, so it follows later changes of the
  // main address.
  EXPECT_EQ(m.system_address, &MainAddress);
}

// Three ways to miss LASTVIA: text follows our Via line, the line has our address without the
// program name, or there is no Via line at all.
TEST_F(ReadTest, OwnViaNotLastOrWithoutProgramNameIsChanged) {
  const std::vector<std::vector<std::string>> texts = {
      {"body\r", kOwnVia, "more text\r"},
      {"body\r", K + "VIA 2:240/100 @20010307.130509 Other\r"},  // our address, not our program
      {"body\r"},
  };
  for (const auto& text : texts) {
    Message_Clear(m);
    ASSERT_TRUE(Read(text));
    EXPECT_FALSE(m.attributes.has(kAttrLASTVIA));
    EXPECT_FALSE(m.attributes.has(kAttrSEEN));
    EXPECT_TRUE(m.attributes.has(kAttrCHANGED));
  }
  // Our own Via line stays the last Via line read, though not the last line.
  Message_Clear(m);
  ASSERT_TRUE(Read(texts[0]));
  // The text after the Via line took back the flags but left this pointer alone.
  ASSERT_NE(m.last_via_line, nullptr);
  EXPECT_EQ(S(m.last_via_line->text), kOwnVia);
}

// Each pair is one return of the message: our Via line, then a foreign one. The first sets LOOP,
// the second LOOP2, the third LOOP3, and a fourth changes nothing more. The last line is foreign,
// so LASTVIA is gone each time.
TEST_F(ReadTest, ForeignViaAfterOwnCountsLoops) {
  const std::string foreign = K + "Via 1:105/6 @20010101.000000.00 Other\r";
  struct Case {
    int pairs;
    bool loop, loop2, loop3;
  } cases[] = {{1, true, false, false}, {2, true, true, false}, {3, true, true, true}, {4, true, true, true}};
  for (const Case& c : cases) {
    std::vector<std::string> text = {"body\r"};
    for (int i = 0; i < c.pairs; ++i) {
      text.push_back(kOwnVia);
      text.push_back(foreign);
    }
    Message_Clear(m);
    ASSERT_TRUE(Read(text));
    EXPECT_EQ(m.attributes.has(kAttrLOOP), c.loop) << c.pairs;
    EXPECT_EQ(m.attributes.has(kAttrLOOP2), c.loop2) << c.pairs;
    EXPECT_EQ(m.attributes.has(kAttrLOOP3), c.loop3) << c.pairs;
    EXPECT_FALSE(m.attributes.has(kAttrLASTVIA));
  }
}

// Node 7 on the point net turns into point 7 of the main address. The translation runs after the
// snapshot, so TO2D is missing from attributes_as_read, and before route_to is filled, so the
// route already has the point.
TEST_F(ReadTest, PointnetAddressesBecomeOurPoints) {
  area.current.to_net = 65535;
  area.current.to_node = 7;
  ASSERT_TRUE(Read({K + "MSGID: 2:105/6 1\r", "b\r"}));
  EXPECT_EQ(A(m.to_address), "2:240/100.7");
  EXPECT_TRUE(m.attributes.has(kAttrTO2D));
  EXPECT_FALSE(m.attributes_as_read.has(kAttrTO2D));
  EXPECT_EQ(A(m.route_to), "2:240/100.7");
}

// A failed open must not be followed by a close. A failed header read still closes, but is not
// counted. A failed close answers false after the message was counted.
TEST_F(ReadTest, FailuresOfTheArea) {
  area.open_ok = false;
  EXPECT_FALSE(Read({"b\r"}));
  EXPECT_EQ(area.closed, 0);
  area.open_ok = true;
  area.header_ok = false;
  uint32_t read_before = MessagesRead;
  EXPECT_FALSE(Read({"b\r"}));
  EXPECT_EQ(area.closed, 1);
  EXPECT_EQ(MessagesRead, read_before);
  area.header_ok = true;
  area.close_ok = false;
  EXPECT_FALSE(Read({"b\r"}));
  EXPECT_EQ(MessagesRead, read_before + 1);
}

// The empty line counts as the end of the text and not as an error, so "two" is not read.
TEST_F(ReadTest, AnEmptyLineFromTheAreaEndsTheText) {
  ASSERT_TRUE(Read({"one\r", "", "two\r"}));
  EXPECT_EQ(Own_Lines(m), std::vector<std::string>{"one\r"});
}

// 4000 bytes are below the 8192 that reading asks for. The check comes before the area is opened,
// hence no open is counted.
TEST_F(ReadTest, LowMemorySkipsTheMessage) {
  LogCapture log;
  ::setenv("ZELNOR_TEST_MEMORY", "4000", 1);
  // The answer is held until the environment variable is gone, so the low figure cannot reach
  // later tests.
  bool read = Read({"b\r"});
  ::unsetenv("ZELNOR_TEST_MEMORY");
  EXPECT_FALSE(read);
  EXPECT_TRUE(ErrorFlag);
  EXPECT_EQ(log.Count("Out of Memory  << 8 kByte in message read - skipping this message"), 1);
  EXPECT_EQ(area.opened, 0);
}

TEST_F(ReadTest, HostileLinesStayInsideTheirStrings) {
  // Kludge lines of full length with every byte value, cut anywhere.
  std::string junk;
  // Gives the values 0 to 253, so NUL, CR and LF occur in the middle of a line.
  for (int i = 0; i < 254; ++i) junk += static_cast<char>(i % 256);
  std::vector<std::string> lines;
  for (const char* word :
       {"INTL ", "FMPT ", "TOPT ", "MSGID: ", "REPLY: ", "FLAGS ", "PID:", "Via ", "AREA:"}) {
    std::string base = K + word;
    // Numbers far too large for any address part, cut to the 255 characters a line may have.
    lines.push_back((base + std::string(250, '9')).substr(0, 255));
    lines.push_back((base + "1:1/1 " + std::string(250, ',')).substr(0, 255));
    lines.push_back((base + junk).substr(0, 255));
    // Leaves byte 1 and the first letter only, so the keyword itself is cut off.
    lines.push_back(base.substr(0, 2));
  }
  lines.push_back("b\r");
  EXPECT_TRUE(Read(lines));
  EXPECT_LE(m.flags_text.size(), 255u);
}

}  // namespace
}  // namespace zelnor
