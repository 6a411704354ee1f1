/*
 * The tests drive a TextArea on real files in a temporary directory. The fixture sets the area up
 * by hand, Store sends it a small message, and the tests then compare the bytes on disk and, in
 * many cases, the lines caught by LogCapture. Failures come from an armed open or write fault, or
 * from a second process that holds the file. ErrorFlag, the lock limits and the armed faults
 * outlive a single test, so they are put back before the next one runs.
 */
#include "messages/text_area.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <initializer_list>
#include <string>

#include "base/globals.h"
#include "base/keyword_codes.h"
#include "config/internal_config_reader.h"
#include "core/message.h"
#include "platform/fault_seam.h"
#include "platform/holder_for_test.h"
#include "platform/temp_dir_for_test.h"
#include "tests/support/log_capture.h"

namespace zelnor {
namespace {

class TextAreaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    area.Init(kStmtTEXTAREA, nullptr);
    area.Set_Name("OUT");
    // Given in upper case, while a file the area has to create itself is expected in lower case,
    // as out.txt.
    area.file_name = PString(dir.Path("OUT.TXT"));
  }
  void TearDown() override {
    // Disarmed before Done, so that a fault no call has used up can reach neither the closing of
    // this area nor the next test.
    Fault_Disarm_All();
    area.Done();
    ErrorFlag = false;
  }

  // Stores a message with a MSGID kludge and the given text lines.
  bool Store(std::initializer_list<std::string> lines) {
    Message m;
    m.from_name = New_Str("Anna");
    m.to_name = New_Str("Bert");
    m.from_address = NetAddress{2, 240, 5, 0};
    m.to_address = NetAddress{2, 240, 100, 0};
    // None of the expected file contents holds this line, so each successful store also checks
    // that kludges are left out.
    Message_Append_Textline(m, "\x01MSGID: 2:240/5 12345678\r");
    for (const std::string& l : lines) Message_Append_Textline(m, l);
    // The message dies with this return; tests that need the stored copy later take it from
    // area.last_added.
    return area.Add_Message(m);
  }

  TempDirForTest dir;
  TextArea area;
};

