/*
 * Runs RELOAD against real files in a temporary directory: once normally, once each with a failing
 * write and read, and once as the start of a SCAN repeat pass. The messages carry a FLAGS line
 * added as plain text, so the DIR attribute appears only if the text was really parsed again.
 * HomeDirectory points into the temporary directory, which lets Home_Files show whether a
 * temporary message was left behind.
 */
#include "actions/reload_statement.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>

#include "base/globals.h"
#include "base/keyword_codes.h"
#include "core/message.h"
#include "engine/scan_statement.h"
#include "messages/fido_area.h"
#include "messages/msg_header.h"
#include "platform/file_io.h"
#include "platform/temp_dir_for_test.h"
#include "tests/support/log_capture.h"
#include "tests/support/probe_statement.h"

namespace zelnor {
namespace {

using test::Probe;

// Keeps the home directory and the netmail folder apart, so that files of the area are not counted
// as leftovers. The globals it changes are saved in SetUp and put back in TearDown.
class ReloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_home = HomeDirectory;
    saved_main = MainAddress;
    MainAddress = NetAddress{2, 240, 100, 0};
    dir.MakeDir("HOME");
    dir.MakeDir("NETMAIL");
    HomeDirectory = dir.Path("HOME/");
    area.Init(kStmtFIDOAREA, nullptr);
    area.Set_Name("NETMAIL");
    area.directory = dir.Path("NETMAIL/");
    reload.Init(kStmtRELOAD, nullptr);
  }
  void TearDown() override {
    // Comes first, so that a fault still armed by a test that ended early cannot hit the cleanup
    // or the next test.
    Fault_Disarm_All();
    reload.Done();
    area.Done();
    HomeDirectory = saved_home;
    MainAddress = saved_main;
    PendingLogHeader.clear();
  }
  // Fills a netmail from 2:240/5 to 2:240/100, the latter being the MainAddress of the fixture.
  // The area is set as source_area because RELOAD takes its system data from there and must
  // restore the pointer afterwards.
  void Fill(Message& m) {
    m.from_name = New_Str("Anna Berg");
    m.to_name = New_Str("Sysop");
    m.subject = New_Str("Hello");
    m.from_address = NetAddress{2, 240, 5, 0};
    m.to_address = NetAddress{2, 240, 100, 0};
    m.source_area = &area;
    Message_Append_Textline(m, "Hello Sysop\r");
    // Put into the text by an earlier statement: parsed only by a reload.
    Message_Append_Textline(m,
                            "\x01"
                            "FLAGS DIR\r");
  }
  // The files left in the home directory.
  int Home_Files() const {
    // Adds 1 for a regular file and 0 for anything else, such as a directory.
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path("HOME"))) n += e.is_regular_file();
    return n;
  }

  // Declared first and therefore destroyed last, after the area and the statement that work in it.
  TempDirForTest dir;
  FidoArea area;
  ReloadStatement reload;
  PString saved_home;
  NetAddress saved_main;
};

TEST_F(ReloadTest, TheMessageIsReadAfreshKeepingItsProcessingFlags) {
  LogCapture log;
  Message m;
  Fill(m);
  // FLAG is set although RELOAD does not keep it, and USER2 is kept but not set: the first must
  // vanish and the second must not appear.
  for (uint16_t flag : {kAttrUSER1, kAttrUSER3, kAttrCHANGED, kAttrREPEATSCAN, kAttrIGNOREATTACH, kAttrFLAG})
    m.attributes.add(flag);
  // What earlier statements stored in its place stays recorded, to be
  // taken back should the message not go.
  m.stored_elsewhere.push_back(StoredCopy{&area, 7, 1});
  // RELOAD clears the message on its way, so this value survives only because it is saved before
  // and put back after.
  m.scan_pass = Message::ScanPass::kRepeatable;
  EXPECT_TRUE(reload.Execute(m));
  ASSERT_EQ(m.stored_elsewhere.size(), 1u);
  EXPECT_EQ(m.stored_elsewhere[0].number, 7);
  EXPECT_EQ(m.scan_pass, Message::ScanPass::kRepeatable);
  EXPECT_TRUE(m.attributes.has(kAttrDIR));  // the FLAGS line was parsed
  for (uint16_t flag : {kAttrUSER1, kAttrUSER3, kAttrCHANGED, kAttrREPEATSCAN, kAttrIGNOREATTACH})
    EXPECT_TRUE(m.attributes.has(flag)) << flag;
  EXPECT_FALSE(m.attributes.has(kAttrUSER2));
  EXPECT_FALSE(m.attributes.has(kAttrFLAG));  // not one of the kept flags
  EXPECT_EQ(m.source_area, &area);
  EXPECT_EQ(m.from_name.view(), "Anna Berg");
  EXPECT_EQ(m.subject.view(), "Hello");
  EXPECT_EQ(log.Count("@ "), 1);
  EXPECT_EQ(log.Count("   Reloaded Message"), 1);
  EXPECT_EQ(Home_Files(), 0);
  EXPECT_FALSE(ErrorFlag);
}

