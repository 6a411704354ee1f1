/*
 * Runs EzyMsgBase on files in a temporary directory and checks both the bytes it stores and what
 * it reads back. The fixture makes the area directories first, since creating a board needs them;
 * Open then creates and opens a board, Write appends one message, and Lines turns a text into
 * strings to compare. The checks on shared files count slots from board 1. The last test damages a
 * saved header file and checks which messages still load.
 */
#include "msgbase/ezy_msg_base.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/codec.h"
#include "base/crc32.h"
#include "base/globals.h"
#include "msgbase/msgbase_support.h"
#include "platform/clock_for_test.h"
#include "platform/temp_dir_for_test.h"

namespace zelnor {
namespace {

// The pointer looks into s, so with a temporary such as a dir.Read result it is valid only to the
// end of the full expression that uses it.
const uint8_t* U(const std::string& s, std::size_t at = 0) {
  return reinterpret_cast<const uint8_t*>(s.data() + at);
}

class EzyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.MakeDir("ezy/area1");
    dir.MakeDir("ezy/area2");
    dir.MakeDir("ezy/area13");
  }

  // Pads the board to four digits, 7 to 0007, and creates files only when the board is not there
  // yet, so a second Open sees what the first one left. A failed ASSERT leaves this helper, not
  // the test that called it.
  void Open(EzyMsgBase& base, int board) {
    std::string digits = std::to_string(board);
    while (digits.size() < 4) digits.insert(0, "0");
    base.Set_Path(digits + dir.Path("EZY"));
    if (!base.Base_Exists()) {
      ASSERT_EQ(base.Create_Base(0, 0), 0);
    }
    ASSERT_EQ(base.Open_Base(), 0);
  }

  uint16_t Write(EzyMsgBase& base, const std::string& to, const std::string& text, bool received = false) {
    base.Set_Mail_Type(2);
    base.Start_New_Msg();
    base.Set_From("Joe Sender");
    base.Set_To(to);
    base.Set_Subject("Hello");
    base.Set_Orig(NetAddress{2, 240, 100, 0});
    base.Set_Dest(NetAddress{2, 240, 5, 3});
    base.Set_Date("03-05-03");
    base.Set_Time("07:04");
    base.Set_Received(received);
    base.Write_String(text);
    return base.Write_Msg();
  }

  // A piece that ended at a CR gets a closing |, and one cut at 254 characters gets none, so real
  // and wrapped line ends can be told apart.
  std::vector<std::string> Lines(EzyMsgBase& base) {
    std::vector<std::string> out;
    base.Start_Text();
    while (!base.Text_End()) {
      std::string l = base.Read_Line(254).str();
      // An empty piece that comes with the end of the text is no line; without this the result
      // could end in a stray |.
      if (base.Text_End() && l.empty()) break;
      out.push_back(l + (base.Line_Wrapped() ? "" : "|"));
    }
    return out;
  }

  // gtest builds a new fixture for each test, so no test sees another's boards or shared files.
  TempDirForTest dir;
};

// The area is (board - 1) / 100 + 1: board 100 gives 0 + 1 = 1, board 101 gives 2, and 1234 gives
// 12 + 1 = 13. The file number has at least three digits but may have four.
TEST_F(EzyTest, BoardFileNames) {
  struct Case {
    int board;
    std::string header;
  } cases[] = {
      {1, "ezy/area1/msgh001.bbs"},
      {100, "ezy/area1/msgh100.bbs"},
      {101, "ezy/area2/msgh101.bbs"},
      {1234, "ezy/area13/msgh1234.bbs"},
  };
  for (const Case& c : cases) {
    EzyMsgBase base;
    Open(base, c.board);
    // The base path came upper-cased; the directory that exists is found.
    EXPECT_EQ(base.Header_Name(), dir.Path("EZY") + c.header.substr(3)) << c.board;
    EXPECT_TRUE(dir.Exists(c.header)) << c.board;
    ASSERT_EQ(Write(base, "Sysop", "t\r"), 0);
    base.Close_Base();
  }
  EXPECT_TRUE(dir.Exists("ezy/area13/msgt1234.bbs"));
  const std::string count = dir.Read("ezy/msgcount.bbs");
  // Board 1234 lies beyond the 1024 words made with the file.
  ASSERT_EQ(count.size(), 2468u);
  // Board b has the word at 2 * (b - 1), so the word of board 1234 ends at byte 2468, the size
  // checked above.
  for (int b : {1, 100, 101, 1234}) EXPECT_EQ(Get_Word(U(count, 2 * (b - 1))), 1) << b;
  EXPECT_EQ(dir.Read("ezy/msgexprt.bbs"), std::string(1024, '\0'));
}

