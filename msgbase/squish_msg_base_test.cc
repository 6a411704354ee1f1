/*
 * Drives a Squish message base through its public calls on files in a temporary directory, then
 * checks the result twice: through the same interface and in the raw bytes of the data and index
 * files. The fixture's helpers carry most tests: one opens the base and creates it when missing,
 * one stores a standard message and returns its id, and two read back the text lines and the ids.
 * A seek selects a message and Load_Header must follow before its fields, text or deletion are
 * used. Several tests edit the files by hand between a close and the next open, to stand for other
 * programs or for damage.
 */
#include "msgbase/squish_msg_base.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "base/codec.h"
#include "msgbase/msgbase_support.h"
#include "platform/current_directory.h"
#include "platform/fault_seam.h"
#include "platform/temp_dir_for_test.h"
#include "tests/support/log_capture.h"

namespace zelnor {
namespace {

// An unset and an empty variable both fall back to the default directory. The result ends in a
// slash, so callers append a file name directly.
std::string Fixture_Dir() {
  const char* dir = std::getenv("ZELNOR_FIXTURE_DIR");
  return std::string(dir != nullptr && *dir ? dir : "/work/shared/fixtures") + "/squish/";
}

// The pointer refers into the string's own buffer, so it is good only while that string lives
// unchanged. Nothing checks `at` against the size, which is why tests assert the file size before
// they read fields.
const uint8_t* U(const std::string& s, std::size_t at = 0) {
  return reinterpret_cast<const uint8_t*>(s.data() + at);
}

class SquishTest : public ::testing::Test {
 protected:
  // The path is upper case while the tests read net.sqd and net.sqi, so they also rely on the base
  // mapping the given name to lower-case files.
  void SetUp() override { path = dir.Path("NET"); }

  // Creates only when no base exists, so the same call serves a first open and a reopen of files a
  // test has edited. An ASSERT that fails here leaves this helper only; the calling test runs on.
  void Open(SquishMsgBase& base) {
    base.Set_Path(path);
    if (!base.Base_Exists()) {
      ASSERT_EQ(base.Create_Base(0, 0), 0);
    }
    ASSERT_EQ(base.Open_Base(), 0);
  }

  // Stores one message with fixed sender, addresses and date, so tests differ only in recipient
  // and text. The text is stored as given: a caller that wants a finished line supplies the "\r"
  // itself. EXPECT rather than ASSERT is used because the function has to return a value even when
  // the write fails.
  int32_t Write(SquishMsgBase& base, const std::string& to, const std::string& text) {
    base.Set_Mail_Type(2);
    base.Start_New_Msg();
    base.Set_From("Joe Sender");
    base.Set_To(to);
    base.Set_Subject("Hello");
    base.Set_Orig(NetAddress{2, 240, 100, 0});
    base.Set_Dest(NetAddress{2, 240, 5, 7});
    base.Set_Date("03-05-03");
    base.Set_Time("07:04");
    base.Set_Local(true);
    base.Write_String(text);
    EXPECT_EQ(base.Write_Msg(), 0);
    return base.Get_Number();
  }

  // Each line that ends at a real line end gets a "|" and a wrapped piece gets none, so one
  // comparison checks both the content and the kind of break. With the default width, 300 equal
  // letters and a "\r" come back as 254 letters without a mark and 46 with one.
  std::vector<std::string> Lines(SquishMsgBase& base, uint16_t max = 254) {
    std::vector<std::string> out;
    base.Start_Text();
    while (!base.Text_End()) {
      std::string l = base.Read_Line(max).str();
      // A last read that finds nothing but the end of the text is no line; without this it would
      // add a lone "|".
      if (base.Text_End() && l.empty()) break;
      out.push_back(l + (base.Line_Wrapped() ? "" : "|"));
    }
    return out;
  }

  // Walks the whole base and leaves the position past the last message, so a caller must seek
  // again before it loads or deletes anything.
  std::vector<uint32_t> Ids(SquishMsgBase& base) {
    std::vector<uint32_t> out;
    for (base.Seek_First(1); base.Seek_Found(); base.Seek_Next())
      out.push_back(static_cast<uint32_t>(base.Get_Number()));
    return out;
  }