// A failed write or read: error 513, false, and no temporary file stays.
TEST_F(ReloadTest, FailuresLeaveNoTemporaryFile) {
  // `cleared` is the state of the message after the failure. A failed write comes before RELOAD
  // clears the message, so the names are still there; a failed read comes after it, so they are
  // gone.
  struct Case {
    const char* name;
    FaultPoint point;
    int err;
    const char* shown;
    bool cleared;
  } cases[] = {
      {"write", FaultPoint::kWrite, ENOSPC, "Error During Run  Writing Temporary Message Reloading", false},
      {"read", FaultPoint::kRead, EIO, "Error During Run  Reading Temporary Message Reloading", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    // The flag is global and the case before has set it, so without this the check below would
    // prove nothing.
    ErrorFlag = false;
    Message m;
    Fill(m);
    m.attributes.add(kAttrCHANGED);
    // Armed only around Execute, so that filling the message and counting the files are not
    // disturbed.
    Fault_Arm(c.point, 1, c.err);
    EXPECT_FALSE(reload.Execute(m));
    Fault_Disarm_All();
    EXPECT_TRUE(ErrorFlag);
    EXPECT_EQ(log.Count(c.shown), 1) << log.Text();
    EXPECT_EQ(log.Count("Reloaded"), 0);
    EXPECT_EQ(m.from_name.absent(), c.cleared);
    // Holds in both cases: the failed write never touches the attributes, and after the failed
    // read the kept flags are added again.
    EXPECT_TRUE(m.attributes.has(kAttrCHANGED));
    EXPECT_EQ(m.source_area, &area);
    EXPECT_EQ(Home_Files(), 0);
    EXPECT_EQ(log.Count("0.msg"), 0);
  }
  ErrorFlag = false;
}

// Builds the bytes of a .msg file: encoded header, text and a closing NUL. The header is copied
// with an explicit length because it may contain zero bytes.
std::string Msg_File(const std::string& from, const std::string& text) {
  MsgHeader h;
  h.from_name = from;
  h.to_name = "Sysop";
  h.subject = "Hi";
  uint8_t b[kMsgHeaderSize];
  Msg_Header_Encode(h, b);
  return std::string(reinterpret_cast<char*>(b), kMsgHeaderSize) + text + std::string(1, '\0');
}

// SCAN's repeat pass starts with the real reload: what the first pass put
// into the text is parsed before the second pass runs.
TEST_F(ReloadTest, ScanRepeatPassRunsTheRealReload) {
  LogCapture log;
  dir.Write("NETMAIL/1.msg", Msg_File("Anna", "Hello\r"));
  ScanStatement scan;
  scan.Init(kStmtSCAN, nullptr);
  scan.area = &area;
  int passes = 0;
  bool direct_in_second_pass = false;
  // The first pass adds the FLAGS line and asks for a repeat through REPEATSCAN; the second only
  // records whether DIR is there. The lambda refers to locals of the test, so the scan may not run
  // it after they are gone.
  scan.first_child = new Probe([&](Message& m) {
    ++passes;
    if (passes == 1) {
      Message_Append_Textline(m,
                              "\x01"
                              "FLAGS DIR\r");
      m.attributes.add(kAttrREPEATSCAN);
      m.attributes.add(kAttrCHANGED);
      // Appending a line parses nothing, so DIR cannot be set yet.
      EXPECT_FALSE(m.attributes.has(kAttrDIR));
    } else {
      direct_in_second_pass = m.attributes.has(kAttrDIR);
    }
    return true;
  });
  Message outer;
  EXPECT_TRUE(scan.Execute(outer));
  scan.Done();
  // Exactly two: the request made in the first pass must not lead to a third.
  EXPECT_EQ(passes, 2);
  EXPECT_TRUE(direct_in_second_pass);
  EXPECT_EQ(log.Count("   Reloaded Message"), 1);
  EXPECT_EQ(log.Count("1 updated in NETMAIL"), 1);
  // The line must also have reached the file on disk, not just the message in memory.
  EXPECT_NE(dir.Read("NETMAIL/1.msg")
                .find("\x01"
                      "FLAGS DIR\r"),
            std::string::npos);
  EXPECT_EQ(Home_Files(), 0);
  EXPECT_FALSE(ErrorFlag);
}

}  // namespace
}  // namespace zelnor
