#include "messages/fido_area.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "base/file_info.h"
#include "base/globals.h"
#include "base/keyword_codes.h"
#include "base/log.h"
#include "core/message.h"
#include "messages/msg_header.h"
#include "platform/dos_time.h"
#include "platform/file_io.h"
#include "platform/holder_for_test.h"
#include "platform/other_process_for_test.h"
#include "platform/temp_dir_for_test.h"
#include "tests/support/log_capture.h"

namespace zelnor {
namespace {

// A message file: the header with the given names, then the text as is.
std::string Msg_File(const std::string& from, const std::string& text) {
  MsgHeader h;
  h.from_name = from;
  h.to_name = "Receiver";
  h.subject = "Subject";
  h.orig_net = 105;
  h.orig_node = 6;
  h.dest_net = 240;
  h.dest_node = 5;
  uint8_t b[kMsgHeaderSize];
  Msg_Header_Encode(h, b);
  return std::string(reinterpret_cast<char*>(b), kMsgHeaderSize) + text;
}

class FidoAreaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    area.Init(kStmtFIDOAREA, nullptr);
    area.Set_Name("NETMAIL");
    area.directory = dir.Dir();
    saved_limit = LockRetryLimit;
    saved_ticks = LockWaitTicks;
  }
  void TearDown() override {
    area.Done();
    LockRetryLimit = saved_limit;
    LockWaitTicks = saved_ticks;
  }

  void Put(const std::string& name, const std::string& from = "Sender", const std::string& text = "Hi\r") {
    dir.Write(name, Msg_File(from, text));
  }
  void Stamp(const std::string& name, uint32_t stamp) { File_Set_Time(dir.Path(name), stamp); }

  std::vector<int32_t> Walk(uint32_t since) {
    std::vector<int32_t> seen;
    if (!area.First_Message(since)) return seen;
    do {
      seen.push_back(area.Get_Current_Number());
    } while (area.Next_Message(since));
    return seen;
  }

  std::vector<std::string> Lines() {
    std::vector<std::string> lines;
    PString line;
    while (area.Read_Textline(line)) lines.emplace_back(line.view());
    return lines;
  }

  TempDirForTest dir;
  FidoArea area;
  uint16_t saved_limit = 0, saved_ticks = 0;
};

TEST(FidoNameNumber, Names) {
  struct {
    const char* name;
    int32_t number;
  } const table[] = {
      {"1.MSG", 1},          {"7.msg", 7},     {"1500.Msg", 1500}, {"99999999.MSG", 99999999},
      {"012.MSG", 12},       {"ABC.MSG", 0},   {"12A.MSG", 0},     {".5.MSG", 0},
      {".MSG", 0},           {"-5.MSG", 0},    {"0.MSG", 0},       {"123456789.MSG", 0},
      {"4294967297.MSG", 0}, {"5.MSG.bak", 5},
  };
  for (const auto& row : table) EXPECT_EQ(Fido_Name_Number(row.name), row.number) << row.name;
}

TEST_F(FidoAreaTest, EmptyFolder) {
  EXPECT_FALSE(area.First_Message(0));
  EXPECT_EQ(area.Get_Current_Number(), 0);
  EXPECT_FALSE(area.Find_Free_Number());
  EXPECT_EQ(area.next_free_number, 1);
  Message m;
  EXPECT_FALSE(area.Next_Message(0));
}

// Gaps, far blocks, names in either case, names that are no message, and a
// number past the limit: the walk gives the numbers in order, and the free
// number lies above the highest real one.
TEST_F(FidoAreaTest, WalkWithGapsAndOddNames) {
  for (const char* n :
       {"1.MSG", "2.msg", "1500.MSG", "7002.Msg", "ABC.MSG", "12A.MSG", ".9000.MSG", "123456789.MSG"})
    Put(n);
  dir.MakeDir("8000.MSG");  // a directory is no message
  EXPECT_EQ(Walk(0), (std::vector<int32_t>{1, 2, 1500, 7002}));
  EXPECT_TRUE(area.Find_Free_Number());
  EXPECT_EQ(area.next_free_number, 8001);  // the directory counts, as any entry does
}

TEST_F(FidoAreaTest, WalkReachesTheLimit) {
  Put("5.MSG");
  Put("99999999.MSG");
  EXPECT_EQ(Walk(0), (std::vector<int32_t>{5, 99999999}));
}

