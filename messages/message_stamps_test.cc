/*
 * Checks the message stamps and text repairs against exact strings and packed numbers, under a
 * clock frozen by the fixture so that serials and dates come out the same on every run. SetUp also
 * gives the global MainAddress a known value, and TearDown puts the former one back. The tests
 * build messages in memory, with Fill appending text lines, then call the function under test and
 * read the result back through S and Own_Lines. The serial 6768A425 and the text "07 Mar 01
 * 13:05:09" come from the same clock reading, so changing it means changing both.
 */
#include "messages/message_stamps.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/date_time.h"
#include "base/globals.h"
#include "base/keyword_codes.h"

namespace zelnor {
namespace {

// An absent string shows as "<nil>", so a failed comparison tells it apart from one that is
// present but empty.
std::string S(const HeapString& h) { return h.present() ? std::string(h.view()) : "<nil>"; }
std::string S(const HeapString* h) { return h ? std::string(h->view()) : "<nil>"; }

// ASSERT_TRUE needs a void function, and on failure it leaves only Fill: the calling test runs on
// with the lines appended so far.
void Fill(Message& m, const std::vector<std::string>& lines) {
  for (const auto& l : lines) ASSERT_TRUE(Message_Append_Textline(m, l));
}

// Walks only the message's own list; lines reached through old_message do not appear.
std::vector<std::string> Own_Lines(const Message& m) {
  std::vector<std::string> out;
  for (const TextLine* l = m.first_line; l != nullptr; l = l->next) out.emplace_back(l->text.view());
  return out;
}

// Fixes the clock at 13:05:09.37 on Wednesday 7 March 2001.
class StampsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Set_Clock_For_Test([] {
      ClockReading c;
      c.year = 2001;
      c.month = 3;
      c.day = 7;
      c.hour = 13;
      c.minute = 5;
      c.second = 9;
      c.hundredths = 37;
      c.weekday = 3;
      return c;
    });
    // MainAddress is global, so the old value must be kept or later tests would see this one.
    saved_main = MainAddress;
    MainAddress = NetAddress{2, 240, 100, 0};
  }
  void TearDown() override {
    Set_Clock_For_Test({});
    MainAddress = saved_main;
  }
  NetAddress saved_main;
};

TEST_F(StampsTest, MsgidSerialIsLastSixPackedDigitsAndHundredths) {
  DateTimeRec now;
  // Date word: (2001-1980)*512 + 3*32 + 7 = 0x2A67. Time word: 13*2048 + 5*32 + 9/2 = 0x68A4. The
  // last six digits of 2A6768A4 are 6768A4, and 37 hundredths are hex 25.
  now.year = 2001, now.month = 3, now.day = 7, now.hour = 13, now.minute = 5, now.second = 9,
  now.hundredths = 37;
  // Packed: date word 0x2A67, time word 0x68A4.
  EXPECT_EQ(std::string(Msgid_Serial(now).view()), "6768A425");
  // Before 1988 the packed text is shorter than eight digits and the serial
  // takes what is there from the third character on.
  now.year = 1980, now.month = 1, now.day = 1, now.hour = 0, now.minute = 0, now.second = 0,
  now.hundredths = 5;
  // The packed value 0x00210000 prints as "210000" without leading zeros, so from the third
  // character on only "0000" is left, and the serial has six digits.
  EXPECT_EQ(std::string(Msgid_Serial(now).view()),
            "0000"
            "05");
}

TEST_F(StampsTest, MsgidTextWithAndWithoutDomainAndLinefeed) {
  Message m;
  m.from_address = NetAddress{2, 240, 5, 0};
  std::string domain = "fidonet";
  m.system_domain = domain;
  ASSERT_TRUE(Message_Make_Msgid(m));
  EXPECT_EQ(S(m.msgid_kludge), "\x01MSGID: 2:240/5@fidonet 6768A425\r");
  EXPECT_EQ(m.msgid_address, (NetAddress{2, 240, 5, 0}));

  // Without a domain the "@" goes too, and the blank follows the address directly.
  m.system_domain.reset();
  m.attributes.add(kAttrADDLF);
  m.from_address = NetAddress{1, 105, 6, 3};
  ASSERT_TRUE(Message_Make_Msgid(m));
  EXPECT_EQ(S(m.msgid_kludge), "\x01MSGID: 1:105/6.3 6768A425\r\n");
}

