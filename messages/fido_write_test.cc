#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "base/file_access.h"
#include "base/file_info.h"
#include "base/globals.h"
#include "base/keyword_codes.h"
#include "core/message.h"
#include "messages/fido_area.h"
#include "messages/msg_header.h"
#include "messages/temp_fido_area.h"
#include "platform/fault_seam.h"
#include "platform/file_io.h"
#include "platform/holder_for_test.h"
#include "platform/other_process_for_test.h"
#include "platform/temp_dir_for_test.h"
#include "tests/support/log_capture.h"

namespace zelnor {
namespace {

std::string Msg_File(const std::string& from, const std::string& text) {
  MsgHeader h;
  h.from_name = from;
  h.to_name = "Receiver";
  uint8_t b[kMsgHeaderSize];
  Msg_Header_Encode(h, b);
  return std::string(reinterpret_cast<char*>(b), kMsgHeaderSize) + text + std::string(1, '\0');
}

class FidoWriteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_main = MainAddress;
    MainAddress = NetAddress{2, 240, 100, 0};
    area.Init(kStmtFIDOAREA, nullptr);
    area.Set_Name("NETMAIL");
    area.directory = dir.Dir();
    saved_limit = LockRetryLimit;
    saved_ticks = LockWaitTicks;
    LockRetryLimit = 2;
    LockWaitTicks = 1;
  }
  void TearDown() override {
    area.Done();
    LockRetryLimit = saved_limit;
    LockWaitTicks = saved_ticks;
    MainAddress = saved_main;
  }

  void Put(const std::string& name, const std::string& from = "Sender") {
    dir.Write(name, Msg_File(from, "Hi\r"));
  }

  // A new message from Joe with one line.
  void Fill(Message& m, const std::string& from = "Joe") {
    m.from_name = New_Str(from);
    m.to_name = New_Str("Sysop");
    m.subject = New_Str("Test");
    m.from_address = NetAddress{2, 240, 5, 0};
    m.to_address = NetAddress{2, 240, 100, 0};
    Message_Append_Textline(m, "Hello\r");
  }

  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (auto& e : std::filesystem::directory_iterator(dir.Dir()))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // Reads message n back.
  std::string From_Of(int32_t n) {
    area.Set_Current_Number(n);
    Message m;
    if (!area.Open_Message(m) || !area.Read_Header(m)) return "?";
    area.Close_Message(m);
    return std::string(m.from_name.view());
  }

  TempDirForTest dir;
  FidoArea area;
  NetAddress saved_main;
  uint16_t saved_limit = 0, saved_ticks = 0;
};

// New messages, written into a file without a name (true) and, as where
// the file system cannot make one, under a temporary name (false).
class FidoNewMessageTest : public FidoWriteTest, public ::testing::WithParamInterface<bool> {
 protected:
  bool Add(Message& m) {
    if (!GetParam()) Fault_Arm(FaultPoint::kOpen, 1, EOPNOTSUPP);
    bool added = area.Add_Message(m);
    Fault_Disarm_All();
    return added;
  }
};
INSTANTIATE_TEST_SUITE_P(Unnamed, FidoNewMessageTest, ::testing::Values(true, false));

TEST_P(FidoNewMessageTest, NewMessagesGetTheNextNumbers) {
  LogCapture log;
  for (int i = 1; i <= 7; ++i) Put(std::to_string(i) + ".MSG");
  Message m;
  Fill(m);
  ASSERT_TRUE(Add(m));
  ASSERT_TRUE(dir.Exists("8.msg"));
  const std::string text = dir.Read("8.msg");
  ASSERT_GT(text.size(), kMsgHeaderSize);
  EXPECT_EQ(text.back(), '\0');
  EXPECT_NE(text.find("Hello\r"), std::string::npos);
  EXPECT_NE(log.Text().find("W "), std::string::npos);
  EXPECT_NE(log.Text().find("   8 created in NETMAIL\n"), std::string::npos);
  ASSERT_TRUE(Add(m));
  EXPECT_TRUE(dir.Exists("9.msg"));
  EXPECT_EQ(From_Of(9), "Joe");
  // No temporary file is left behind.
  for (const auto& n : Names()) EXPECT_EQ(n.find("ZLNRTMP"), std::string::npos) << n;
}