  TempDirForTest dir;
  // Base path without extension, read by Open at each call; a test that needs several separate
  // bases assigns a new one before opening.
  std::string path;
};

// The short strings stay below the top nibble and show only shift, add and lower-casing: "ab"
// gives 0x610 + 0x62 = 0x672. The fold needs at least seven letters, so the longer names cover it.
TEST(SquishRecords, HashOfTheFormat) {
  EXPECT_EQ(Squish_Hash(""), 0u);
  EXPECT_EQ(Squish_Hash("A"), 'a');
  EXPECT_EQ(Squish_Hash("ab"), ('a' << 4) + 'b');
  // Upper and lower case hash alike; the top nibble folds in with "or".
  EXPECT_EQ(Squish_Hash("Kostya Pakhomov"), 1891666038u);
  EXPECT_EQ(Squish_Hash("KOSTYA PAKHOMOV"), 1891666038u);
  // The expected value is worked out here step by step from lower-case letters, while the call
  // gets upper case. For "abcdefg" the sum is 0x6789ABC7, the first with a top nibble, and folding
  // 6 back at bit 4 makes it 0x6789ABE7.
  uint32_t h = 0;
  for (char c : std::string("abcdefghij")) {
    h = (h << 4) + static_cast<uint8_t>(c);
    const uint32_t g = h & 0xF0000000u;
    if (g != 0) h |= (g >> 24) | g;
  }
  EXPECT_EQ(Squish_Hash("ABCDEFGHIJ"), h & 0x7FFFFFFFu);
}

TEST_F(SquishTest, NewBaseAndItsFirstMessageByteForByte) {
  SquishMsgBase base;
  Open(base);
  // Read while the base is still open and empty: the file must already hold a complete 256-byte
  // header and nothing after it.
  const std::string fresh = dir.Read("net.sqd");
  ASSERT_EQ(fresh.size(), 256u);
  EXPECT_EQ(Get_Word(U(fresh)), 256);
  EXPECT_EQ(Get_Long(U(fresh, 20)), 1u);     // next id
  EXPECT_EQ(Get_Long(U(fresh, 120)), 256u);  // end of frames
  EXPECT_EQ(Get_Word(U(fresh, 130)), 28);
  // Building the string from a char pointer stops at the first NUL, so this also checks the
  // termination. The encoder keeps 77 characters of the name, so the comparison needs a temporary
  // path no longer than that.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(U(fresh, 24))), base.BasePath());
  EXPECT_TRUE(dir.Exists("net.sqi"));
  EXPECT_TRUE(dir.Exists("net.sql"));

  base.Start_New_Msg();
  // Longer than the 36-byte field on purpose, to show where the name is cut.
  base.Set_From(std::string(40, 'F'));
  base.Set_To("Sysop");
  base.Set_Subject("Subj");
  base.Set_Orig(NetAddress{2, 240, 100, 0});
  base.Set_Dest(NetAddress{2, 240, 5, 7});
  base.Set_Date("03-05-03");
  base.Set_Time("07:04");
  base.Set_Private(true);
  base.Set_Echoed(false);
  base.Write_Kludge_Line("MSGID: 2:240/100 1\r");
  base.Write_String("Hi\r");
  ASSERT_EQ(base.Write_Msg(), 0);
  EXPECT_EQ(base.Get_Number(), 1);
  base.Close_Base();

  const std::string sqd = dir.Read("net.sqd");
  const std::string text = "\x01MSGID: 2:240/100 1\rHi\r";
  // The text is 23 bytes; with its closing NUL and the 238-byte message header that makes 262, and
  // the file 256 + 28 + 262 = 546 bytes. The kludge line counts with the \x01 that
  // Write_Kludge_Line puts before it.
  const uint32_t msg_len = static_cast<uint32_t>(text.size() + 1 + 238);
  ASSERT_EQ(sqd.size(), 256 + 28 + msg_len);
  EXPECT_EQ(Get_Long(U(sqd, 4)), 1u);
  EXPECT_EQ(Get_Long(U(sqd, 8)), 1u);
  EXPECT_EQ(Get_Long(U(sqd, 20)), 2u);
  EXPECT_EQ(Get_Long(U(sqd, 104)), 256u);
  EXPECT_EQ(Get_Long(U(sqd, 108)), 256u);
  EXPECT_EQ(Get_Long(U(sqd, 120)), sqd.size());
  // Frame header.
  EXPECT_EQ(Get_Long(U(sqd, 256)), kSquishFrameSignature);
  EXPECT_EQ(Get_Long(U(sqd, 260)), 0u);
  EXPECT_EQ(Get_Long(U(sqd, 264)), 0u);
  // A newly appended frame is exactly as long as its message. The two lengths differ only once a
  // shorter message reuses a freed frame.
  EXPECT_EQ(Get_Long(U(sqd, 268)), msg_len);
  EXPECT_EQ(Get_Long(U(sqd, 272)), msg_len);
  // No control information is recorded: the kludge line is stored at the front of the text and
  // counted there.
  EXPECT_EQ(Get_Long(U(sqd, 276)), 0u);
  EXPECT_EQ(Get_Word(U(sqd, 280)), 0);
  // Message header.
  const std::size_t m = 256 + 28;
  // The echo flag is stored inverted, so Set_Echoed(false) sets a bit. The local bit is absent
  // because this test, unlike the Write helper, never calls Set_Local.
  EXPECT_EQ(Get_Long(U(sqd, m)), SquishAttribute::kPrivate | SquishAttribute::kNotEchoed);
  // 34 characters are kept of the 40 given, and the rest of the field is zeroed.
  EXPECT_EQ(sqd.substr(m + 4, 36), std::string(34, 'F') + std::string(2, '\0'));
  EXPECT_EQ(sqd.substr(m + 40, 6), std::string("Sysop\0", 6));
  EXPECT_EQ(Get_Word(U(sqd, m + 148)), 2);
  EXPECT_EQ(Get_Word(U(sqd, m + 152)), 100);
  // Addresses are four words in the order zone, net, node, point. The destination starts at 156,
  // so its point lies at 156 + 6 = 162.
  EXPECT_EQ(Get_Word(U(sqd, m + 162)), 7);
  // Date word first: 5 Mar 2003, then 07:04:00.
  EXPECT_EQ(Get_Word(U(sqd, m + 164)), ((2003 - 1980) << 9) | (3 << 5) | 5);
  // Hours sit from bit 11 and minutes from bit 5: 14336 + 128 = 14464. The date word before it is
  // 11776 + 96 + 5 = 11877, with the year counted from 1980.
  EXPECT_EQ(Get_Word(U(sqd, m + 166)), (7 << 11) | (4 << 5));
  EXPECT_EQ(sqd.substr(m + 218, 20), std::string("05 Mar 03  07:04:00\0", 20));
  EXPECT_EQ(sqd.substr(m + 238), text + std::string(1, '\0'));
  // Index.
  const std::string sqi = dir.Read("net.sqi");
  ASSERT_EQ(sqi.size(), 12u);
  EXPECT_EQ(Get_Long(U(sqi)), 256u);
  EXPECT_EQ(Get_Long(U(sqi, 4)), 1u);
  EXPECT_EQ(Get_Long(U(sqi, 8)), Squish_Hash("Sysop"));

  // A second object has only the files to go by, so these checks cover decoding and not values
  // left in memory by the writer.
  SquishMsgBase again;
  Open(again);
  again.Seek_First(1);
  again.Load_Header();
  EXPECT_EQ(again.Get_From(), std::string(34, 'F'));
  EXPECT_EQ(again.Get_Date(), "03-05-03");
  EXPECT_EQ(again.Get_Time(), "07:04");
  EXPECT_TRUE(again.Is_Private());
  EXPECT_FALSE(again.Is_Echoed());
  EXPECT_FALSE(again.Is_Deleted());
  EXPECT_EQ(Lines(again), (std::vector<std::string>{"\x01MSGID: 2:240/100 1|", "Hi|"}));
}

// Relative names are made absolute against the current directory. Only .sqd, .sqi and .sql in any
// letter case count as extensions; other dots belong to the area's name, and cutting at the last
// dot would turn ru.linux.chainik into ru.linux.
TEST_F(SquishTest, SetPathKeepsDotsAndDropsOnlyTheSquishExtension) {
  const std::string cwd = Current_Directory();
  struct Case {
    std::string given, expected;
  } cases[] = {
      {"NET.SQD", cwd + "/NET"},
      {"sub/net.sqi", cwd + "/sub/net"},
      {"/srv/ftn.d/net", "/srv/ftn.d/net"},
      {"/srv/ru.linux.chainik", "/srv/ru.linux.chainik"},
      {"/srv/ru.linux.chainik.Sql", "/srv/ru.linux.chainik"},
  };
  for (const Case& c : cases) {
    SquishMsgBase base;
    base.Set_Path(c.given);
    EXPECT_EQ(base.BasePath(), c.expected) << c.given;
  }
}

// Each 100-character text makes a message of 100 + 1 + 238 = 339 bytes and a frame of 367 with its
// header, so the frames start at 256, 623 and 990. Deleting the second frees the one at 623.
TEST_F(SquishTest, FreeFramesReuseShorterButNotEqual) {
  SquishMsgBase base;
  Open(base);
  Write(base, "A", std::string(100, 'a'));
  Write(base, "B", std::string(100, 'b'));
  Write(base, "C", std::string(100, 'c'));
  // Taken before the delete and the next store: an appended frame must start exactly here, at 256
  // + 3 * 367 = 1357.
  const std::size_t size = dir.Read("net.sqd").size();
  base.Seek_First(2);
  base.Load_Header();
  base.Delete_Msg();
  EXPECT_EQ(Ids(base), (std::vector<uint32_t>{1, 3}));
  // The high number is the last message's id, not a count, so it stays 3 while the header's count
  // falls to 2.
  EXPECT_EQ(base.Get_High_Number(), 3);
  EXPECT_EQ(base.Base_Header().num_msg, 2u);
  const uint32_t freed = base.Base_Header().first_free;
  EXPECT_NE(freed, 0u);
  // Exactly as long as the free frame: appended.
  EXPECT_EQ(Write(base, "D", std::string(100, 'd')), 4);
  EXPECT_EQ(base.Index().back().offset, size);
  EXPECT_EQ(base.Base_Header().first_free, freed);
  // Shorter: takes the free frame, which keeps its length.
  EXPECT_EQ(Write(base, "E", "short"), 5);
  EXPECT_EQ(base.Index().back().offset, freed);
  EXPECT_EQ(base.Base_Header().first_free, 0u);
  EXPECT_EQ(base.Base_Header().last_free, 0u);
  base.Close_Base();
  const std::string sqd = dir.Read("net.sqd");
  // The reused frame still offers 339 bytes, though its message now takes 5 + 1 + 238 = 244.
  // Shrinking the frame length would leave a gap that no chain accounts for.
  EXPECT_EQ(Get_Long(U(sqd, freed + 12)), 100u + 1 + 238);
  EXPECT_EQ(Get_Long(U(sqd, freed + 16)), 5u + 1 + 238);

  // The chain runs 1, 3, 4, 5 both ways.
  SquishMsgBase again;
  Open(again);
  std::vector<std::string> names;
  // Follows the links on disk and not the index. The order differs from the order in the file,
  // where E lies in the second frame but comes last in the chain.
  for (uint32_t p = again.Squish_First_Frame(); p != 0;) {
    SquishFrameHeader f;
    ASSERT_EQ(again.Squish_Read_Frame_At(p, f), 0);
    again.Squish_Read_Msg_Header(p);
    // Stops the test if damaged links form a ring; otherwise the loop would never reach offset 0.
    ASSERT_LT(names.size(), 10u);
    names.push_back(again.Get_To().str());
    p = f.next;
  }
  EXPECT_EQ(names, (std::vector<std::string>{"A", "C", "D", "E"}));
  std::vector<std::string> back;
  // The same walk over the prev links, since a store or delete could mend one direction and leave
  // the other wrong.
  for (uint32_t p = again.Base_Header().last_frame; p != 0;) {
    SquishFrameHeader f;
    ASSERT_EQ(again.Squish_Read_Frame_At(p, f), 0);
    again.Squish_Read_Msg_Header(p);
    ASSERT_LT(back.size(), 10u);
    back.push_back(again.Get_To().str());
    p = f.prev;
  }
  EXPECT_EQ(back, (std::vector<std::string>{"E", "D", "C", "A"}));
}

TEST_F(SquishTest, SeekFirstStandsOnTheNextIdAndBeyondTheLastIsMinusOne) {
  SquishMsgBase base;
  Open(base);
  for (int i = 1; i <= 7; ++i) Write(base, "X", "t");
  // Gaps at the start, in the middle and two in a row: a seek to 5 has to pass over 5 and 6 to
  // reach 7.
  for (int id : {1, 3, 5, 6}) {
    base.Seek_First(id);
    base.Load_Header();
    base.Delete_Msg();
  }
  EXPECT_EQ(Ids(base), (std::vector<uint32_t>{2, 4, 7}));
  base.Seek_First(5);
  EXPECT_EQ(base.Get_Number(), 7);
  base.Seek_Next();
  EXPECT_EQ(base.Get_Number(), -1);
  EXPECT_FALSE(base.Seek_Found());
  EXPECT_EQ(base.Get_High_Number(), 7);
}

// The kept object stores ids 1 and 2, something else touches the files, and Resume_Base must take
// in the change before the third store. Without that the new message could get an id already used
// or be linked to a frame that is no longer last.
TEST_F(SquishTest, AKeptBaseSeesWhatAnotherProgramDidBetweenItsMessages) {
  struct Case {
    const char* what;
    // The last entry is also the id that the kept base's third message must receive.
    std::vector<uint32_t> ids;  // after the kept base stored its third message
    std::function<void()> other;
  };
  const Case cases[] = {
      {"stores a message",
       {1, 2, 3, 4},
       [&] {
         SquishMsgBase other;
         Open(other);
         EXPECT_EQ(Write(other, "X", "other\r"), 3);
       }},
      {"deletes a message",
       {2, 3},
       [&] {
         SquishMsgBase other;
         Open(other);
         other.Seek_First(1);
         other.Load_Header();
         other.Delete_Msg();
       }},
      {"was killed after its index record",
       {1, 2, 3},
       [&] {
         // A record naming the last frame under the next id, the header
         // not yet written: the lock's repair sorts it out.
         const std::string sqi = dir.Read("net.sqi");
         // A copy of the second record, so its frame offset and hash are valid and only the id, at
         // bytes 4 to 7, is altered. The index grows to 36 bytes while the header still counts two
         // messages. The repair must drop the extra record, so that id 3 is free for the next
         // store.
         std::string record = sqi.substr(12, 12);
         Put_Long(reinterpret_cast<uint8_t*>(record.data()) + 4, 3);
         std::ofstream(dir.Path("net.sqi"), std::ios::app | std::ios::binary) << record;
       }},
      {"made the base anew",
       {1},
       [&] {
         // The new files start again at id 1. If the kept base went on with what it remembered,
         // its message would get 3 instead.
         for (const char* ext : {".sqd", ".sqi", ".sql"})
           std::filesystem::remove(dir.Path(std::string("net") + ext));
         SquishMsgBase other;
         Open(other);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case starts without a base. Removing a file that does not exist is no error, so the
    // first round needs no special handling.
    for (const char* ext : {".sqd", ".sqi", ".sql"})
      std::filesystem::remove(dir.Path(std::string("net") + ext));
    LogCapture log;
    SquishMsgBase base;
    Open(base);
    Write(base, "A", "first\r");
    ASSERT_EQ(base.Resume_Base(), 0);
    Write(base, "B", "second\r");
    c.other();
    ASSERT_EQ(base.Resume_Base(), 0);
    const int32_t id = Write(base, "C", "third\r");
    EXPECT_EQ(static_cast<uint32_t>(id), c.ids.back());
    EXPECT_EQ(Ids(base), c.ids);
    // One 12-byte record per message: a stray or duplicate record would show in the size even if
    // the walk above skipped it.
    EXPECT_EQ(dir.Read("net.sqi").size(), 12 * c.ids.size());
    // Reads the files with no memory of the kept object, so agreement between the two shows that
    // the change reached the disk.
    SquishMsgBase fresh;
    Open(fresh);
    EXPECT_EQ(Ids(fresh), c.ids);
    fresh.Seek_First(id);
    fresh.Load_Header();
    EXPECT_EQ(fresh.Get_To(), "C");
  }
}

TEST_F(SquishTest, ADeleteKeepsIndexRecordsAnotherProgramChangedInPlace) {
  SquishMsgBase base;
  Open(base);
  for (const char* to : {"A", "B", "C"}) Write(base, to, "text\r");
  // Another program gives message 2 a new hash in place: neither the
  // header nor the index's size changes.
  {
    std::fstream f(dir.Path("net.sqi"), std::ios::in | std::ios::out | std::ios::binary);
    // Byte 20 is the hash field of the second record: 12 bytes for the first, then 4 each for
    // offset and id.
    f.seekp(12 + 8);
    f.write("\x11\x22\x33\x04", 4);
  }
  ASSERT_EQ(base.Resume_Base(), 0);
  base.Seek_First(1);
  base.Load_Header();
  // Deleting the first message moves the later records up. They must come from the file as it is
  // now; a copy held since before the edit would put the old hash back.
  base.Delete_Msg();
  const std::string sqi = dir.Read("net.sqi");
  ASSERT_EQ(sqi.size(), 24u);
  // Message 2 now stands at the start of the index. The bytes 11 22 33 04 read little-endian as
  // 0x04332211.
  const SquishIndexRecord second = Squish_Index_Decode(U(sqi));
  EXPECT_EQ(second.id, 2u);
  EXPECT_EQ(second.hash, 0x04332211u);
}

TEST_F(SquishTest, MaximumWithSkipCountKeepsTheFirstAndTheNewest) {
  SquishMsgBase base;
  base.Set_Path(path);
  ASSERT_EQ(base.Create_Base(10, 0), 0);
  // As another program leaves it: a skip count of 2.
  std::string sqd = dir.Read("net.sqd");
  // Byte 12 of the base header is the skip count. It is patched before Open_Base, so the base
  // reads it as part of the header.
  Put_Long(reinterpret_cast<uint8_t*>(sqd.data()) + 12, 2);
  dir.Write("net.sqd", sqd);
  ASSERT_EQ(base.Open_Base(), 0);
  for (int i = 1; i <= 15; ++i) Write(base, "X", "text " + std::to_string(i));
  // Ten of fifteen may stay: the first two are protected, which leaves room for the newest eight,
  // and 3 to 7 go.
  EXPECT_EQ(Ids(base), (std::vector<uint32_t>{1, 2, 8, 9, 10, 11, 12, 13, 14, 15}));
  // The argument is an id and not a position: only ten messages are left, yet 15 must be found.
  base.Seek_First(15);
  EXPECT_EQ(base.Get_Number(), 15);
  EXPECT_EQ(base.Base_Header().num_msg, 10u);
  EXPECT_EQ(base.Get_High_Number(), 15);
}

TEST_F(SquishTest, LongTextsWholeAndLinesWrap) {
  SquishMsgBase base;
  Open(base);
  std::string text;
  // The words and spaces come to 43890 characters with no line end among them, so the whole text
  // is one long paragraph that has to be wrapped on reading.
  for (int i = 0; i < 5000; ++i) text += "word" + std::to_string(i) + " ";
  text += "\r";
  Write(base, "Long", text);
  Write(base, "Wrap", "abc def ghijkl\r");
  base.Seek_First(1);
  base.Load_Header();
  std::string back;
  base.Start_Text();
  while (!base.Text_End()) {
    // A wrapped piece keeps its trailing space, so joining the pieces and adding "\r" only at real
    // line ends must give the stored text exactly. Unlike Lines, this loop keeps a last empty
    // read, so a superfluous one would add a "\r" and fail the comparison.
    std::string l = base.Read_Line(79).str();
    back += l;
    if (!base.Line_Wrapped()) back += "\r";
  }
  EXPECT_EQ(back, text);
  base.Seek_Next();
  base.Load_Header();
  // "abc def " takes 8 of the 10 columns and the next word needs 6 more, so the break falls after
  // the space.
  EXPECT_EQ(Lines(base, 10), (std::vector<std::string>{"abc def ", "ghijkl|"}));
}

TEST_F(SquishTest, TheFixtureReadsMessageForMessage) {
  const std::string src = Fixture_Dir();
  // The fixture is optional: without its data file the test is reported as skipped, not failed.
  if (!std::filesystem::exists(src + "ru.linux.chainik.sqd")) GTEST_SKIP() << "no Squish fixture";
  for (const char* ext : {".sqd", ".sqi", ".sql"}) {
    const std::string to = dir.Path(std::string("ru.linux.chainik") + ext);
    std::filesystem::copy_file(src + "ru.linux.chainik" + ext, to);
    // A copy can take over a read-only mode from its source, and the base is to be opened on files
    // it may write.
    std::filesystem::permissions(to,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  }
  SquishMsgBase base;
  // Upper case on purpose, while the copied files have lower-case names.
  base.Set_Path(dir.Path("RU.LINUX.CHAINIK"));
  ASSERT_TRUE(base.Base_Exists());
  ASSERT_EQ(base.Open_Base(), 0);
  EXPECT_EQ(base.Get_High_Number(), 1834);
  int count = 0, msgids = 0, replies = 0;
  std::size_t longest = 0;
  int32_t expect_id = 1;
  for (base.Seek_First(1); base.Seek_Found(); base.Seek_Next()) {
    // The ids run from 1 without a gap, which is what lets the code below take index entry 773 for
    // message 774.
    ASSERT_EQ(base.Get_Number(), expect_id++);
    base.Load_Header();
    ASSERT_EQ(base.Load_Error(), 0) << base.Get_Number();
    std::vector<std::string> lines = Lines(base);
    std::size_t size = 0;
    // The size counts a "|" where the text has a line end, so it is close to the stored length but
    // not byte-exact; it serves only the lower bound at the end.
    for (const auto& l : lines) {
      size += l.size();
      if (l.rfind("\x01MSGID: ", 0) == 0) ++msgids;
      if (l.rfind("\x01REPLY: ", 0) == 0) ++replies;
    }
    if (base.Get_Number() == 1) {
      EXPECT_EQ(base.Get_From(), "Denis Chernayev");
      EXPECT_EQ(base.Get_To(), "Kostya Pakhomov");
      NetAddress orig;
      base.Get_Orig(orig);
      EXPECT_EQ(orig, (NetAddress{2, 5030, 830, 57}));
      EXPECT_EQ(base.Get_Date(), "04-19-12");
      EXPECT_EQ(base.Get_Time(), "19:51");
      ASSERT_GE(lines.size(), 5u);
      EXPECT_EQ(lines[0], "\x01REPLY: 2:4625/46 4f8dc814|");
      EXPECT_EQ(lines[1], "\x01MSGID: 2:5030/830.57@fidonet 4f903477|");
      // The literal is split because C is a hex digit: written in one piece, it would be read as
      // part of the \x escape.
      EXPECT_EQ(lines[2],
                "\x01"
                "CHRS: CP866 2|");
      EXPECT_EQ(lines[3], "\x01TID: hpt/w32-mvcdll 1.4.0-sta 16-02-06|");
      EXPECT_EQ(lines[4], "Hi, Kostya!|");
    }
    if (base.Get_Number() == 774) {
      // The whole text: every byte of the frame after the control part.
      SquishFrameHeader f;
      ASSERT_EQ(base.Squish_Read_Frame_At(base.Index()[773].offset, f), 0);
      const std::string sqd = dir.Read("ru.linux.chainik.sqd");
      // Skips the frame header, the message header and the control part, and takes what the
      // message length leaves after the last two. The text ends at its first NUL, so what follows
      // is cut off below.
      std::string raw = sqd.substr(base.Index()[773].offset + 28 + 238 + f.control_length,
                                   f.msg_length - 238 - f.control_length);
      raw = raw.substr(0, raw.find('\0'));
      EXPECT_EQ(raw.size(), 56621u);
      // Lines has already read to the end, so the text must be started again. The reader may
      // deliver control lines ahead of the text, so the raw text is searched for within the result
      // and not compared with all of it.
      base.Start_Text();
      std::string all;
      while (!base.Text_End()) all += base.Read_Char();
      EXPECT_NE(all.find(raw), std::string::npos);
    }
    longest = std::max(longest, size);
    ++count;
  }
  EXPECT_EQ(count, 1834);
  EXPECT_EQ(msgids, 1834);
  EXPECT_EQ(replies, 1611);
  EXPECT_GT(longest, 34000u);
}

}  // namespace
}  // namespace zelnor

namespace zelnor {
namespace {

// A table of damaged bases: the open fails with the code given, or the one
// message named fails to load with it while the others read.
TEST_F(SquishTest, DamagedBases) {
  // Each case edits a base of three equal messages, of 5 + 1 + 238 = 244 bytes each. Their frames
  // start at 256, 528 and 800, and the file ends at 1072.
  struct Case {
    const char* what;
    std::function<void(std::string& sqd, std::string& sqi)> damage;
    uint16_t open_code;
    int bad_message;  // 0: none
    // What must remain at the end. The default means that all three stay listed, the unreadable
    // one included.
    std::vector<uint32_t> ids = {1, 2, 3};
  };
  auto put_word = [](std::string& s, std::size_t at, uint16_t v) {
    Put_Word(reinterpret_cast<uint8_t*>(s.data()) + at, v);
  };
  auto put_long = [](std::string& s, std::size_t at, uint32_t v) {
    Put_Long(reinterpret_cast<uint8_t*>(s.data()) + at, v);
  };
  // k counts messages from 1, so frame_of(i, 2) reads the offset at index byte 12. In the cases it
  // is added to field offsets: 12 is the frame length, 16 the message length and 20 the control
  // length.
  auto frame_of = [](const std::string& sqi, int k) {
    return Get_Long(U(sqi, 12 * static_cast<std::size_t>(k - 1)));
  };
  // Index byte 12 is the second record's frame offset. Cutting 5 bytes from the 36 leaves two
  // whole records and 7 bytes of the third. Its message gets id 4, the next one free, because its
  // own id was in the lost record's place. A control length of 5000 fails because only 244 - 238 =
  // 6 bytes follow the message header.
  const Case cases[] = {
      {"header length 100", [&](std::string& d, std::string&) { put_word(d, 0, 100); }, kSquishDamaged, 0},
      {"header length 400", [&](std::string& d, std::string&) { put_word(d, 0, 400); }, kSquishHeaderTooLong,
       0},
      {"frame-header length 30", [&](std::string& d, std::string&) { put_word(d, 130, 30); }, kSquishDamaged,
       0},
      // Repaired from the chain: the message of the torn record gets a new id.
      {"index cut inside a record",
       [](std::string&, std::string& i) { i.resize(i.size() - 5); },
       0,
       0,
       {1, 2, 4}},
      {"data file shorter than a header", [](std::string& d, std::string&) { d.resize(100); }, kSquishDamaged,
       0},
      {"frame outside the data file", [&](std::string&, std::string& i) { put_long(i, 12, 0x7FFFFF00); }, 0,
       2},
      {"frame inside the base header", [&](std::string&, std::string& i) { put_long(i, 12, 8); }, 0, 2},
      {"no signature", [&](std::string& d, std::string& i) { put_long(d, frame_of(i, 2), 0x12345678); }, 0,
       2},
      {"message shorter than its header",
       [&](std::string& d, std::string& i) { put_long(d, frame_of(i, 2) + 16, 100); }, 0, 2},
      {"message longer than its frame",
       [&](std::string& d, std::string& i) { put_long(d, frame_of(i, 2) + 16, 100000); }, 0, 2},
      {"control longer than the message",
       [&](std::string& d, std::string& i) { put_long(d, frame_of(i, 2) + 20, 5000); }, 0, 2},
      // The last frame unreadable: no write could link to it, so the
      // repair takes it out of the chain and the index.
      {"frame longer than the file",
       [&](std::string& d, std::string& i) { put_long(d, frame_of(i, 3) + 12, 0xFFFFFF00); },
       0,
       0,
       {1, 2}},
      // Cut back to the frames the data file holds whole.
      {"data file cut inside the last frame",
       [](std::string& d, std::string&) { d.resize(d.size() - 10); },
       0,
       0,
       {1, 2}},
  };
  for (const Case& c : cases) {
    TempDirForTest scratch;
    const std::string p = scratch.Path("NET");
    {
      // The inner scope destroys the writing object before the files are damaged, so it cannot
      // write over the edits.
      SquishMsgBase base;
      base.Set_Path(p);
      ASSERT_EQ(base.Create_Base(0, 0), 0);
      ASSERT_EQ(base.Open_Base(), 0);
      for (int i = 0; i < 3; ++i) Write(base, "To " + std::to_string(i + 1), "text\r");
    }
    std::string sqd = scratch.Read("net.sqd"), sqi = scratch.Read("net.sqi");
    c.damage(sqd, sqi);
    scratch.Write("net.sqd", sqd);
    scratch.Write("net.sqi", sqi);
    SquishMsgBase base;
    base.Set_Path(p);
    ASSERT_EQ(base.Open_Base(), c.open_code) << c.what;
    // A base that refused to open has no messages to walk, so the remaining checks apply only to
    // code 0.
    if (c.open_code != 0) continue;
    for (base.Seek_First(1); base.Seek_Found(); base.Seek_Next()) {
      base.Load_Header();
      // Ids start at 1, so a bad_message of 0 matches nothing. The messages after a bad one must
      // load with 0 again, which shows that the error belongs to one message and does not stick.
      const bool bad = base.Get_Number() == c.bad_message;
      EXPECT_EQ(base.Load_Error(), bad ? kSquishDamaged : 0) << c.what << " " << base.Get_Number();
      if (!bad) {
        EXPECT_EQ(Lines(base), (std::vector<std::string>{"text|"})) << c.what;
      }
      // A damaged message is left where it is.
      if (bad) base.Delete_Msg();
    }
    // Also checks the delete tried on the bad message: with its frame unreadable its links cannot
    // be followed, and its id must still be listed.
    EXPECT_EQ(Ids(base), c.ids) << c.what;
  }
}

// A store into a freed frame and a delete, each meeting a failing call at
// every call in turn (a full disk): the base opens again with every other
// message readable, the failed change absent or whole, and takes the next
// message.
TEST_F(SquishTest, AFailingCallAtAnyPointLeavesTheBaseWhole) {
  LogCapture log;
  for (const bool deleting : {false, true}) {
    uint32_t nth = 1;
    // nth is the call that fails. It rises by one per run until a run ends with the fault unused,
    // which means every call of the operation has had its turn; 500 only bounds the loop.
    for (; nth < 500; ++nth) {
      SCOPED_TRACE(std::string(deleting ? "delete" : "store into a freed frame") + ", call " +
                   std::to_string(nth));
      // A new base per run, so that damage from one failure cannot carry over into the next.
      path = dir.Path("N" + std::to_string(deleting) + "_" + std::to_string(nth));
      bool changed = false, fired = false;
      {
        SquishMsgBase base;
        Open(base);
        for (const char* to : {"A", "B", "C", "D"}) Write(base, to, std::string(300, *to) + "\r");
        base.Seek_First(2);
        base.Load_Header();
        // Leaves a free frame of 301 + 1 + 238 = 540 bytes. The "short\r" message below needs 245,
        // so storing it has to unlink that frame from the free chain as well as extend the message
        // chain.
        base.Delete_Msg();
        if (deleting) {
          base.Seek_First(3);
          base.Load_Header();
          // Armed only now, so the preparation is not hit and nth counts calls of the operation
          // under test alone.
          Fault_Arm_Any(nth, ENOSPC);
          base.Delete_Msg();
          fired = Fault_Any_Fired();
          // Whether the fault fired is read before disarming, and the ids are listed after it, so
          // that a fault still waiting cannot strike the check itself.
          Fault_Disarm_All();
          changed = Ids(base) == std::vector<uint32_t>{1, 4};
        } else {
          base.Set_Mail_Type(2);
          base.Start_New_Msg();
          base.Set_To("E");
          base.Write_String("short\r");
          Fault_Arm_Any(nth, ENOSPC);
          changed = base.Write_Msg() == 0;
          fired = Fault_Any_Fired();
          Fault_Disarm_All();
        }
      }
      SquishMsgBase base;
      // Finds the files of the broken-off run and opens them; any repair they need has to happen
      // here.
      Open(base);
      std::vector<std::string> seen;
      for (base.Seek_First(1); base.Seek_Found(); base.Seek_Next()) {
        base.Load_Header();
        ASSERT_EQ(base.Load_Error(), 0);
        const std::string to = base.Get_To().str();
        seen.push_back(to);
        // 300 letters without a space are cut at the full width of 254, which leaves 46.
        const std::vector<std::string> text =
            to == "E" ? std::vector<std::string>{"short|"}
                      : std::vector<std::string>{std::string(254, to[0]), std::string(46, to[0]) + "|"};
        EXPECT_EQ(Lines(base), text) << to;
      }
      std::vector<std::string> want =
          deleting ? std::vector<std::string>{"A", "D"} : std::vector<std::string>{"A", "C", "D", "E"};
      // A store that reported failure must leave no trace of E, and one that reported success must
      // show it.
      if (!deleting && !changed) want.pop_back();
      // A delete reports nothing: broken off, it may stand done or undone.
      if (deleting && seen == std::vector<std::string>{"A", "C", "D"}) want = seen;
      EXPECT_EQ(seen, want);
      Write(base, "F", "next\r");
      const std::vector<uint32_t> ids = Ids(base);
      // Strictly ascending: sorted and without equal neighbours. A repair that gave an id twice
      // would fail here.
      EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()) &&
                  std::adjacent_find(ids.begin(), ids.end()) == ids.end());
      if (!fired) {
        EXPECT_TRUE(changed);
        break;
      }
    }
    // At least five calls must have failed in turn; a fault seam that the operation never reaches
    // would otherwise pass unnoticed on the first run.
    EXPECT_GT(nth, 5u);
  }
}

TEST_F(SquishTest, AFreeChainLoopEndsTheWalk) {
  SquishMsgBase base;
  Open(base);
  // Each message takes 50 + 1 + 238 = 289 bytes. Deleting 1 and 3 leaves two free frames, each
  // larger than the 244 bytes the last store needs.
  for (int i = 0; i < 4; ++i) Write(base, "X", std::string(50, 'x'));
  base.Seek_First(1);
  base.Load_Header();
  base.Delete_Msg();
  base.Seek_First(3);
  base.Load_Header();
  base.Delete_Msg();
  base.Close_Base();
  // The second free frame points back at the first as its next.
  std::string sqd = dir.Read("net.sqd");
  // Bytes 112 and 116 of the base header hold the ends of the free chain.
  const uint32_t first = Get_Long(U(sqd, 112)), last = Get_Long(U(sqd, 116));
  ASSERT_NE(first, last);
  // Byte 4 of a frame is its next link, 0 at the end of a chain. Now the walk from the first frame
  // reaches the last and comes back.
  Put_Long(reinterpret_cast<uint8_t*>(sqd.data()) + last + 4, first);
  dir.Write("net.sqd", sqd);
  ASSERT_EQ(base.Open_Base(), 0);
  // Checks that the store returns and gives the next id; whether it used a free frame or appended
  // is left open.
  EXPECT_EQ(Write(base, "Y", "short"), 5);
  EXPECT_EQ(Ids(base), (std::vector<uint32_t>{2, 4, 5}));
}

}  // namespace
}  // namespace zelnor

namespace zelnor {
namespace {

// A base header longer than 256 bytes, as other programs may write it: its
// length is honoured and its extra bytes are kept.
TEST_F(SquishTest, LongerBaseHeaderIsHonouredAndKept) {
  {
    SquishMsgBase base;
    base.Set_Path(path);
    ASSERT_EQ(base.Create_Base(0, 0), 0);
  }
  std::string sqd = dir.Read("net.sqd");
  // 256 + 44 = 300 bytes, below the 356 that the base header record can carry.
  sqd += std::string(44, '\xAB');
  Put_Word(reinterpret_cast<uint8_t*>(sqd.data()), 300);
  // The end of the frame area must move along with the length; left at 256, the first new frame
  // would be written over the extra bytes.
  Put_Long(reinterpret_cast<uint8_t*>(sqd.data()) + 120, 300);
  dir.Write("net.sqd", sqd);
  SquishMsgBase base;
  Open(base);
  EXPECT_EQ(Write(base, "A", "one\r"), 1);
  EXPECT_EQ(Write(base, "B", "two\r"), 2);
  base.Close_Base();
  const std::string after = dir.Read("net.sqd");
  // Two stores have changed the header's counts and offsets by now, so this shows that updating it
  // leaves bytes 256 to 299 as they were.
  EXPECT_EQ(after.substr(256, 44), std::string(44, '\xAB'));
  EXPECT_EQ(Get_Long(U(after, 104)), 300u);
  EXPECT_EQ(Get_Long(U(after, 300)), kSquishFrameSignature);
  SquishMsgBase again;
  Open(again);
  again.Seek_First(2);
  again.Load_Header();
  EXPECT_EQ(again.Get_To(), "B");
  EXPECT_EQ(Lines(again), (std::vector<std::string>{"two|"}));
}

}  // namespace
}  // namespace zelnor