TEST_F(StampsTest, MsgidAddressTakesOnlyGivenParts) {
  Message m;
  // The nines are markers: net and point are not given in from_address, so those two must survive
  // while zone and node are overwritten.
  m.msgid_address = NetAddress{9, 9, 9, 9};
  m.from_address = NetAddress{2, kNotGivenWord, 5, kAnyWord};
  Message_Make_Msgid(m);
  EXPECT_EQ(m.msgid_address, (NetAddress{2, 9, 5, 9}));
}

TEST_F(StampsTest, SetDateBuildsTextAndSwappedStamps) {
  Message m;
  ASSERT_TRUE(Message_Set_Date_Now(m));
  EXPECT_EQ(S(m.date_text), "07 Mar 01  13:05:09");
  // The time word 68A4 is in the high half here, the reverse of the order behind the MSGID serial.
  // It holds seconds halved (9 becomes 4), while the text keeps 09.
  EXPECT_EQ(m.date_written, 0x68A42A67u);
  EXPECT_EQ(m.date_arrived, 0x68A42A67u);
}

TEST_F(StampsTest, DescribeNamesAndAddresses) {
  Message m;
  m.from_address = NetAddress{2, 240, 5, 0};
  m.to_address = NetAddress{1, 105, 6, 0};
  EXPECT_EQ(std::string(Message_Describe(m).view()), "Unknown (2:240/5) To Unknown (1:105/6)");
  // A zone of 0 is left out of the printed address, giving 105/6 instead of 1:105/6.
  m.to_address.zone = 0;
  m.from_name = New_Str("Joe");
  Message old;
  old.to_name = New_Str("Ann");
  // The message has no To name of its own, so "Ann" has to come from the old message.
  m.old_message = &old;
  EXPECT_EQ(std::string(Message_Describe(m).view()), "Joe (2:240/5) To Ann (105/6)");
}

TEST_F(StampsTest, FindOriginSearchesOwnLinesThenOldMessage) {
  Message old, m;
  Fill(old, {"text\r", " * Origin: Old (2:240/5)\r"});
  m.old_message = &old;
  EXPECT_EQ(S(Message_Find_Origin(m)), " * Origin: Old (2:240/5)\r");
  // The capitals line must be passed over, and the message's own origin must now win over the
  // older one found before.
  Fill(m, {" * ORIGIN: not this\r", " * Origin: Mine (1:1/1)\r"});
  EXPECT_EQ(S(Message_Find_Origin(m)), " * Origin: Mine (1:1/1)\r");
  Message none;
  EXPECT_EQ(Message_Find_Origin(none), nullptr);
}

TEST_F(StampsTest, AddLinefeedsBlanksTearLineAndAddsLinefeeds) {
  Message m;
  // The literal is split because "\x01F" would be read as one longer hex escape.
  Fill(m, {"\x01"
           "FOO\r",
           "Body\r", "Already\r\n", "a\rb\rc", "--- AbcDef\r", "-x-\r", "tail\r"});
  m.msgid_kludge = New_Str("\x01MSGID: 1:1/1 12345678\r");
  m.pid_kludge = New_Str("\x01PID: X\r\n");
  EXPECT_TRUE(Message_Add_Linefeeds(m));
  // "--- AbcDef" becomes ten blanks, its CR surviving because it lies below the blank. "-x-" is no
  // tear line, and the final "c" gets no LF because no CR precedes it.
  EXPECT_EQ(Own_Lines(m), (std::vector<std::string>{"\x01"
                                                    "FOO\r\n",
                                                    "Body\r\n", "Already\r\n", "a\r\nb\r\nc",
                                                    "          \r\n", "-x-\r\n", "tail\r\n"}));
  EXPECT_EQ(S(m.msgid_kludge), "\x01MSGID: 1:1/1 12345678\r\n");
  EXPECT_EQ(S(m.pid_kludge), "\x01PID: X\r\n");
  EXPECT_TRUE(m.reply_kludge.absent());
  EXPECT_TRUE(m.attributes.has(kAttrADDLF));
  EXPECT_TRUE(m.attributes.has(kAttrCHANGED));
}

// A file's CR LF arrives as a line ending in CR and a line starting with
// LF: no second LF is put between them.
TEST_F(StampsTest, AddLinefeedsSeesTheLfThatStartsTheNextLine) {
  Message m;
  Fill(m, {"one\r", "\n", "two\r", "\nthree\r"});
  EXPECT_TRUE(Message_Add_Linefeeds(m));
  // Only the last CR gains an LF, since no following line supplies one.
  EXPECT_EQ(Own_Lines(m), (std::vector<std::string>{"one\r", "\n", "two\r", "\nthree\r\n"}));
}