// Another program takes the number between the search and the rename, in
// either case of the name: the message goes above what the folder holds.
TEST_P(FidoNewMessageTest, NumberTakenMeanwhile) {
  Put("1.MSG");
  Put("2.MSG");
  area.Find_Free_Number();
  for (const char* taken : {"3.MSG", "5.msg"}) {
    SCOPED_TRACE(taken);
    ASSERT_EQ(area.next_free_number, Fido_Name_Number(taken));
    Put(taken, "Other");
    Message m;
    Fill(m);
    ASSERT_TRUE(Add(m));
    EXPECT_EQ(From_Of(area.next_free_number - 2), "Other");
    EXPECT_EQ(From_Of(area.next_free_number - 1), "Joe");
  }
  EXPECT_EQ(Names(), (std::vector<std::string>{"1.MSG", "2.MSG", "3.MSG", "4.msg", "5.msg", "6.msg"}));
}

// A folder whose path leaves no room for a name: the message is not written
// under a cut name; error 206 is reported and nothing appears.
TEST_F(FidoWriteTest, PathsThatDoNotFitAreNeverCut) {
  struct Case {
    std::size_t directory_size;  // with its separator
    const char* existing;        // a message already there, or ""
  };
  const Case cases[] = {
      {252, ""},              // neither the temporary name nor a number fits
      {244, "12345677.msg"},  // the temporary name fits, the number's not
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.directory_size);
    const std::string base = dir.Dir();
    ASSERT_LT(base.size() + 2, c.directory_size);
    const std::string sub(c.directory_size - base.size() - 1, 'd');
    dir.MakeDir(sub);
    const std::string folder = base + sub + "/";
    ASSERT_EQ(folder.size(), c.directory_size);
    if (*c.existing != 0) dir.Write(sub + "/" + c.existing, Msg_File("Old", "Hi\r"));
    FidoArea long_area;
    long_area.Init(kStmtFIDOAREA, nullptr);
    long_area.Set_Name("LONG");
    long_area.directory = folder;

    LogCapture log;
    ErrorFlag = false;
    Message m;
    Fill(m);
    EXPECT_FALSE(long_area.Add_Message(m));
    EXPECT_TRUE(ErrorFlag);
    // The log line is cut at its limit; the report names the folder (twice
    // where not even the folder's listing fits).
    EXPECT_GE(log.Count("Name too long : " + folder.substr(0, 200)), 1) << log.Text();
    EXPECT_EQ(log.Count("created in"), 0);
    std::vector<std::string> left;
    for (auto& e : std::filesystem::directory_iterator(folder)) left.push_back(e.path().filename().string());
    EXPECT_EQ(left, *c.existing != 0 ? std::vector<std::string>{c.existing} : std::vector<std::string>{});
    long_area.Done();
    std::filesystem::remove_all(folder);
    ErrorFlag = false;
  }
}

// The same with another process, after the folder's listing was read: the
// number it takes, in whatever case, is never taken a second time.
TEST_P(FidoNewMessageTest, NumberAnotherProcessTakesIsNotTakenTwice) {
  Put("1.msg");
  area.Find_Free_Number();
  ASSERT_EQ(area.next_free_number, 2);
  for (const char* taken : {"2.MSG", "4.Msg", "6.msg"}) {
    SCOPED_TRACE(taken);
    ASSERT_EQ(area.next_free_number, Fido_Name_Number(taken));
    ASSERT_TRUE(In_Other_Process_For_Test([&] { Put(taken, "Other"); }));
    Message m;
    Fill(m);
    ASSERT_TRUE(Add(m));
    EXPECT_EQ(From_Of(Fido_Name_Number(taken)), "Other");
    EXPECT_EQ(From_Of(Fido_Name_Number(taken) + 1), "Joe");
  }
  EXPECT_EQ(Names(),
            (std::vector<std::string>{"1.msg", "2.MSG", "3.msg", "4.Msg", "5.msg", "6.msg", "7.msg"}));
}

TEST_P(FidoNewMessageTest, NumberLimit) {
  LogCapture log;
  area.listed = true;
  area.next_free_number = 100000000;
  Message m;
  Fill(m);
  EXPECT_FALSE(Add(m));
  EXPECT_NE(log.Text().find(dir.Dir() + " : 100000000"), std::string::npos);
  // The temporary file keeps the text.
  EXPECT_TRUE(dir.Exists("zlnrtmp.0"));
  EXPECT_EQ(log.Count("created in"), 0);
}

