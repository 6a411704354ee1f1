#include "messages/message_stamps.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/date_time.h"
#include "base/globals.h"
#include "base/keyword_codes.h"

namespace zelnor {
namespace {

std::string S(const HeapString& h) { return h.present() ? std::string(h.view()) : "<nil>"; }
std::string S(const HeapString* h) { return h ? std::string(h->view()) : "<nil>"; }

void Fill(Message& m, const std::vector<std::string>& lines) {
  for (const auto& l : lines) ASSERT_TRUE(Message_Append_Textline(m, l));
}

std::vector<std::string> Own_Lines(const Message& m) {
  std::vector<std::string> out;
  for (const TextLine* l = m.FirstLine; l != nullptr; l = l->next) out.emplace_back(l->text.view());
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
    saved_main_ = MainAddress;
    MainAddress = NetAddress{2, 240, 100, 0};
  }
  void TearDown() override {
    Set_Clock_For_Test({});
    MainAddress = saved_main_;
  }
  NetAddress saved_main_;
};

TEST_F(StampsTest, MsgidSerialIsLastSixPackedDigitsAndHundredths) {
  DateTimeRec now;
  now.year = 2001, now.month = 3, now.day = 7, now.hour = 13, now.minute = 5, now.second = 9,
  now.hundredths = 37;
  // Packed: date word 0x2A67, time word 0x68A4.
  EXPECT_EQ(std::string(Msgid_Serial(now).view()), "6768A425");
  // Before 1988 the packed text is shorter than eight digits and the serial
  // takes what is there from the third character on.
  now.year = 1980, now.month = 1, now.day = 1, now.hour = 0, now.minute = 0, now.second = 0,
  now.hundredths = 5;
  EXPECT_EQ(std::string(Msgid_Serial(now).view()),
            "0000"
            "05");
}

TEST_F(StampsTest, MsgidTextWithAndWithoutDomainAndLinefeed) {
  Message m;
  m.FromAddress = NetAddress{2, 240, 5, 0};
  std::string domain = "fidonet";
  m.SystemDomain = domain;
  ASSERT_TRUE(Message_Make_Msgid(m));
  EXPECT_EQ(S(m.MsgidKludge), "\x01MSGID: 2:240/5@fidonet 6768A425\r");
  EXPECT_EQ(m.MsgidAddress, (NetAddress{2, 240, 5, 0}));

  m.SystemDomain.reset();
  m.Attributes.add(kAttrADDLF);
  m.FromAddress = NetAddress{1, 105, 6, 3};
  ASSERT_TRUE(Message_Make_Msgid(m));
  EXPECT_EQ(S(m.MsgidKludge), "\x01MSGID: 1:105/6.3 6768A425\r\n");
}

TEST_F(StampsTest, MsgidAddressTakesOnlyGivenParts) {
  Message m;
  m.MsgidAddress = NetAddress{9, 9, 9, 9};
  m.FromAddress = NetAddress{2, kNotGivenWord, 5, kAnyWord};
  Message_Make_Msgid(m);
  EXPECT_EQ(m.MsgidAddress, (NetAddress{2, 9, 5, 9}));
}

TEST_F(StampsTest, SetDateBuildsTextAndSwappedStamps) {
  Message m;
  ASSERT_TRUE(Message_Set_Date_Now(m));
  EXPECT_EQ(S(m.DateText), "07 Mar 01  13:05:09");
  EXPECT_EQ(m.DateWritten, 0x68A42A67u);
  EXPECT_EQ(m.DateArrived, 0x68A42A67u);
}

TEST_F(StampsTest, DescribeNamesAndAddresses) {
  Message m;
  m.FromAddress = NetAddress{2, 240, 5, 0};
  m.ToAddress = NetAddress{1, 105, 6, 0};
  EXPECT_EQ(std::string(Message_Describe(m).view()), "Unknown (2:240/5) To Unknown (1:105/6)");
  m.ToAddress.zone = 0;
  m.FromName = New_Str("Joe");
  Message old;
  old.ToName = New_Str("Ann");
  m.OldMessage = &old;
  EXPECT_EQ(std::string(Message_Describe(m).view()), "Joe (2:240/5) To Ann (105/6)");
}

TEST_F(StampsTest, FindOriginSearchesOwnLinesThenOldMessage) {
  Message old, m;
  Fill(old, {"text\r", " * Origin: Old (2:240/5)\r"});
  m.OldMessage = &old;
  EXPECT_EQ(S(Message_Find_Origin(m)), " * Origin: Old (2:240/5)\r");
  Fill(m, {" * ORIGIN: not this\r", " * Origin: Mine (1:1/1)\r"});
  EXPECT_EQ(S(Message_Find_Origin(m)), " * Origin: Mine (1:1/1)\r");
  Message none;
  EXPECT_EQ(Message_Find_Origin(none), nullptr);
}

TEST_F(StampsTest, AddLinefeedsBlanksTearLineAndAddsLinefeeds) {
  Message m;
  Fill(m, {"\x01"
           "FOO\r",
           "Body\r", "Already\r\n", "a\rb\rc", "--- AbcDef\r", "-x-\r", "tail\r"});
  m.MsgidKludge = New_Str("\x01MSGID: 1:1/1 12345678\r");
  m.PidKludge = New_Str("\x01PID: X\r\n");
  EXPECT_TRUE(Message_Add_Linefeeds(m));
  EXPECT_EQ(Own_Lines(m), (std::vector<std::string>{"\x01"
                                                    "FOO\r\n",
                                                    "Body\r\n", "Already\r\n", "a\r\nb\r\nc",
                                                    "          \r\n", "-x-\r\n", "tail\r\n"}));
  EXPECT_EQ(S(m.MsgidKludge), "\x01MSGID: 1:1/1 12345678\r\n");
  EXPECT_EQ(S(m.PidKludge), "\x01PID: X\r\n");
  EXPECT_TRUE(m.ReplyKludge.absent());
  EXPECT_TRUE(m.Attributes.has(kAttrADDLF));
  EXPECT_TRUE(m.Attributes.has(kAttrCHANGED));
}

// A file's CR LF arrives as a line ending in CR and a line starting with
// LF: no second LF is put between them.
TEST_F(StampsTest, AddLinefeedsSeesTheLfThatStartsTheNextLine) {
  Message m;
  Fill(m, {"one\r", "\n", "two\r", "\nthree\r"});
  EXPECT_TRUE(Message_Add_Linefeeds(m));
  EXPECT_EQ(Own_Lines(m), (std::vector<std::string>{"one\r", "\n", "two\r", "\nthree\r\n"}));
}

TEST_F(StampsTest, AddLinefeedsCutsAGrownLineAt255) {
  Message m;
  std::string crs(200, '\r');
  Fill(m, {crs});
  Message_Add_Linefeeds(m);
  EXPECT_EQ(m.FirstLine->text.size(), 255u);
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
  for (const auto& c : cases) {
    Message m;
    Fill(m, c.lines);
    m.ToName = New_Str("AreaFix");
    EXPECT_EQ(Message_Check_Areafix(m), c.marked) << c.lines[0];
    EXPECT_EQ(S(m.ToName), c.marked ? "Wrong_AreaFix" : "AreaFix");
    EXPECT_EQ(m.Attributes.has(kAttrCHANGED), c.marked);
  }
}

TEST_F(StampsTest, MakeReplyAnswersTheSender) {
  Message source;
  source.FromAddress = NetAddress{1, 105, 6, 0};
  source.ToAddress = NetAddress{2, 240, 100, 0};
  source.IntlOrigin = NetAddress{1, 105, 6, 0};
  source.IntlDestination = NetAddress{2, 240, 100, 0};
  source.FromName = New_Str("Joe");
  source.ToName = New_Str("Sysop");
  source.Attributes.add(kAttrINTRANSIT);
  source.Attributes.add(kAttrFROM2D);

  Message reply;
  ASSERT_TRUE(Message_Derive(reply, source));
  NetAddress system{2, 240, 100, 0};
  reply.SystemAddress = &system;
  Message_Make_Reply(reply);

  EXPECT_EQ(reply.ToAddress, (NetAddress{1, 105, 6, 0}));
  EXPECT_EQ(reply.RouteTo, (NetAddress{1, 105, 6, 0}));
  EXPECT_EQ(reply.IntlDestination, (NetAddress{1, 105, 6, 0}));
  EXPECT_EQ(reply.FromAddress, system);
  EXPECT_EQ(reply.IntlOrigin, system);
  EXPECT_EQ(S(reply.ToName), "Joe");
  EXPECT_EQ(S(reply.FromName), "Zelnor 2.0");
  EXPECT_EQ(S(reply.PidKludge), "\x01PID: ZLN2.0\r");
  EXPECT_EQ(S(reply.MsgidKludge), "\x01MSGID: 2:240/100 6768A425\r");
  EXPECT_TRUE(reply.ReplyKludge.absent());
  EXPECT_EQ(S(reply.DateText), "07 Mar 01  13:05:09");
  for (uint16_t a : {kAttrPRIVATE, kAttrLOCAL, kAttrINTL, kAttrTO2D})
    EXPECT_TRUE(reply.Attributes.has(a)) << a;
  for (uint16_t a : {kAttrINTRANSIT, kAttrFROM2D}) EXPECT_FALSE(reply.Attributes.has(a)) << a;
}

TEST_F(StampsTest, MakeReplyOfOwnSenderNameKeepsIt) {
  Message m;
  m.FromName = New_Str("Joe");
  m.Attributes.add(kAttrTO2D);
  Message_Make_Reply(m);  // no SystemAddress: the main address
  EXPECT_EQ(S(m.ToName), "Joe");
  EXPECT_EQ(m.FromAddress, MainAddress);
  EXPECT_FALSE(m.Attributes.has(kAttrTO2D));
}

}  // namespace
}  // namespace zelnor