TEST_F(StampsTest, AddLinefeedsCutsAGrownLineAt255) {
  Message m;
  // 200 CRs would grow to 400 characters, well past the 255 a line can hold.
  std::string crs(200, '\r');
  Fill(m, {crs});
  Message_Add_Linefeeds(m);
  EXPECT_EQ(m.first_line->text.size(), 255u);
}

TEST_F(StampsTest, CheckAreafixMeasuresBodyPiecesBeforeTheTearLine) {
  const std::string forty(40, 'x');
  const std::string thirty_nine(39, 'x');
  struct Case {
    std::vector<std::string> lines;
    bool marked;
  } cases[] = {
      {{"short\r", forty + "\r"}, true},
      {{thirty_nine + "\r", thirty_nine + "\r" + thirty_nine + "\n"}, false},
      {{"ab\r" + forty}, true},                     // second piece of a line
      {{"--- tear\r", forty + "\r"}, false},        // after the tear line
      {{"\x01" + forty + "\r", "short\r"}, false},  // kludge lines are not measured
      {{std::string("ab") + '\0' + forty}, true},
  };
  // The limit lies between 39 and 40, and a CR or LF starts a new count. The line with the NUL is
  // marked whether or not the NUL splits it, as 40 characters follow it.
  for (const auto& c : cases) {
    Message m;
    Fill(m, c.lines);
    m.to_name = New_Str("AreaFix");
    EXPECT_EQ(Message_Check_Areafix(m), c.marked) << c.lines[0];
    EXPECT_EQ(S(m.to_name), c.marked ? "Wrong_AreaFix" : "AreaFix");
    EXPECT_EQ(m.attributes.has(kAttrCHANGED), c.marked);
  }
}

TEST_F(StampsTest, MakeReplyAnswersTheSender) {
  Message source;
  source.from_address = NetAddress{1, 105, 6, 0};
  source.to_address = NetAddress{2, 240, 100, 0};
  source.intl_origin = NetAddress{1, 105, 6, 0};
  source.intl_destination = NetAddress{2, 240, 100, 0};
  source.from_name = New_Str("Joe");
  source.to_name = New_Str("Sysop");
  source.attributes.add(kAttrINTRANSIT);
  source.attributes.add(kAttrFROM2D);

  Message reply;
  ASSERT_TRUE(Message_Derive(reply, source));
  NetAddress system{2, 240, 100, 0};
  // The message holds a pointer to this local, which must stay alive while the reply is made.
  reply.system_address = &system;
  Message_Make_Reply(reply);

  EXPECT_EQ(reply.to_address, (NetAddress{1, 105, 6, 0}));
  EXPECT_EQ(reply.route_to, (NetAddress{1, 105, 6, 0}));
  EXPECT_EQ(reply.intl_destination, (NetAddress{1, 105, 6, 0}));
  EXPECT_EQ(reply.from_address, system);
  EXPECT_EQ(reply.intl_origin, system);
  EXPECT_EQ(S(reply.to_name), "Joe");
  EXPECT_EQ(S(reply.from_name), "Zelnor 2.0");
  EXPECT_EQ(S(reply.pid_kludge), "\x01PID: ZLN2.0\r");
  EXPECT_EQ(S(reply.msgid_kludge), "\x01MSGID: 2:240/100 6768A425\r");
  EXPECT_TRUE(reply.reply_kludge.absent());
  EXPECT_EQ(S(reply.date_text), "07 Mar 01  13:05:09");
  // The source carried FROM2D, which has turned into TO2D because the direction is reversed.
  for (uint16_t a : {kAttrPRIVATE, kAttrLOCAL, kAttrINTL, kAttrTO2D})
    EXPECT_TRUE(reply.attributes.has(a)) << a;
  for (uint16_t a : {kAttrINTRANSIT, kAttrFROM2D}) EXPECT_FALSE(reply.attributes.has(a)) << a;
}

TEST_F(StampsTest, MakeReplyOfOwnSenderNameKeepsIt) {
  Message m;
  m.from_name = New_Str("Joe");
  // TO2D is set without FROM2D, so the reversal must clear it instead of leaving it on.
  m.attributes.add(kAttrTO2D);
  Message_Make_Reply(m);  // no system_address: the main address
  EXPECT_EQ(S(m.to_name), "Joe");
  EXPECT_EQ(m.from_address, MainAddress);
  EXPECT_FALSE(m.attributes.has(kAttrTO2D));
}

}  // namespace
}  // namespace zelnor