TEST_F(EzyTest, FirstMessageByteForByte) {
  EzyMsgBase base;
  Open(base, 7);
  EXPECT_EQ(base.Get_High_Number(), 0);
  base.Set_Mail_Type(2);
  base.Start_New_Msg();
  base.Set_From("Joe Sender");
  base.Set_To("Sysop");
  base.Set_Subject("Hello");
  base.Set_Orig(NetAddress{2, 240, 100, 0});
  base.Set_Dest(NetAddress{2, 240, 5, 3});
  base.Set_Date("03-05-03");
  base.Set_Time("07:04");
  base.Set_Cost(12);
  base.Set_Private(true);
  base.Set_Crash(true);
  base.Set_Is_Receipt(true);
  base.Set_Echoed(true);
  base.Write_Kludge_Line("MSGID: 2:240/100 1\r");
  base.Write_String("Hi");
  ASSERT_EQ(base.Write_Msg(), 0);
  EXPECT_EQ(base.Get_Number(), 1);
  base.Close_Base();

  const std::string hdr = dir.Read("ezy/area1/msgh007.bbs");
  ASSERT_EQ(hdr.size(), 186u);
  // Hi came without a CR, so the base closes it with one; the NUL behind it is stored too and
  // counted in the text length.
  const std::string text = "\x01MSGID: 2:240/100 1\rHi\r";
  EXPECT_EQ(dir.Read("ezy/area1/msgt007.bbs"), text + std::string(1, '\0'));
  EXPECT_EQ(Get_Long(U(hdr, 4)), 0u);
  EXPECT_EQ(Get_Long(U(hdr, 8)), text.size() + 1);
  EXPECT_EQ(Get_Word(U(hdr, 12)), 2);
  EXPECT_EQ(Get_Word(U(hdr, 18)), 3);
  EXPECT_EQ(Get_Word(U(hdr, 24)), 100);
  EXPECT_EQ(Get_Word(U(hdr, 28)), 12);
  // Mail type 2 with Set_Echoed gives kNetExport, so the byte is 0x08 | 0x02 = 0x0A.
  EXPECT_EQ(static_cast<uint8_t>(hdr[30]), EzyAttribute::kPrivate | EzyAttribute::kNetExport);
  EXPECT_EQ(static_cast<uint8_t>(hdr[31]), EzyAttribute::kCrash | EzyAttribute::kIsReceipt);
  // Time in the low word: 07:04:00; date 5 Mar 2003 in the high word.
  EXPECT_EQ(Get_Word(U(hdr, 33)), (7 << 11) | (4 << 5));
  EXPECT_EQ(Get_Word(U(hdr, 35)), ((2003 - 1980) << 9) | (3 << 5) | 5);
  EXPECT_EQ(Get_Long(U(hdr, 37)), Get_Long(U(hdr, 33)));
  EXPECT_EQ(hdr.substr(41, 6), "\x05Sysop");
  EXPECT_EQ(hdr.substr(77, 11), "\x0aJoe Sender");
  EXPECT_EQ(hdr.substr(113, 6), "\x05Hello");
  const std::string fast = dir.Read("ezy/msgfast.bbs");
  ASSERT_EQ(fast.size(), 8u);
  // The header keeps the name as Sysop, but the CRC is taken over capitals and is not inverted at
  // the end.
  EXPECT_EQ(Get_Long(U(fast)), Crc32_Update(0xFFFFFFFFu, "SYSOP", 5));
  EXPECT_EQ(Get_Word(U(fast, 4)), 7);
  EXPECT_EQ(Get_Word(U(fast, 6)), 1);
  EXPECT_EQ(dir.Read("ezy/msgexprt.bbs")[6], 1);
  EXPECT_EQ(Get_Word(U(dir.Read("ezy/msgcount.bbs"), 12)), 1);

  EzyMsgBase again;
  Open(again, 7);
  again.Seek_First(1);
  ASSERT_TRUE(again.Seek_Found());
  again.Load_Header();
  EXPECT_EQ(again.Get_Date(), "03-05-03");
  EXPECT_EQ(again.Get_Time(), "07:04");
  EXPECT_EQ(again.Get_Cost(), 12);
  EXPECT_TRUE(again.Is_Receipt());
  EXPECT_FALSE(again.Is_Audit_Request());
  EXPECT_EQ(Lines(again), (std::vector<std::string>{"\x01MSGID: 2:240/100 1|", "Hi|"}));
}

