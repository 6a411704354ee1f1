/*
 * Drives HudsonMsgBase through real files in a temporary directory and checks the outcome both as
 * raw bytes and as read back through the class. The usual path is to open a board, creating the
 * base if none exists, store messages with fixed sender and date, and then inspect the files or
 * walk the message numbers. Base objects for different boards share one set of files, so several
 * tests open more than one at once. The damage tests build a good base, close it, change bytes on
 * disk and open it again.
 */
#include "msgbase/hudson_msg_base.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/codec.h"
#include "msgbase/msgbase_support.h"
#include "platform/temp_dir_for_test.h"
#include "tests/support/log_capture.h"

namespace zelnor {
namespace {

// An unset and an empty variable both fall back to the default directory. The result ends in a
// slash because callers append file names directly.
std::string Fixture_Dir() {
  const char* dir = std::getenv("ZELNOR_FIXTURE_DIR");
  return std::string(dir != nullptr && *dir ? dir : "/work/shared/fixtures") + "/hudson/";
}

// The pointer is valid only as long as the string. A temporary such as U(Read(name), 10) lives to
// the end of the full expression, which is enough for a Get_Word around it. The offset is not
// checked.
const uint8_t* U(const std::string& s, std::size_t at = 0) {
  return reinterpret_cast<const uint8_t*>(s.data() + at);
}

class HudsonTest : public ::testing::Test {
 protected:
  // The path handed to the base is a three-digit board number followed directly by the directory,
  // so board 5 gives "005" and then the path. The function returns void because ASSERT_EQ needs
  // that; a failed assertion leaves this helper, not the calling test.
  void Open(HudsonMsgBase& base, int board) {
    std::string digits = std::to_string(board);
    while (digits.size() < 3) digits.insert(0, "0");
    base.Set_Path(digits + dir.Path("HUDSON"));
    // Creating only when nothing is there lets a second object join an existing base without
    // wiping its messages.
    if (!base.Base_Exists()) {
      ASSERT_EQ(base.Create_Base(0, 0), 0);
    }
    ASSERT_EQ(base.Open_Base(), 0);
  }

  // Returns the code of Write_Msg, 0 on success, so tests can also expect a refusal. Both default
  // addresses have point 0, so no point line is put before the text; the block arithmetic in
  // BlocksOf255Characters depends on that.
  uint16_t Write(HudsonMsgBase& base, const std::string& to, const std::string& text, uint8_t type = 2,
                 NetAddress dest = NetAddress{2, 240, 5, 0}) {
    base.Set_Mail_Type(type);
    base.Start_New_Msg();
    base.Set_From("Joe Sender");
    base.Set_To(to);
    base.Set_Subject("Hello");
    base.Set_Orig(NetAddress{2, 240, 100, 0});
    base.Set_Dest(dest);
    base.Set_Date("03-05-03");
    base.Set_Time("07:04");
    base.Write_String(text);
    return base.Write_Msg();
  }

  // Marks a line that ended in a carriage return with "|" and leaves a wrapped one bare, so a test
  // can tell the two apart. The header of the wanted message must have been loaded first.
  std::vector<std::string> Lines(HudsonMsgBase& base) {
    std::vector<std::string> out;
    base.Start_Text();
    while (!base.Text_End()) {
      std::string l = base.Read_Line(254).str();
      // After the last carriage return one more read gives an empty line at the end of the text.
      // Without this break "Hi\r" would come back as two lines.
      if (base.Text_End() && l.empty()) break;
      out.push_back(l + (base.Line_Wrapped() ? "" : "|"));
    }
    return out;
  }

  // Walks the board of this base in ascending order. It leaves the base beyond the last message,
  // so a caller must seek again before loading one.
  std::vector<int32_t> Numbers(HudsonMsgBase& base) {
    std::vector<int32_t> out;
    for (base.Seek_First(1); base.Seek_Found(); base.Seek_Next()) out.push_back(base.Get_Number());
    return out;
  }

  std::string Read(const std::string& name) { return dir.Read("hudson/" + name); }