// A system that refuses to name a file without a name: the text is copied
// into a temporary file, which gets the number, and later messages are
// written under temporary names from the start.
TEST_F(FidoWriteTest, RefusedLinkFallsBackToATemporaryName) {
  Put("1.MSG");
  for (int i = 0; i < 2; ++i) {
    Message m;
    Fill(m, i == 0 ? "Joe" : "Ann");
    if (i == 0) Fault_Arm(FaultPoint::kRename, 1, EPERM);
    EXPECT_TRUE(area.Add_Message(m));
    Fault_Disarm_All();
  }
  int fd = -1;
  EXPECT_EQ(Platform_Create_Unnamed(dir.Dir(), 0x11, fd), 50);
  Unnamed_Files_Reset_For_Test();
  EXPECT_EQ(From_Of(2), "Joe");
  EXPECT_EQ(From_Of(3), "Ann");
  EXPECT_EQ(Names(), (std::vector<std::string>{"1.MSG", "2.msg", "3.msg"}));
}

TEST_P(FidoNewMessageTest, FailedWritingLeavesNothing) {
  Put("1.MSG");
  Message m;
  Fill(m);
  area.writing_new = GetParam();
  ASSERT_TRUE(area.Begin_Write(m));
  EXPECT_EQ(area.temp_name.empty(), GetParam());
  area.write_failed = true;
  EXPECT_FALSE(area.End_Write_New(m));
  EXPECT_EQ(Names(), (std::vector<std::string>{"1.MSG"}));
}

// An update replaces the file under its own name, with a fresh stamp.
TEST_F(FidoWriteTest, UpdateKeepsTheName) {
  LogCapture log;
  for (int i = 1; i <= 7; ++i) Put(std::to_string(i) + ".MSG");
  File_Set_Time(dir.Path("5.MSG"), 0x30000000);
  area.Find_Free_Number();
  area.Set_Current_Number(5);
  Message m;
  ASSERT_TRUE(area.Read_Message(m, true));
  Message_Set_From_Name(m, "Changed");
  ASSERT_TRUE(area.Rewrite_Message(m));
  EXPECT_EQ(From_Of(5), "Changed");
  EXPECT_TRUE(dir.Exists("5.MSG"));
  EXPECT_FALSE(std::filesystem::exists(dir.Path("5.msg")) &&
               std::filesystem::equivalent(dir.Path("5.msg"), dir.Path("5.MSG")) == false);
  EXPECT_EQ(Names().size(), 7u);
  EXPECT_NE(File_Time(dir.Path("5.MSG")), 0x30000000u);
  EXPECT_NE(log.Text().find("U "), std::string::npos);
  EXPECT_NE(log.Text().find("   5 updated in NETMAIL"), std::string::npos);
  EXPECT_EQ(area.next_free_number, 8);
  EXPECT_EQ(area.Get_Current_Number(), 5);
}

TEST_F(FidoWriteTest, LockedMessageStaysProtected) {
  Put("5.MSG");
  chmod(dir.Path("5.MSG").c_str(), 0444);
  area.Find_Free_Number();
  area.Set_Current_Number(5);
  Message m;
  ASSERT_TRUE(area.Read_Message(m, true));
  ASSERT_TRUE(m.attributes.has(kAttrLOK));
  ASSERT_TRUE(area.Rewrite_Message(m));
  EXPECT_EQ(File_Attr(dir.Path("5.MSG")) & 0x01, 0x01);
  // A new message carrying LOK is stored read-only too.
  ASSERT_TRUE(area.Add_Message(m));
  EXPECT_EQ(File_Attr(dir.Path("6.msg")) & 0x01, 0x01);
}

// A message file that another copy holds is waited for and then left as it
// was: no "U" line, and nothing else left in the folder.
TEST_F(FidoWriteTest, UpdateOfAHeldFileChangesNothing) {
  LogCapture log;
  Put("5.MSG", "Original");
  area.Find_Free_Number();
  area.Set_Current_Number(5);
  Message m;
  ASSERT_TRUE(area.Read_Message(m, true));
  const std::string before = dir.Read("5.MSG");
  HolderProcessForTest holder(dir.Path("5.MSG"), 0x12);
  ASSERT_TRUE(holder.held());
  Message_Set_From_Name(m, "Changed");
  EXPECT_FALSE(area.Rewrite_Message(m));
  holder.Release();
  EXPECT_EQ(dir.Read("5.MSG"), before);
  EXPECT_EQ(log.Count("updated in"), 0);
  EXPECT_EQ(Names(), (std::vector<std::string>{"5.MSG"}));
}

