// A message stored back over itself twice comes out the same both times:
// rewriting a message that came from elsewhere neither grows nor reorders
// it. Cases found by fuzzing the *.MSG reader.
#include <gtest/gtest.h>

#include <string>

#include "base/date_time.h"
#include "base/globals.h"
#include "base/keyword_codes.h"
#include "core/message.h"
#include "messages/fido_area.h"
#include "messages/msg_header.h"
#include "platform/temp_dir_for_test.h"

namespace zelnor {
namespace {

class FidoRewriteStable : public ::testing::Test {
 protected:
  void SetUp() override {
    Set_Clock_For_Test([] {
      ClockReading c;
      c.year = 2001, c.month = 3, c.day = 7, c.hour = 13, c.minute = 5, c.second = 9, c.hundredths = 37;
      return c;
    });
    saved_main = MainAddress;
    saved_via = MainViaText;
    MainAddress = NetAddress{2, 240, 100, 0};
    MainViaText = "\x01Via 2:240/100";
    area.Init(kStmtFIDOAREA, nullptr);
    area.Set_Name("NETMAIL");
    area.directory = dir.Dir();
  }
  void TearDown() override {
    area.Done();
    Set_Clock_For_Test({});
    MainAddress = saved_main;
    MainViaText = saved_via;
  }

  void Put(const std::string& text) {
    MsgHeader h;
    h.from_name = "Sender";
    h.to_name = "Receiver";
    h.subject = "Subject";
    h.orig_net = 105;
    h.orig_node = 6;
    h.dest_net = 240;
    h.dest_node = 5;
    uint8_t b[kMsgHeaderSize];
    Msg_Header_Encode(h, b);
    dir.Write("1.msg", std::string(reinterpret_cast<char*>(b), kMsgHeaderSize) + text);
  }

  // Reads message 1 and stores it back; the file afterwards.
  std::string Rewrite() {
    area.Find_Free_Number();
    area.Set_Current_Number(1);
    Message m;
    EXPECT_TRUE(area.Read_Message(m, true));
    EXPECT_TRUE(area.Rewrite_Message(m));
    return dir.Read("1.msg");
  }

  TempDirForTest dir;
  FidoArea area;
  NetAddress saved_main;
  PString saved_via;
};

// Bytes with bit 7 set (CP866 letters such as Н, К and А) are part of the
// FLAGS words, not line ends; the rebuilt line keeps them and a second
// rewrite changes nothing.
TEST_F(FidoRewriteStable, FlagsLineKeepsHighBytes) {
  for (const char* high : {"\x80", "\x8d", "\x8a"}) {
    SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(high[0])));
    Put(std::string("Hello\r\x01"
                    "FLAGS DIR K/S") +
        high + "\rtext\r");
    std::string first = Rewrite();
    EXPECT_EQ(Rewrite(), first);
    EXPECT_NE(first.find(std::string("\x01"
                                     "FLAGS K/S") +
                         high + " DIR\rHello\rtext\r"),
              std::string::npos);
  }
}

// A message file gives its text back in lines of at most 254 characters
// with the line end: a rebuilt FLAGS line that needs 255 comes back as two
// lines, and every rewrite adds an empty one.
TEST_F(FidoRewriteStable, RebuiltFlagsLineFitsWhatReadingTakes) {
  std::string words;
  for (int i = 0; i < 22; ++i) words += std::string(10, static_cast<char>('A' + i));  // read as 22 words
  // Rebuilt: "\x01" "FLAGS", 22 times a blank and 10 characters (248), then
  // a blank and the last word: 5 characters make the line 254 long.
  for (int extra : {3, 4, 5, 6, 7}) {
    SCOPED_TRACE(extra);
    Put("Hello\r\x01"
        "FLAGS " +
        words + std::string(static_cast<std::size_t>(extra), 'z') + "\rmore\r");
    std::string first = Rewrite();
    EXPECT_EQ(Rewrite(), first);
    std::size_t at = first.find(
        "\x01"
        "FLAGS");
    ASSERT_NE(at, std::string::npos);
    EXPECT_LE(first.find('\r', at) + 1 - at, 254u);
    EXPECT_NE(first.find("\rHello\rmore\r"), std::string::npos);
  }
}

// FLAGS words from several lines may fill more than one line: the words kept
// only as text give way, never the attribute words (DIR, LOK, ...), and the
// second rewrite keeps what the first wrote.
TEST_F(FidoRewriteStable, FullFlagsLineKeepsItsAttributes) {
  std::string junk;
  for (int i = 0; i < 30; ++i) junk += " W" + std::to_string(1000 + i) + "XYZ";
  Put("\x01"
      "FLAGS DIR K/S" +
      junk +
      "\r\x01"
      "FLAGS LOK" +
      junk + "\rHello\r");
  std::string first = Rewrite();
  EXPECT_EQ(Rewrite(), first);
  std::size_t at = first.find(
      "\x01"
      "FLAGS");
  ASSERT_NE(at, std::string::npos);
  std::string line = first.substr(at, first.find('\r', at) - at);
  EXPECT_LE(line.size() + 1, 254u);
  EXPECT_EQ(line.rfind(" DIR LOK"), line.size() - 8) << line;
  EXPECT_EQ(line.rfind("\x01"
                       "FLAGS K/S W1000XYZ W1001XYZ",
                       0),
            0u)
      << line;
}

// An overlong MSGID line comes in cut at 254 characters, without its line
// end; stored back with a line end of its own it must still fit, or every
// rewrite adds an empty line.
TEST_F(FidoRewriteStable, OverlongKludgeComesBackWhole) {
  for (const char* kludge : {"MSGID: ", "REPLY: ", "PID: "}) {
    SCOPED_TRACE(kludge);
    Put("\x01" + std::string(kludge) + "1:105/6 " + std::string(300, 'x') + "\rHello\r");
    std::string first = Rewrite();
    EXPECT_EQ(Rewrite(), first);
    EXPECT_EQ(first.find("\r\r"), std::string::npos);
  }
}

}  // namespace
}  // namespace zelnor