TEST_F(EzyTest, ReceivedLeavesNoFastFindRecordAndDeleteKeepsTheNumber) {
  EzyMsgBase base;
  Open(base, 1);
  ASSERT_EQ(Write(base, "A", "one\r", true), 0);
  ASSERT_EQ(Write(base, "B", "two\r"), 0);
  ASSERT_EQ(Write(base, "C", "three\r"), 0);
  const std::string fast = dir.Read("ezy/msgfast.bbs");
  // Three messages but two records of 8 bytes: A was written as received, so the first record
  // belongs to message 2.
  ASSERT_EQ(fast.size(), 16u);
  EXPECT_EQ(Get_Word(U(fast, 6)), 2);
  EXPECT_EQ(Get_Word(U(dir.Read("ezy/msgcount.bbs"))), 3);

  base.Seek_First(2);
  base.Load_Header();
  // A message written meanwhile leaves its header in memory; the delete
  // marks the record the base stands on.
  base.Set_Position(2);
  ASSERT_EQ(Write(base, "D", "four\r"), 0);
  base.Set_Position(2);
  // The header of message 4 is in memory now; were it written back here, record 2 would show as
  // 2D- below instead of 2B-.
  base.Delete_Msg();
  EXPECT_EQ(base.Get_High_Number(), 4);
  std::vector<std::string> seen;
  for (base.Seek_First(1); base.Seek_Found(); base.Seek_Next()) {
    base.Load_Header();
    seen.push_back(std::to_string(base.Get_Number()) + base.Get_To().str() + (base.Is_Deleted() ? "-" : ""));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"1A", "2B-", "3C", "4D"}));
  EXPECT_EQ(Get_Word(U(dir.Read("ezy/msgcount.bbs"))), 4);
}

TEST_F(EzyTest, CreateKeepsFilesAndTheTextLimit) {
  dir.Write("ezy/area1/msgt001.bbs", "old text");
  EzyMsgBase base;
  Open(base, 1);
  EXPECT_EQ(dir.Read("ezy/area1/msgt001.bbs"), "old text");
  ASSERT_EQ(Write(base, "A", std::string(15999, 'x')), 0);
  base.Seek_First(1);
  base.Load_Header();
  // 62 full pieces of 254 take 15748 characters, and the last 251 make the 63rd.
  EXPECT_EQ(Lines(base).size(), 63u);
  EXPECT_EQ(Write(base, "B", std::string(16000, 'x') + "\r"), kEzyTextTooLong);
  EXPECT_EQ(base.Get_High_Number(), 1);
  // The old 8 bytes stay in front of 15999 characters, a CR and a NUL; the refused message added
  // nothing.
  EXPECT_EQ(dir.Read("ezy/area1/msgt001.bbs").size(), 8u + 16001);

  EzyMsgBase missing;
  missing.Set_Path("0009" + dir.Path("NOWHERE"));
  EXPECT_EQ(missing.Get_High_Number(), 0);
  EXPECT_NE(missing.Create_Base(0, 0), 0);
  EXPECT_NE(missing.Open_Base(), 0);
}