// A message that another program removed while it was treated (a mailer
// that sent it, say) is not brought back by the update.
TEST_F(FidoWriteTest, UpdateOfAVanishedFileWritesNothing) {
  LogCapture log;
  Put("5.MSG", "Original");
  area.Find_Free_Number();
  area.Set_Current_Number(5);
  Message m;
  ASSERT_TRUE(area.Read_Message(m, true));
  std::filesystem::remove(dir.Path("5.MSG"));
  Message_Set_From_Name(m, "Changed");
  ErrorFlag = false;
  EXPECT_FALSE(area.Rewrite_Message(m));
  EXPECT_TRUE(ErrorFlag);
  ErrorFlag = false;
  EXPECT_EQ(log.Count("updated in"), 0);
  EXPECT_TRUE(Names().empty());
}

// A message that another program replaced with a file of its own while it
// was treated is left as that program wrote it; an update keeps the mode.
TEST_F(FidoWriteTest, UpdateOfAReplacedFileWritesNothing) {
  LogCapture log;
  Put("5.MSG", "Original");
  Put("6.MSG", "Original");
  chmod(dir.Path("6.MSG").c_str(), 0640);
  area.Find_Free_Number();
  area.Set_Current_Number(5);
  Message m;
  ASSERT_TRUE(area.Read_Message(m, true));
  dir.Write("theirs", Msg_File("Theirs", "Hi\r"));
  ASSERT_EQ(std::rename(dir.Path("theirs").c_str(), dir.Path("5.MSG").c_str()), 0);
  Message_Set_From_Name(m, "Changed");
  ErrorFlag = false;
  EXPECT_FALSE(area.Rewrite_Message(m));
  ErrorFlag = false;
  EXPECT_EQ(From_Of(5), "Theirs");
  EXPECT_EQ(log.Count("updated in"), 0);
  area.Set_Current_Number(6);
  Message six;
  ASSERT_TRUE(area.Read_Message(six, true));
  Message_Set_From_Name(six, "Changed");
  ASSERT_TRUE(area.Rewrite_Message(six));
  struct stat st {};
  ASSERT_EQ(stat(dir.Path("6.MSG").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(Names(), (std::vector<std::string>{"5.MSG", "6.MSG"}));
}

// A failed update leaves the old file as it was, its protection too, also
// when the body took LOK off the message.
TEST_F(FidoWriteTest, FailedUpdateKeepsTheProtection) {
  Put("5.MSG", "Original");
  chmod(dir.Path("5.MSG").c_str(), 0444);
  area.Find_Free_Number();
  area.Set_Current_Number(5);
  Message m;
  ASSERT_TRUE(area.Read_Message(m, true));
  m.attributes.remove(kAttrLOK);
  HolderProcessForTest holder(dir.Path("5.MSG"), 0x30);  // denies reading only
  ASSERT_TRUE(holder.held());
  EXPECT_FALSE(area.Rewrite_Message(m));
  holder.Release();
  ErrorFlag = false;
  EXPECT_EQ(File_Attr(dir.Path("5.MSG")) & 0x01, 0x01);
}

TEST_F(FidoWriteTest, TemporaryAreaHoldsOneMessage) {
  const PString saved_home = HomeDirectory;
  HomeDirectory = dir.Dir();
  LogCapture log;
  TempFidoArea temp;
  ASSERT_TRUE(temp.Temp_Fido_Area_Init(nullptr, 0, nullptr));
  Message m;
  Fill(m, "Reloaded");
  ASSERT_TRUE(temp.Add_Message(m));
  EXPECT_EQ(Names(), (std::vector<std::string>{"zlnrtmp.0"}));
  EXPECT_EQ(log.Count("created in"), 0);
  Message back;
  ASSERT_TRUE(temp.Read_Message(back, true));
  EXPECT_EQ(back.from_name.view(), "Reloaded");
  EXPECT_TRUE(temp.Delete_Message(back));
  EXPECT_TRUE(Names().empty());
  // Gone: opening it again reports error 2.
  EXPECT_FALSE(temp.Open_Message(back));
  EXPECT_NE(log.Text().find(" - Opening Temporary Message : "), std::string::npos);
  temp.Done();
  HomeDirectory = saved_home;
}

}  // namespace
}  // namespace zelnor