// Files as old as or older than since are never visited, also between newer
// ones; a block of old files only is passed over.
TEST_F(FidoAreaTest, SinceSkipsOlderFiles) {
  const uint32_t old_stamp = Dos_Time_Pack(2020, 1, 1, 10, 0, 0);
  const uint32_t since = Dos_Time_Pack(2021, 1, 1, 10, 0, 0);
  const uint32_t newer = Dos_Time_Pack(2022, 1, 1, 10, 0, 0);
  for (const char* n : {"1.MSG", "3.MSG", "1200.MSG", "2100.MSG", "3000.MSG", "5000.MSG"}) Put(n);
  Stamp("1.MSG", newer);
  Stamp("3.MSG", since);  // as old: not newer
  Stamp("1200.MSG", old_stamp);
  Stamp("2100.MSG", old_stamp);
  Stamp("3000.MSG", newer);
  Stamp("5000.MSG", old_stamp);
  EXPECT_EQ(Walk(since), (std::vector<int32_t>{1, 3000}));
  EXPECT_EQ(Walk(0), (std::vector<int32_t>{1, 3, 1200, 2100, 3000, 5000}));
}

TEST_F(FidoAreaTest, ReadHeaderAndLines) {
  Put("4.MSG", "Joe", std::string("Hello\r\nWorld\0garbage", 20));
  ASSERT_TRUE(area.First_Message(0));
  Message m;
  ASSERT_TRUE(area.Open_Message(m));
  ASSERT_TRUE(area.Read_Header(m));
  EXPECT_EQ(m.from_name.view(), "Joe");
  EXPECT_EQ(m.to_address.net, 240);
  EXPECT_FALSE(m.attributes.has(kAttrLOK));
  EXPECT_EQ(Lines(), (std::vector<std::string>{"Hello\r", "\n", "World", "garbage"}));
  EXPECT_TRUE(area.Close_Message(m));
}

TEST_F(FidoAreaTest, LongLinesLeadingNulsAndHighBytes) {
  std::string text(300, 'x');
  text += std::string(
      "\0\0a\x8D"
      "b\x8A"
      "c\x80"
      "d",
      9);
  Put("1.MSG", "Joe", text);
  ASSERT_TRUE(area.First_Message(0));
  Message m;
  ASSERT_TRUE(area.Open_Message(m));
  ASSERT_TRUE(area.Read_Header(m));
  // CP866 letters (Н, К and А among them) are text, not line ends.
  EXPECT_EQ(Lines(), (std::vector<std::string>{std::string(254, 'x'), std::string(46, 'x'),
                                               "a\x8D"
                                               "b\x8A"
                                               "c\x80"
                                               "d"}));
}

TEST_F(FidoAreaTest, ReadOnlyFileReadsAsLocked) {
  Put("3.msg");
  chmod(dir.Path("3.msg").c_str(), 0444);
  ASSERT_TRUE(area.First_Message(0));
  Message m;
  ASSERT_TRUE(area.Open_Message(m));
  ASSERT_TRUE(area.Read_Header(m));
  EXPECT_TRUE(m.attributes.has(kAttrLOK));
  area.Close_Message(m);
  // Deleting clears the protection first.
  EXPECT_TRUE(area.Delete_Message(m));
  EXPECT_FALSE(dir.Exists("3.msg"));
}