  // gtest builds a new fixture object for each TEST_F, and with it a new directory object.
  TempDirForTest dir;
};

TEST_F(HudsonTest, NewBaseAndItsFirstMessageByteForByte) {
  HudsonMsgBase base;
  Open(base, 1);
  for (const char* name : {"msginfo.bbs", "msgidx.bbs", "msgtoidx.bbs", "msghdr.bbs", "msgtxt.bbs"})
    EXPECT_TRUE(dir.Exists(std::string("hudson/") + name)) << name;
  std::string info = Read("msginfo.bbs");
  ASSERT_EQ(info.size(), 406u);
  EXPECT_EQ(Get_Word(U(info)), 1);
  // A new base has 1 in the first field and zeros in the other 404 bytes: highest number, total
  // and 200 board counters of two bytes.
  EXPECT_EQ(info.substr(2), std::string(404, '\0'));

  base.Set_Mail_Type(2);
  base.Start_New_Msg();
  base.Set_From("Joe Sender");
  base.Set_To("Sysop");
  base.Set_Subject("Hello");
  base.Set_Orig(NetAddress{2, 240, 100, 0});
  // The header has no field for a point, so point 3 has to travel in the text as a TOPT line,
  // checked below.
  base.Set_Dest(NetAddress{2, 240, 5, 3});
  // Date and time are given without their leading zeros on purpose; the header must hold the
  // padded forms "01-05-95" and "09:30".
  base.Set_Date("1-05-95");
  base.Set_Time("9:30");
  base.Set_Private(true);
  base.Set_Crash(true);
  base.Set_File_Request(true);
  base.Set_Echoed(true);
  base.Write_String("Hi\r");
  ASSERT_EQ(base.Write_Msg(), 0);
  EXPECT_EQ(base.Get_Number(), 1);
  // Positions count from 0 while numbers start at 1, so message 1 sits in record 0.
  EXPECT_EQ(base.Get_Position(), 0);
  base.Close_Base();

  const std::string hdr = Read("msghdr.bbs");
  ASSERT_EQ(hdr.size(), 187u);
  EXPECT_EQ(Get_Word(U(hdr)), 1);        // number
  EXPECT_EQ(Get_Word(U(hdr, 8)), 0);     // first block
  EXPECT_EQ(Get_Word(U(hdr, 10)), 1);    // blocks
  EXPECT_EQ(Get_Word(U(hdr, 12)), 240);  // dest net
  EXPECT_EQ(Get_Word(U(hdr, 14)), 5);
  EXPECT_EQ(Get_Word(U(hdr, 18)), 100);
  EXPECT_EQ(hdr[20], 2);
  EXPECT_EQ(static_cast<uint8_t>(hdr[24]),
            HudsonAttribute::kPrivate | HudsonAttribute::kNetmail | HudsonAttribute::kNetExport);
  // The cast matters: 0x08 | 0x80 is 0x88, which a signed char would turn into -120 and so never
  // match.
  EXPECT_EQ(static_cast<uint8_t>(hdr[25]), HudsonAttribute::kCrash | HudsonAttribute::kFileRequest);
  EXPECT_EQ(hdr[26], 1);
  // The literal is split because a hex escape takes in as many hex digits as follow; "\x0509"
  // would not be the byte 5 and then "09".
  EXPECT_EQ(hdr.substr(27, 6),
            "\x05"
            "09:30");
  EXPECT_EQ(hdr.substr(33, 9),
            "\x08"
            "01-05-95");
  EXPECT_EQ(hdr.substr(42, 6), "\x05Sysop");
  EXPECT_EQ(hdr.substr(78, 11), "\x0aJoe Sender");
  const std::string idx = Read("msgidx.bbs");
  // Number 1 in little-endian order, then board 1. The explicit length keeps the zero byte in the
  // string.
  EXPECT_EQ(idx, std::string("\x01\x00\x01", 3));
  EXPECT_EQ(Read("msgtoidx.bbs").substr(0, 6), "\x05Sysop");
  const std::string txt = Read("msgtxt.bbs");
  ASSERT_EQ(txt.size(), 256u);
  // The length byte is 11: eight characters for the TOPT line with its carriage return and three
  // for "Hi\r". The file is still 256 bytes long, since a block takes its full size on disk.
  EXPECT_EQ(txt.substr(0, 12), "\x0b\x01TOPT 3\rHi\r");
  info = Read("msginfo.bbs");
  EXPECT_EQ(Get_Word(U(info, 2)), 1);  // highest
  EXPECT_EQ(Get_Word(U(info, 4)), 1);  // total
  EXPECT_EQ(Get_Word(U(info, 6)), 1);  // board 1
  // The export list holds the header record number, not the message number, hence 0 for message 1.
  EXPECT_EQ(Read("netmail.bbs"), std::string("\0\0", 2));

  HudsonMsgBase again;
  Open(again, 1);
  again.Seek_First(1);
  ASSERT_TRUE(again.Seek_Found());
  again.Load_Header();
  EXPECT_EQ(again.Get_Date(), "01-05-95");
  EXPECT_EQ(again.Get_Time(), "09:30");
  EXPECT_TRUE(again.Is_Private());
  EXPECT_TRUE(again.Is_Crash());
  EXPECT_EQ(Lines(again), (std::vector<std::string>{"\x01TOPT 3|", "Hi|"}));
}

// One object stays in use while a second changes the same files between its second and third
// message. The third must be numbered from what is on disk after Resume_Base: 4 when another
// message took 3, 3 after a deletion, and 1 in a base made anew.
TEST_F(HudsonTest, AKeptBaseSeesWhatAnotherProgramDidBetweenItsMessages) {
  struct Case {
    const char* what;
    std::vector<int32_t> numbers;  // after the kept base stored its third message
    uint16_t total;
    std::function<void()> other;
  };
  const Case cases[] = {
      {"stores a message",
       {1, 2, 3, 4},
       4,
       [&] {
         HudsonMsgBase other;
         Open(other, 1);
         EXPECT_EQ(Write(other, "X", "other\r"), 0);
       }},
      {"deletes a message",
       {2, 3},
       2,
       [&] {
         HudsonMsgBase other;
         Open(other, 1);
         other.Seek_First(1);
         other.Load_Header();
         other.Delete_Msg();
       }},
      {"made the base anew",
       {1},
       1,
       [&] {
         // The directory goes away while the kept object still exists. Had it trusted its
         // remembered counter, the next message would get number 3 instead of 1.
         std::filesystem::remove_all(dir.Path("hudson"));
         HudsonMsgBase other;
         Open(other, 1);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The fixture directory lasts for the whole test, so it is emptied here to start the numbers
    // of each case at 1 again.
    std::filesystem::remove_all(dir.Path("hudson"));
    HudsonMsgBase base;
    Open(base, 1);
    EXPECT_EQ(Write(base, "A", "first\r"), 0);
    ASSERT_EQ(base.Resume_Base(), 0);
    EXPECT_EQ(Write(base, "B", "second\r"), 0);
    c.other();
    ASSERT_EQ(base.Resume_Base(), 0);
    EXPECT_EQ(Write(base, "C", "third\r"), 0);
    EXPECT_EQ(base.Get_Number(), c.numbers.back());
    EXPECT_EQ(base.Hudson_Total_Msgs(), c.total);
    // A new object has no remembered state, so its answers show what really reached the files.
    HudsonMsgBase fresh;
    Open(fresh, 1);
    EXPECT_EQ(Numbers(fresh), c.numbers);
    EXPECT_EQ(fresh.Hudson_Total_Msgs(), c.total);
    fresh.Seek_First(c.numbers.back());
    fresh.Load_Header();
    EXPECT_EQ(fresh.Get_To(), "C");
  }
}

TEST_F(HudsonTest, BlocksOf255Characters) {
  HudsonMsgBase base;
  Open(base, 1);
  // The text has no closing carriage return and one is added, making 256 characters. That fills
  // one block and puts the carriage return alone in a second.
  ASSERT_EQ(Write(base, "A", std::string(255, 'x')), 0);
  std::string txt = Read("msgtxt.bbs");
  ASSERT_EQ(txt.size(), 512u);
  EXPECT_EQ(static_cast<uint8_t>(txt[0]), 255);
  // Byte 256 is the length byte of the second block.
  EXPECT_EQ(txt[256], 1);
  EXPECT_EQ(txt[257], '\r');
  EXPECT_EQ(Get_Word(U(Read("msghdr.bbs"), 10)), 2);
  // 64 full blocks are the most a message holds; one more character is
  // refused and nothing is written.
  ASSERT_EQ(Write(base, "B", std::string(64 * 255 - 1, 'y') + "\r"), 0);
  // Two blocks from the first message and 64 from this one. Its 16319 letters and a carriage
  // return make exactly 64 * 255 = 16320 characters.
  EXPECT_EQ(Read("msgtxt.bbs").size(), 66u * 256);
  // The 16320 letters would fit by themselves; the added carriage return is the character too
  // many.
  EXPECT_EQ(Write(base, "C", std::string(64 * 255, 'z')), kHudsonTextTooLong);
  EXPECT_EQ(Read("msgtxt.bbs").size(), 66u * 256);
  EXPECT_EQ(Numbers(base), (std::vector<int32_t>{1, 2}));
  base.Seek_First(2);
  base.Load_Header();
  std::vector<std::string> lines;
  base.Start_Text();
  std::string all;
  while (!base.Text_End()) all += base.Read_Char();
  // Reading by character yields one zero byte after the text before Text_End turns true.
  EXPECT_EQ(all, std::string(64 * 255 - 1, 'y') + "\r" + std::string(1, '\0'));
}

// The boards draw numbers from one shared counter, so six messages on three boards are numbered 1
// to 6 in the order they were stored, and each board sees just its own.
TEST_F(HudsonTest, BoardsMixedDeletedAndBoardZero) {
  HudsonMsgBase one, five, zero;
  Open(one, 1);
  Open(five, 5);
  Open(zero, 0);
  ASSERT_EQ(Write(one, "a", "1\r"), 0);
  ASSERT_EQ(Write(five, "b", "2\r"), 0);
  ASSERT_EQ(Write(one, "c", "3\r"), 0);
  ASSERT_EQ(Write(five, "d", "4\r"), 0);
  ASSERT_EQ(Write(zero, "e", "5\r"), 0);
  ASSERT_EQ(Write(five, "f", "6\r"), 0);
  EXPECT_EQ(Numbers(five), (std::vector<int32_t>{2, 4, 6}));
  EXPECT_EQ(Numbers(zero), (std::vector<int32_t>{5}));
  // Number 3 belongs to board 1, so the search goes on to the next number on board 5, which is 4.
  five.Seek_First(3);
  EXPECT_EQ(five.Get_Number(), 4);
  five.Load_Header();
  EXPECT_EQ(five.Get_To(), "d");
  five.Delete_Msg();
  EXPECT_TRUE(five.Is_Deleted());
  EXPECT_EQ(Numbers(five), (std::vector<int32_t>{2, 6}));
  // Message 4 is in record 3, at byte 108. Deleting overwrites the record in place, so the records
  // after it keep their positions.
  EXPECT_EQ(Read("msgtoidx.bbs").substr(3 * 36, 12), "\x0b* Deleted *");
  // The number becomes 0xFFFF, the mark for a deleted message, while the board byte stays 5.
  EXPECT_EQ(Read("msgidx.bbs").substr(9, 3), std::string("\xff\xff\x05", 3));
  five.Seek_First(7);
  EXPECT_FALSE(five.Seek_Found());
  one.Close_Base();
  five.Close_Base();
  zero.Close_Base();
  const std::string info = Read("msginfo.bbs");
  EXPECT_EQ(Get_Word(U(info, 2)), 6);      // highest
  // Two messages on board 1, two left on board 5 and one on board 0. Board 0 has no counter of its
  // own but still counts in the total; the highest number stays 6.
  EXPECT_EQ(Get_Word(U(info, 4)), 5);      // total
  EXPECT_EQ(Get_Word(U(info, 6)), 2);      // board 1
  // The counter of board b is at 6 + 2 * (b - 1), which is byte 14 for board 5.
  EXPECT_EQ(Get_Word(U(info, 6 + 8)), 2);  // board 5
}

TEST_F(HudsonTest, PointsAndEchomail) {
  HudsonMsgBase base;
  Open(base, 1);
  base.Set_Mail_Type(2);
  base.Start_New_Msg();
  base.Set_Orig(NetAddress{2, 240, 100, 7});
  base.Set_Dest(NetAddress{2, 240, 5, 3});
  // The point lines a message carries itself are not written twice.
  base.Write_Kludge_Line("\x01TOPT 3\r");
  // This line comes without its leading \x01 and without a carriage return; it is read back with
  // both.
  base.Write_Kludge_Line("FMPT 7");
  base.Write_Kludge_Line("\x01TOPT 4\r");
  base.Write_String("text\r");
  ASSERT_EQ(base.Write_Msg(), 0);
  // Echomail carries no point lines; its export goes to echomail.bbs.
  base.Set_Mail_Type(1);
  base.Start_New_Msg();
  base.Set_Orig(NetAddress{2, 240, 100, 7});
  base.Set_Echoed(true);
  base.Write_String("echo");
  ASSERT_EQ(base.Write_Msg(), 0);
  base.Seek_First(1);
  base.Load_Header();
  // FMPT 7 and TOPT 3 match the addresses and appear once, the origin's line first although it was
  // handed in second. TOPT 4 names another point than the destination, so it is kept as an
  // ordinary line.
  EXPECT_EQ(Lines(base), (std::vector<std::string>{"\x01"
                                                   "FMPT 7|",
                                                   "\x01TOPT 3|", "\x01TOPT 4|", "text|"}));
  base.Seek_Next();
  base.Load_Header();
  // No receiver or date was set for this message, so these are the values stored in their place.
  EXPECT_EQ(base.Get_To(), "* Blank *");
  EXPECT_EQ(base.Get_Date(), "00-00-00");
  EXPECT_EQ(Lines(base), (std::vector<std::string>{"echo|"}));
  // The second message is in record 1. The first was not marked with Set_Echoed, which is why no
  // netmail.bbs appears.
  EXPECT_EQ(Read("echomail.bbs"), std::string("\x01\0", 2));
  EXPECT_FALSE(dir.Exists("hudson/netmail.bbs"));
  EXPECT_EQ(static_cast<uint8_t>(Read("msghdr.bbs")[187 + 24]), HudsonAttribute::kEchoExport);
}

// Numbers are 16 bits wide and 0xFFFF marks a deleted record, so a counter already there leaves no
// number to give. The write must fail without adding a header or changing the counter.
TEST_F(HudsonTest, HighestNumberNeverWraps) {
  HudsonMsgBase base;
  Open(base, 1);
  base.Close_Base();
  std::string info = Read("msginfo.bbs");
  Put_Word(reinterpret_cast<uint8_t*>(info.data()) + 2, 0xFFFF);
  dir.Write("hudson/msginfo.bbs", info);
  ASSERT_EQ(base.Open_Base(), 0);
  EXPECT_EQ(Write(base, "x", "t\r"), kHudsonFull);
  EXPECT_EQ(Read("msghdr.bbs").size(), 0u);
  EXPECT_EQ(Get_Word(U(Read("msginfo.bbs"), 2)), 0xFFFF);
}

TEST_F(HudsonTest, TheFixtureReads) {
  const std::string src = Fixture_Dir();
  if (!std::filesystem::exists(src + "MSGINFO.BBS")) GTEST_SKIP() << "no Hudson fixture";
  dir.MakeDir("HB");
  for (const auto& e : std::filesystem::directory_iterator(src)) {
    const std::string to = dir.Path("HB/" + e.path().filename().string());
    std::filesystem::copy_file(e.path(), to);
    // copy_file carries the permissions over, so a read-only fixture would give a copy that cannot
    // be opened for writing.
    std::filesystem::permissions(to,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  }
  HudsonMsgBase base;
  base.Set_Path("001" + dir.Path("HB"));
  ASSERT_TRUE(base.Base_Exists());
  ASSERT_EQ(base.Open_Base(), 0);
  EXPECT_EQ(base.Get_High_Number(), 1);
  EXPECT_EQ(Numbers(base), (std::vector<int32_t>{1}));
  base.Seek_First(1);
  base.Load_Header();
  ASSERT_EQ(base.Load_Error(), 0);
  EXPECT_EQ(base.Get_From(), "Blah");
  EXPECT_EQ(base.Get_To(), "All");
  EXPECT_EQ(base.Get_Subject(), "Test");
  EXPECT_EQ(base.Get_Date(), "07-31-99");
  EXPECT_EQ(base.Get_Time(), "16:56");
  EXPECT_TRUE(base.Is_Local());
  std::vector<std::string> lines = Lines(base);
  // Stops the test here if lines are missing, since the next checks index into the vector.
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "\x01PID: ProBoard 2.2 Hu|");
  EXPECT_EQ(lines[1], "this is a test|");
  // The same files opened as board 2 must show nothing, because the one message belongs to board
  // 1.
  HudsonMsgBase other;
  other.Set_Path("002" + dir.Path("HB"));
  ASSERT_EQ(other.Open_Base(), 0);
  EXPECT_EQ(Numbers(other), (std::vector<int32_t>{}));
}

}  // namespace
}  // namespace zelnor

namespace zelnor {
namespace {

// For each case a base of three messages is made, one file is altered, and the base is opened
// again. The open must succeed, lose no more than a torn header, and report at most one message as
// unreadable.
TEST_F(HudsonTest, DamagedBases) {
  struct Case {
    const char* what;
    const char* file;
    std::function<void(std::string&)> damage;
    uint16_t open_code;
    // Zero stands for no bad message, since message numbers start at 1.
    int bad_message;
    uint16_t load_code;
    // The defaults let a case leave out the last two members when nothing is lost and a repair is
    // expected.
    std::vector<int32_t> numbers = {1, 2, 3};
    bool repaired = true;  // the files disagree, and the open makes them agree
  };
  auto put_word = [](std::string& s, std::size_t at, uint16_t v) {
    Put_Word(reinterpret_cast<uint8_t*>(s.data()) + at, v);
  };
  const Case cases[] = {
      // The index files are made again from the headers, msginfo.bbs is
      // counted afresh from them; only a torn header goes.
      {"info of 400 bytes", "msginfo.bbs", [](std::string& s) { s.resize(400); }, 0, 0, 0},
      {"header cut", "msghdr.bbs", [](std::string& s) { s.resize(s.size() - 1); }, 0, 0, 0, {1, 2}},
      {"one index record more", "msgidx.bbs", [](std::string& s) { s += "abc"; }, 0, 0, 0},
      {"index one record short", "msgidx.bbs", [](std::string& s) { s.resize(s.size() - 3); }, 0, 0, 0},
      {"to-index one record short", "msgtoidx.bbs", [](std::string& s) { s.resize(s.size() - 36); }, 0, 0, 0},
      {"index record torn", "msgidx.bbs", [](std::string& s) { s.resize(s.size() - 1); }, 0, 0, 0},
      {"text cut inside a block", "msgtxt.bbs", [](std::string& s) { s.resize(s.size() - 7); }, 0, 3,
       kHudsonShortText},
      {"highest number behind the index",
       "msginfo.bbs",
       [&](std::string& s) { put_word(s, 2, 1); },
       0,
       0,
       0,
       {1, 2, 3},
       false},  // sizes that agree: counted afresh under the first lock
      {"blocks outside the text file",
       "msghdr.bbs",
       [&](std::string& s) { put_word(s, 187 + 8, 60000); },
       0,
       2,
       kHudsonShortText,
       {1, 2, 3},
       false},
      {"more blocks than the file",
       "msghdr.bbs",
       [&](std::string& s) { put_word(s, 2 * 187 + 10, 500); },
       0,
       3,
       kHudsonShortText,
       {1, 2, 3},
       false},
  };
  for (const Case& c : cases) {
    TempDirForTest scratch;
    {
      // The inner scope ends the life of this object before the files are changed underneath it.
      HudsonMsgBase base;
      base.Set_Path("001" + scratch.Path("HB"));
      ASSERT_EQ(base.Create_Base(0, 0), 0);
      ASSERT_EQ(base.Open_Base(), 0);
      for (int i = 0; i < 3; ++i) ASSERT_EQ(Write(base, "To " + std::to_string(i + 1), "text\r"), 0);
    }
    const std::string name = std::string("hb/") + c.file;
    std::string bytes = scratch.Read(name);
    c.damage(bytes);
    scratch.Write(name, bytes);
    // Set up before the open, because the repair message to be counted is logged there.
    LogCapture log;
    HudsonMsgBase base;
    base.Set_Path("001" + scratch.Path("HB"));
    ASSERT_EQ(base.Open_Base(), c.open_code) << c.what;
    if (c.open_code != 0) continue;
    EXPECT_EQ(log.Count("Repaired the Hudson base"), c.repaired ? 1 : 0) << c.what << ": " << log.Text();
    // The receivers' index holds every header's receiver again.
    const std::string toidx = scratch.Read("hb/msgtoidx.bbs");
    ASSERT_EQ(toidx.size(), c.numbers.size() * kHudsonToIdxSize) << c.what;
    for (std::size_t k = 0; k < c.numbers.size(); ++k)
      EXPECT_EQ(Hudson_ToIdx_Decode(U(toidx, k * kHudsonToIdxSize)), "To " + std::to_string(k + 1)) << c.what;
    std::vector<int32_t> seen;
    // A message whose text is missing still has a readable header and number, so the walk passes
    // it and goes on to the next.
    for (base.Seek_First(1); base.Seek_Found(); base.Seek_Next()) {
      base.Load_Header();
      seen.push_back(base.Get_Number());
      const bool bad = base.Get_Number() == c.bad_message;
      EXPECT_EQ(base.Load_Error(), bad ? c.load_code : 0) << c.what << " " << base.Get_Number();
      if (!bad) {
        EXPECT_EQ(Lines(base), (std::vector<std::string>{"text|"})) << c.what;
      }
    }
    EXPECT_EQ(seen, c.numbers) << c.what;
    // The next message gets a number above every one handed out.
    base.Close_Base();
    ASSERT_EQ(base.Open_Base(), 0);
    ASSERT_EQ(Write(base, "Next", "text\r"), 0) << c.what;
    // With the header cut, message 3 is gone but msginfo.bbs still says 3, so the next is 4. With
    // the counter set back to 1, the headers supply the 3.
    EXPECT_EQ(base.Get_Number(), 4) << c.what;
  }
  {
    // A base whose making broke off before msginfo.bbs, with no message
    // in it, is made again.
    TempDirForTest scratch;
    scratch.MakeDir("hb");
    scratch.Write("hb/MSGHDR.BBS", "");
    HudsonMsgBase base;
    base.Set_Path("001" + scratch.Path("HB"));
    EXPECT_EQ(base.Open_Base(), 0);
    EXPECT_TRUE(scratch.Exists("hb/msginfo.bbs"));
  }
  // Some files missing beside messages: damaged, never made anew over the
  // rest.
  TempDirForTest scratch;
  scratch.MakeDir("hb");
  // The 187 bytes make one whole header record, so there may be a message to lose; the empty file
  // above held none and could be replaced.
  scratch.Write("hb/MSGHDR.BBS", std::string(187, 'x'));
  HudsonMsgBase base;
  base.Set_Path("001" + scratch.Path("HB"));
  EXPECT_TRUE(base.Base_Exists());
  EXPECT_EQ(base.Open_Base(), kHudsonDamaged);
  EXPECT_FALSE(scratch.Exists("hb/msginfo.bbs"));
}

TEST_F(HudsonTest, PascalLengthsBeyondTheirFieldAreCut) {
  HudsonMsgBase base;
  Open(base, 1);
  ASSERT_EQ(Write(base, "Sysop", "t\r"), 0);
  base.Close_Base();
  std::string hdr = Read("msghdr.bbs");
  hdr[27] = static_cast<char>(200);   // time
  hdr[42] = static_cast<char>(255);   // To
  // Taken at its word, this length would run far past the 187-byte record. Cut to 72, the subject
  // ends on the last byte of it.
  hdr[114] = static_cast<char>(255);  // subject, the last field
  dir.Write("hudson/msghdr.bbs", hdr);
  ASSERT_EQ(base.Open_Base(), 0);
  base.Seek_First(1);
  base.Load_Header();
  EXPECT_EQ(base.Get_Time().size(), 5u);
  // The name comes back at full field width because the zero bytes after "Sysop" count as
  // characters.
  EXPECT_EQ(base.Get_To().size(), 35u);
  EXPECT_EQ(base.Get_Subject().size(), 72u);
}

}  // namespace
}  // namespace zelnor