TEST_F(TextAreaTest, LinesAreWrappedAndEndInCrLf) {
  // Two cases traced. At width 4, "abc" with its CR is 4 characters and fits, but "abcd" with its
  // CR is 5: the line is cut after "abcd" and the CR left over becomes an empty line. "Hello you"
  // at 4 has no blank in its first 4 characters, so it is cut to "Hell"; the rest breaks at its
  // blank into "o" and "you".
  struct Case {
    const char* name;
    // The longest line in characters; 0 switches wrapping off.
    uint16_t width;
    // The pieces go in as separate text lines, so a CR at the end of one and an LF at the start of
    // the next must still count as one line end.
    std::initializer_list<std::string> lines;
    std::string file;
  } cases[] = {
      {"words at 20",
       20,
       {"The quick brown fox jumps over the lazy dog\r"},
       "The quick brown fox\r\njumps over the lazy\r\ndog\r\n"},
      {"no blank at 10", 10, {"abcdefghijklmnopqrstuvwxy\r"}, "abcdefghij\r\nklmnopqrst\r\nuvwxy\r\n"},
      {"no wrapping",
       0,
       {"The quick brown fox jumps over the lazy dog\r"},
       "The quick brown fox jumps over the lazy dog\r\n"},
      {"a line that fits with its CR", 4, {"abc\r", "abcd\r"}, "abc\r\nabcd\r\n\r\n"},
      {"CR LF arriving split", 0, {"one\r", "\ntwo\r", "\n"}, "one\r\ntwo\r\n"},
      {"LF only after a real CR", 0, {"soft\x8d", "\nnext\r"}, "soft\x8d\nnext\r\n"},
      {"a line end inside the line", 5, {"ab\rcdefghij\r"}, "ab\r\ncdefg\r\nhij\r\n"},
      {"last line without its end", 0, {"Hello\r", "Bye"}, "Hello\r\nBye\r\n"},
      {"last line without its end, wrapped", 4, {"Hello you"}, "Hell\r\no\r\nyou\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    // Without this the area would append to the output of the case before, and the comparison
    // would fail from the second case on.
    std::remove(dir.Path("out.txt").c_str());
    area.wrap_width = c.width;
    EXPECT_TRUE(Store(c.lines));
    EXPECT_EQ(dir.Read("out.txt"), c.file);  // no kludge, no Via line
    EXPECT_EQ(log.Count("   written to file : " + dir.Path("out.txt") + "  in Area : OUT"), 1);
  }
}

TEST_F(TextAreaTest, MessagesAreAppendedOneBehindTheOther) {
  // The area adds no separator of its own: the new text starts right behind the last byte already
  // there.
  dir.Write("OUT.TXT", "before\r\n");
  EXPECT_TRUE(Store({"first\r"}));
  EXPECT_TRUE(Store({"second\r"}));
  EXPECT_EQ(dir.Read("OUT.TXT"), "before\r\nfirst\r\nsecond\r\n");
}

// Numbers 1, 2, 3 and 5 are taken, so the two messages get 4 and 6. A taken number counts in
// either case of the extension, and the new files get a lower-case one.
TEST_F(TextAreaTest, HashNameTakesTheFirstFreeNumber) {
  LogCapture log;
  area.file_name = PString(dir.Path("#.TXT"));
  dir.Write("1.TXT", "one");
  dir.Write("2.txt", "two");
  // A directory occupies its number just as a file does.
  dir.MakeDir("3.TXT");
  dir.Write("5.txt", "five");
  // A leading zero makes this another name, so number 4 is still free.
  dir.Write("04.TXT", "not four");
  EXPECT_TRUE(Store({"hello\r"}));
  EXPECT_TRUE(Store({"again\r"}));
  EXPECT_EQ(dir.Read("4.txt"), "hello\r\n");
  EXPECT_EQ(dir.Read("6.txt"), "again\r\n");
  EXPECT_EQ(dir.Read("1.TXT"), "one");
  EXPECT_EQ(log.Count("   written to file : " + dir.Path("4.txt") + "  in Area : OUT"), 1);
  EXPECT_EQ(log.Count("   written to file : " + dir.Path("6.txt") + "  in Area : OUT"), 1);
}

// A message stored in this run is taken back out of its file: the file is
// cut back to what it held before, a numbered file made for it is removed,
// and a file written to behind it is left as it is (reported).
TEST_F(TextAreaTest, TakeBackCutsTheMessageOffItsFile) {
  LogCapture log;
  dir.Write("OUT.TXT", "before\r\n");
  ASSERT_TRUE(Store({"first\r"}));
  // Copied, because the next store replaces last_added.
  const StoredCopy first = area.last_added;
  ASSERT_TRUE(Store({"second\r"}));
  const StoredCopy second = area.last_added;
  EXPECT_TRUE(area.Take_Back(second));
  EXPECT_EQ(dir.Read("OUT.TXT"), "before\r\nfirst\r\n");
  EXPECT_FALSE(area.Take_Back(second));  // once only

  ASSERT_TRUE(Store({"third\r"}));
  // A running counter, so the test compares it with its value before the call instead of with a
  // fixed number.
  const uint32_t errors = ErrorReports;
  // "third" now stands behind "first"; cutting the file back to where "first" began would take
  // "third" away too.
  EXPECT_FALSE(area.Take_Back(first));
  EXPECT_NE(ErrorReports, errors);
  EXPECT_EQ(dir.Read("OUT.TXT"), "before\r\nfirst\r\nthird\r\n");

  area.file_name = PString(dir.Path("#.TXT"));
  ASSERT_TRUE(Store({"numbered\r"}));
  ASSERT_TRUE(dir.Exists("1.txt"));
  EXPECT_TRUE(area.Take_Back(area.last_added));
  EXPECT_FALSE(dir.Exists("1.txt"));
  // One line for "second" and one for the numbered message; the two refused calls add none.
  EXPECT_EQ(log.Count("   Message taken back from "), 2);
}

// A number another copy creates between the listing and the create is
// passed over; a directory that refuses the create is reported at once.
TEST_F(TextAreaTest, ANumberTakenMeanwhileIsPassedOver) {
  area.file_name = PString(dir.Path("#.TXT"));
  // The first open fails as if 1.txt existed, although it is never made, so the store has to go on
  // to number 2.
  Fault_Arm(FaultPoint::kOpen, 1, EEXIST);
  EXPECT_TRUE(Store({"hello\r"}));
  EXPECT_FALSE(dir.Exists("1.txt"));
  EXPECT_EQ(dir.Read("2.txt"), "hello\r\n");

  LogCapture log;
  // Number 1 is still free, so it is tried again. Unlike EEXIST, this error ends the search: the
  // store fails and 1.txt is named in the log once.
  Fault_Arm(FaultPoint::kOpen, 1, EACCES);
  EXPECT_FALSE(Store({"refused\r"}));
  EXPECT_FALSE(dir.Exists("1.txt"));
  EXPECT_EQ(log.Count("1.txt"), 1);
  EXPECT_EQ(log.Count("written to file"), 0);
}

// A failed write leaves the file as it was: no `W` line, the store false.
TEST_F(TextAreaTest, AFailedWriteLeavesTheFileAsItWas) {
  // Appending has to cut the file back to its old length, while a numbered file made for the
  // message has to disappear again.
  for (bool numbered : {false, true}) {
    SCOPED_TRACE(numbered ? "numbered" : "appended");
    LogCapture log;
    // The first round leaves the flag set; without the reset the check in the second round would
    // prove nothing.
    ErrorFlag = false;
    area.file_name = PString(dir.Path(numbered ? "#.TXT" : "OUT.TXT"));
    // Written anew each round, since the first round ends with "next" appended to it.
    dir.Write("OUT.TXT", "kept\r\n");
    // Longer than one block: the first block is written, the second fails.
    Fault_Arm(FaultPoint::kWrite, 2, EIO);
    // Eleven lines of 200 letters take 202 bytes each with CR LF, and "lost" takes 6, so 2228
    // bytes are due in all.
    EXPECT_FALSE(
        Store({std::string(200, 'a') + "\r", std::string(200, 'b') + "\r", std::string(200, 'c') + "\r",
               std::string(200, 'd') + "\r", std::string(200, 'e') + "\r", std::string(200, 'f') + "\r",
               std::string(200, 'g') + "\r", std::string(200, 'h') + "\r", std::string(200, 'i') + "\r",
               std::string(200, 'j') + "\r", std::string(200, 'k') + "\r", "lost\r"}));
    EXPECT_EQ(dir.Read("OUT.TXT"), "kept\r\n");
    EXPECT_FALSE(dir.Exists("1.txt"));
    EXPECT_EQ(log.Count("written to file"), 0);
    EXPECT_EQ(log.Count("TEXT_Write_textline"), 1);
    EXPECT_TRUE(ErrorFlag);
    // The next message is written normally.
    EXPECT_TRUE(Store({"next\r"}));
    EXPECT_EQ(dir.Read(numbered ? "1.txt" : "OUT.TXT"), numbered ? "next\r\n" : "kept\r\nnext\r\n");
    std::remove(dir.Path("1.txt").c_str());
  }
}

TEST_F(TextAreaTest, AFileHeldByAnotherWriterIsNotWritten) {
  dir.Write("OUT.TXT", "kept");
  HolderProcessForTest holder(dir.Path("OUT.TXT"), 0x12);  // read-write deny-all
  // Checked before the lock limits are changed, because a failing ASSERT leaves the test at once
  // and would skip their restoring.
  ASSERT_TRUE(holder.held());
  const uint16_t saved_limit = LockRetryLimit, saved_ticks = LockWaitTicks;
  // Small values, so that the store gives up soon instead of waiting out the normal retries.
  LockRetryLimit = 2;
  LockWaitTicks = 1;
  LogCapture log;
  EXPECT_FALSE(Store({"lost\r"}));
  LockRetryLimit = saved_limit;
  LockWaitTicks = saved_ticks;
  // Released before the file is read back, as the holder's open denies reading too.
  holder.Release();
  EXPECT_EQ(dir.Read("OUT.TXT"), "kept");
  EXPECT_EQ(log.Count("written to file"), 0);
}

// A text area can only be written: scanning, opening, reading and renumbering all answer false.
TEST_F(TextAreaTest, NothingCanBeRead) {
  Message m;
  PString line;
  EXPECT_FALSE(area.Begin_Scan());
  EXPECT_FALSE(area.First_Message(0));
  EXPECT_FALSE(area.Open_Message(m));
  EXPECT_FALSE(area.Read_Header(m));
  EXPECT_FALSE(area.Read_Textline(line));
  EXPECT_FALSE(area.Renumber());
}

TEST_F(TextAreaTest, InitReadsFileNameAndWidth) {
  {
    LogCapture log;
    TextArea a;
    // The reader is not handed to Text_Area_Init; it has to be alive during the call. The words
    // are taken in the order file name, area name, width.
    InternalConfigReader reader("TXT/#.TXT OUT 20");
    EXPECT_TRUE(a.Text_Area_Init(kStmtTEXTAREA, nullptr));
    EXPECT_EQ(a.file_name.view(), "TXT/#.TXT");
    EXPECT_EQ(a.Get_Name().view(), "OUT");
    EXPECT_EQ(a.wrap_width, 20);
    EXPECT_EQ(log.Count("Warning - No System_List using default : TEXTAREA OUT"), 1);
    a.Done();
  }
  {
    LogCapture log;
    TextArea a;
    InternalConfigReader reader("");
    EXPECT_FALSE(a.Text_Area_Init(kStmtTEXTAREA, nullptr));
    EXPECT_EQ(log.Count("TEXTAREA"), 1);
    EXPECT_TRUE(ErrorFlag);
    a.Done();
  }
  // Both areas are destroyed by now, so a DefaultArea that pointed at one of them must not reach
  // later tests.
  DefaultArea = nullptr;
}

// The directory ends at the last separator of either kind, and the extension starts at the last
// dot behind it. So the dot in "B.C" belongs to the directory, and "#.A.B" splits into "#.A" and
// ".B".
TEST(TextAreaSplitTest, SplitsDirectoryNameAndExtension) {
  struct Case {
    const char* path;
    const char* dir;
    const char* name;
    const char* ext;
  } cases[] = {
      {"/TMP/#.TXT", "/TMP/", "#", ".TXT"}, {"#", "", "#", ""},
      {"A\\B.C\\#", "A\\B.C\\", "#", ""},   {"/X/#.A.B", "/X/", "#.A", ".B"},
      {"/X/.TXT", "/X/", "", ".TXT"},
  };
  for (const Case& c : cases) {
    // The parts are views into the path handed in, so that text must outlive them.
    std::string_view dir, name, ext;
    TextArea::Split_Name(c.path, dir, name, ext);
    EXPECT_EQ(dir, c.dir) << c.path;
    EXPECT_EQ(name, c.name) << c.path;
    EXPECT_EQ(ext, c.ext) << c.path;
  }
}

}  // namespace
}  // namespace zelnor