// Slots start at board 1, so board 0 would fall at byte -1 of the flags and -2 of the counts;
// neither file may change, even with Set_Echoed on.
TEST_F(EzyTest, BoardZeroHasNoExportFlagOrCount) {
  EzyMsgBase base;
  Open(base, 0);
  base.Set_Mail_Type(1);
  base.Start_New_Msg();
  base.Set_To("All");
  base.Set_Echoed(true);
  base.Write_String("x\r");
  ASSERT_EQ(base.Write_Msg(), 0);
  EXPECT_EQ(dir.Read("ezy/msgexprt.bbs"), std::string(1024, '\0'));
  EXPECT_EQ(dir.Read("ezy/msgcount.bbs"), std::string(2048, '\0'));
  EXPECT_TRUE(dir.Exists("ezy/area1/msgh000.bbs"));
}

}  // namespace
}  // namespace zelnor

namespace zelnor {
namespace {

TEST_F(EzyTest, DamagedBoards) {
  EzyMsgBase base;
  Open(base, 1);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(Write(base, "To " + std::to_string(i + 1), "text\r"), 0);
  base.Close_Base();
  const std::string good = dir.Read("ezy/area1/msgh001.bbs");
  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
    uint16_t open_code;
    // 0 means that no message is bad, since numbers start at 1.
    int bad_message;
    int count = 3;
  };
  // Each text takes 6 bytes, so message 3 starts at offset 12. Its length 0xFFFFFFFF added to 12
  // in 32 bits wraps to 11, inside the 18-byte text file, so a check on such a sum would let it
  // through.
  const Case cases[] = {
      // Cut back to its whole records at once (no writer holds the text
      // file), with no wait.
      {"header file cut", [](std::string& s) { s.resize(s.size() - 3); }, 0, 0, 2},
      {"text offset outside",
       [](std::string& s) { Put_Long(reinterpret_cast<uint8_t*>(s.data()) + 186 + 4, 0x7FFFFFFF); }, 0, 2},
      {"text length outside",
       [](std::string& s) { Put_Long(reinterpret_cast<uint8_t*>(s.data()) + 2 * 186 + 8, 0xFFFFFFFF); }, 0,
       3},
      {"Pascal lengths beyond their fields",
       [](std::string& s) {
         // These are the length bytes of To and Subject in message 1; the size checks below expect
         // them held to 35 and 72.
         s[41] = static_cast<char>(255);
         s[113] = static_cast<char>(255);
       },
       0, 0},
  };
  for (const Case& c : cases) {
    std::string bytes = good;
    c.damage(bytes);
    // Each case starts from the good header file, so damage does not add up; the text file stays
    // whole.
    dir.Write("ezy/area1/msgh001.bbs", bytes);
    EzyMsgBase again;
    again.Set_Path("0001" + dir.Path("EZY"));
    // A header file no whole number of records long may be one another copy
    // is appending to: it is called damaged only after the full wait.
    TestClockForTest clock;
    ASSERT_EQ(again.Open_Base(), c.open_code) << c.what;
    EXPECT_EQ(clock.Seconds_Waited(), c.open_code != 0 ? (BaseLockTries - 1) * BaseLockPauseMs / 1000 : 0)
        << c.what;
    if (c.open_code != 0) continue;
    int seen = 0;
    for (again.Seek_First(1); again.Seek_Found(); again.Seek_Next()) {
      again.Load_Header();
      ++seen;
      const bool bad = again.Get_Number() == c.bad_message;
      EXPECT_EQ(again.Load_Error(), bad ? kEzyTextOutside : 0) << c.what << " " << again.Get_Number();
      EXPECT_LE(again.Get_To().size(), 35u);
      EXPECT_LE(again.Get_Subject().size(), 72u);
      if (!bad) {
        EXPECT_EQ(Lines(again), (std::vector<std::string>{"text|"})) << c.what;
      }
    }
    EXPECT_EQ(seen, c.count) << c.what;
  }
}

}  // namespace
}  // namespace zelnor