// Moves a file's write time back by `seconds` from now.
void Age(const std::string& path, int seconds) {
  struct timespec times[2];
  clock_gettime(CLOCK_REALTIME, &times[0]);
  times[0].tv_sec -= seconds;
  times[1] = times[0];
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST_F(FidoAreaTest, ShortHeaderIsLoggedAndDeleted) {
  LogCapture log;
  dir.Write("9.MSG", std::string(150, 'a'));
  Age(dir.Path("9.MSG"), 61);
  ASSERT_TRUE(area.First_Message(0));
  Message m;
  ASSERT_TRUE(area.Open_Message(m));
  const bool flag = ErrorFlag;
  EXPECT_FALSE(area.Read_Header(m));
  EXPECT_EQ(ErrorFlag, flag);
  EXPECT_FALSE(dir.Exists("9.MSG"));
  EXPECT_EQ(log.Count("! "), 1);
  EXPECT_NE(log.Text().find("Messageheader short deleting : " + dir.Dir() + "9.msg"), std::string::npos);
  EXPECT_FALSE(area.open_file);
}

// A short file written less than a minute ago may still be being written by
// another program: it is skipped for this run, not deleted.
TEST_F(FidoAreaTest, YoungShortFileIsKept) {
  for (int age : {0, 50}) {
    LogCapture log;
    dir.Write("9.MSG", std::string(150, 'a'));
    Age(dir.Path("9.MSG"), age);
    ASSERT_TRUE(area.First_Message(0));
    Message m;
    ASSERT_TRUE(area.Open_Message(m));
    const bool flag = ErrorFlag;
    EXPECT_FALSE(area.Read_Header(m));
    EXPECT_EQ(ErrorFlag, flag);
    EXPECT_TRUE(dir.Exists("9.MSG")) << age;
    EXPECT_NE(log.Text().find("Messageheader short, may still be written, skipped : " + dir.Dir() + "9.msg"),
              std::string::npos);
    EXPECT_FALSE(area.open_file);
  }
}

// A read error is no short header: the message file must survive it.
TEST_F(FidoAreaTest, ReadErrorKeepsTheMessageFile) {
  Put("9.MSG");
  ASSERT_TRUE(area.First_Message(0));
  Message m;
  ASSERT_TRUE(area.Open_Message(m));
  Fault_Arm(FaultPoint::kRead, 1, EIO);
  EXPECT_FALSE(area.Read_Header(m));
  Fault_Disarm_All();
  EXPECT_TRUE(ErrorFlag);
  ErrorFlag = false;
  EXPECT_TRUE(dir.Exists("9.MSG"));
  EXPECT_FALSE(area.open_file);
}

TEST_F(FidoAreaTest, MissingFileAndDeleteBeforeListing) {
  Message m;
  EXPECT_FALSE(area.Delete_Message(m));  // never listed: no current message
  Put("2.MSG");
  ASSERT_TRUE(area.First_Message(0));
  std::remove(dir.Path("2.MSG").c_str());
  EXPECT_FALSE(area.Open_Message(m));
}

// Scans of one folder nest: the outer walk goes on where it stood.
TEST_F(FidoAreaTest, NestedScansKeepThePosition) {
  for (const char* n : {"1.MSG", "2.MSG", "3.MSG"}) Put(n);
  ASSERT_TRUE(area.Begin_Scan());
  ASSERT_TRUE(area.First_Message(0));
  ASSERT_TRUE(area.Next_Message(0));
  EXPECT_EQ(area.Get_Current_Number(), 2);
  ASSERT_TRUE(area.Begin_Scan());
  EXPECT_EQ(Walk(0), (std::vector<int32_t>{1, 2, 3}));
  area.End_Scan();
  EXPECT_EQ(area.Get_Current_Number(), 2);
  ASSERT_TRUE(area.Next_Message(0));
  EXPECT_EQ(area.Get_Current_Number(), 3);
  area.End_Scan();
  area.End_Scan();  // an empty stack does nothing
}

// Messages added after the last one are found by Rescan and Next_Message.
TEST_F(FidoAreaTest, RescanFindsNewMessages) {
  Put("1.MSG");
  Put("2.MSG");
  EXPECT_EQ(Walk(0), (std::vector<int32_t>{1, 2}));
  EXPECT_FALSE(area.Rescan(0));
  Put("5.MSG");
  Put("3000.MSG");
  EXPECT_TRUE(area.Rescan(0));
  ASSERT_TRUE(area.Next_Message(0));
  EXPECT_EQ(area.Get_Current_Number(), 5);
  ASSERT_TRUE(area.Next_Message(0));
  EXPECT_EQ(area.Get_Current_Number(), 3000);
  EXPECT_FALSE(area.Next_Message(0));
}

// Another program adds messages while a walk is under way: the next Rescan
// and the next walk find them, whatever the folder's cached listing held.
TEST_F(FidoAreaTest, FilesAnotherProcessAddsDuringAWalkAreFound) {
  for (int n = 1; n <= 3; ++n) Put(std::to_string(n) + ".msg");
  ASSERT_TRUE(area.First_Message(0));
  ASSERT_TRUE(area.Next_Message(0));
  ASSERT_EQ(area.Get_Current_Number(), 2);
  ASSERT_TRUE(In_Other_Process_For_Test([&] {
    Put("4.MSG");
    Put("2500.msg");
  }));
  std::vector<int32_t> seen;
  while (area.Next_Message(0)) seen.push_back(area.Get_Current_Number());
  EXPECT_EQ(seen, (std::vector<int32_t>{3}));  // the walk ends where its start saw the last message
  EXPECT_TRUE(area.Rescan(0));
  while (area.Next_Message(0)) seen.push_back(area.Get_Current_Number());
  EXPECT_EQ(seen, (std::vector<int32_t>{3, 4, 2500}));

  ASSERT_TRUE(In_Other_Process_For_Test([&] { Put("7.Msg"); }));
  EXPECT_EQ(Walk(0), (std::vector<int32_t>{1, 2, 3, 4, 7, 2500}));
}

}  // namespace
}  // namespace zelnor
