/*
 * Drives the log through real files in a temporary directory and compares what lands there, and on
 * the captured screen, byte for byte. The clock is fixed at one moment, so each time stamp is
 * known beforehand. A typical test opens the log, writes through Log_Line or the error reports,
 * closes it and reads the file back. The log, its filter, style and pending heading and the error
 * flag are globals shared by the whole program, so the fixture sets them before a test and puts
 * them back after it.
 */
#include "base/log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "base/date_time.h"
#include "base/globals.h"
#include "platform/file_io.h"

namespace zelnor {
namespace {

namespace fs = std::filesystem;

class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process number and test name keep test programs that run side by side out of each other's
    // files.
    dir = fs::temp_directory_path() / ("zelnor_log_test_" + std::to_string(::getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    ClockReading now;
    now.year = 1997, now.month = 1, now.day = 7, now.weekday = 2;
    now.hour = 14, now.minute = 5, now.second = 9, now.hundredths = 37;
    // The lambda holds its own copy of the reading, since the local is gone once SetUp returns.
    Set_Clock_For_Test([now] { return now; });
    LogStyle = 1;
    PendingLogHeader.clear();
    ErrorFlag = false;
    // The first number fills the six columns of Pad6 exactly; 99 needs four blanks in front and so
    // shows the alignment.
    StartMaxAvail = 123456;
    StartMemAvail = 99;
    ConfigFileName = "/etc/zelnor/Zelnor.cfg";
    CompilingConfiguration = false;
  }
  void TearDown() override {
    // Closed first, so that no handle is left on a file about to be removed and the next test does
    // not start with an open log. Does nothing when the test has closed it already.
    Log_Close();
    Set_Clock_For_Test(nullptr);
    LogStyle = 1;
    LogMarkerFilter.clear();
    PendingLogHeader.clear();
    ErrorFlag = false;
    fs::remove_all(dir);
  }
  std::string Path(const char* name) const { return (dir / name).string(); }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static void Write(const std::string& path, const std::string& data) {
    std::ofstream out(path, std::ios::binary);
    out << data;
  }

  fs::path dir;
};

// The text ends after 9 bytes, and the begin line must start right there, over the first of the ^Z
// bytes. Its own leading line end makes the blank line. What is written is far shorter than the
// 5000 bytes, so part of the run remains.
TEST_F(LogTest, StyleOneOnDiskAfterTrailingCtrlZ) {
  std::string path = Path("zelnor.log");
  Write(path, "old line\n" + std::string(5000, 26));
  ASSERT_TRUE(Log_Open(path, "Zelnor 2.0-Linux", "", true));
  Log_Line("Hello", '@');
  Log_End_Line();  // style 1 has none
  Log_Close();
  std::string expected =
      "old line\n"
      "\n----------  Tue 07 Jan 97, Zelnor 2.0-Linux\n"
      "@ 14:05:09  Max : 123456  Mem :     99 Logfile opened \n"
      "@ 14:05:09  Configuration : /etc/zelnor/Zelnor.cfg\n"
      "@ 14:05:09  Hello\n";
  std::string got = Read(path);
  ASSERT_GE(got.size(), expected.size());
  EXPECT_EQ(got.substr(0, expected.size()), expected);
  // The file is not shortened: what is left of the ^Z run stays behind.
  EXPECT_EQ(got.find_first_not_of('\x1a', expected.size()), std::string::npos);
}

TEST_F(LogTest, StyleTwoWithEndLineAndFilter) {
  std::string path = Path("binkley.log");
  Write(path, std::string("\x1a\x1a"));  // only ^Z: written from the start
  LogStyle = 2;
  CompilingConfiguration = true;
  ASSERT_TRUE(Log_Open(path, "Zelnor 2.0-Linux", "&", true));
  PendingLogHeader = "#12 From A to B";
  // The filter drops this line, but Log_Line sends the heading out first, under the marker '"'
  // that the filter does not hold. The heading therefore stands before "written" although it was
  // set for "killed".
  Log_Line("killed", '&');
  Log_Line("written", 'W');
  Log_Line("moved", '&');
  // Written straight to the file, so the marker filter has no say over it.
  Log_End_Line();
  Log_Close();
  Log_Line("after close", '@');
  EXPECT_EQ(Read(path),
            "\n+ 07 Jan 14:05:09 ZLNR begin, Zelnor 2.0-Linux\n"
            "@ 07 Jan 14:05:09 ZLNR Max : 123456  Mem :     99 Logfile opened  - Compiling\n"
            "@ 07 Jan 14:05:09 ZLNR Configuration : /etc/zelnor/Zelnor.cfg\n"
            "\" 07 Jan 14:05:09 ZLNR #12 From A to B\n"
            "W 07 Jan 14:05:09 ZLNR written\n"
            "+ 07 Jan 14:05:09 ZLNR end, Zelnor 2.0-Linux\n");
}

TEST_F(LogTest, PendingHeading) {
  std::string path = Path("heading.log");
  // While the log is closed the heading waits.
  PendingLogHeader = "first";
  Log_Line("lost", '@');
  EXPECT_EQ(PendingLogHeader, "first");
  ASSERT_TRUE(Log_Open(path, "V", "/", false));
  Log_Line("one", '@');
  Log_Line("two", '@');  // one heading for both lines
  PendingLogHeader = "second";
  Log_Line("dropped", '/');  // the heading is still written and emptied
  EXPECT_TRUE(PendingLogHeader.empty());
  Log_Open(path, "V", "\"", false);  // same file: only the filter changes
  PendingLogHeader = "third";
  Log_Line("three", '@');  // heading filtered, and emptied
  EXPECT_TRUE(PendingLogHeader.empty());
  Log_Close();
  EXPECT_EQ(Read(path),
            "\" 14:05:09  first\n"
            "@ 14:05:09  one\n"
            "@ 14:05:09  two\n"
            "\" 14:05:09  second\n"
            "@ 14:05:09  three\n");
}

TEST_F(LogTest, ControlCharactersAndLongLines) {
  std::string path = Path("clean.log");
  ASSERT_TRUE(Log_Open(path, "Ver\x01sion", "", true));
  std::string first_lines = Read(path);
  EXPECT_NE(first_lines.find("Ver\x01sion\n"), std::string::npos);  // begin line as it stands
  // The log is still open here; its lines can be read already because each is written without
  // buffering. The size marks where the banner ends and the lines under test begin.
  std::size_t start = first_lines.size();
  // The literal is split after \x01 because the e that follows would be read as another hex digit.
  // Log_Write replaces only bytes below 32, so 0x7F stays here, whereas Screen_Safe_Text would
  // turn it into '#'.
  Log_Line(
      "a\tb\rc\nd\x01"
      "e\x1b[2Jf\x7f\xe4",
      '@');
  Log_Line(std::string(300, 'x'), '@');
  // The clock stands still, so Log_Write has to notice the change of style itself and rebuild the
  // time text it keeps between lines.
  LogStyle = 2;
  Log_Line(std::string(300, 'y'), '@');
  Log_Close();
  std::string got = Read(path).substr(start);
  std::string first = "@ 14:05:09  a#b#c#d#e#[2Jf\x7f\xe4\n";
  ASSERT_EQ(got.substr(0, first.size()), first);
  // Marker, blank, time and two blanks take 12 bytes, so 242 of the 300 x fit before the line end
  // at index 254. In style 2 the front part takes 23 bytes and leaves room for 231 y.
  std::string second = got.substr(first.size(), 255);
  EXPECT_EQ(second.substr(0, 12), "@ 14:05:09  ");
  EXPECT_EQ(second.substr(254), "\n");
  EXPECT_EQ(second.find_first_not_of('x', 12), 254u);
  std::string third = got.substr(first.size() + 255);
  EXPECT_EQ(third.size(), 255u);
  EXPECT_EQ(third.substr(0, 23), "@ 07 Jan 14:05:09 ZLNR ");
  EXPECT_EQ(third.substr(254), "\n");
}

TEST_F(LogTest, ReopenSameFileOrMoveToAnother) {
  std::string first = Path("first.log");
  std::string second = Path("second.log");
  ASSERT_TRUE(Log_Open(first, "V", "", true));
  std::size_t size = Read(first).size();
  // The same file by another spelling of its path: no new begin line.
  std::string again = (dir / "." / "sub" / ".." / "FIRST.LOG").string();
  // Both spellings must come down to one full path, compared without regard to case. The match
  // returns before the banner is considered, so asking for one writes nothing.
  ASSERT_TRUE(Log_Open(again, "V", "M", true));
  EXPECT_EQ(Read(first).size(), size);
  EXPECT_EQ(LogMarkerFilter, "M");
  // Another file: the first is closed, no begin line without the banner.
  ASSERT_TRUE(Log_Open(second, "V", "", false));
  Log_Line("here", '@');
  Log_Close();
  EXPECT_EQ(Read(first).size(), size);
  EXPECT_EQ(Read(second), "@ 14:05:09  here\n");
}

TEST_F(LogTest, OpenFailuresReportAndKeepTheLogClosed) {
  testing::internal::CaptureStdout();
  EXPECT_FALSE(Log_Open(Path("missing/dir/x.log"), "V", "!", true));
  EXPECT_FALSE(LogIsOpen);
  EXPECT_TRUE(ErrorFlag);
  std::string screen = testing::internal::GetCapturedStdout();
  // The report starts with a line end of its own, to get clear of whatever stands on the screen
  // line.
  EXPECT_EQ(screen, "\nPath not Found : " + Path("missing/dir/x.log") + "\n");
  EXPECT_EQ(LogMarkerFilter, "!");  // set whatever happens

  // The log code sets the flag but never clears it, so each case has to start from false to prove
  // its own failure.
  ErrorFlag = false;
  std::string read_only = Path("ro.log");
  Write(read_only, "keep\n");
  ::chmod(read_only.c_str(), 0444);
  testing::internal::CaptureStdout();
  EXPECT_FALSE(Log_Open(read_only, "V", "", true));
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(ErrorFlag);
  EXPECT_EQ(Read(read_only), "keep\n");

  ErrorFlag = false;
  testing::internal::CaptureStdout();
  EXPECT_FALSE(Log_Open(dir.string(), "V", "", true));  // a directory
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(ErrorFlag);

  // Another copy holds the log: the wait gives up, and the run must still
  // fail rather than go on without its log.
  ErrorFlag = false;
  std::string held = Path("held.log");
  Write(held, "theirs\n");
  int fd = -1;
  // The holder is in this same process, so the test relies on two separate opens getting in each
  // other's way just as two copies would.
  ASSERT_EQ(Platform_Open(held, 0x12, OpenAction::kOpenExisting, fd), 0);  // deny all
  uint16_t saved_limit = LockRetryLimit;
  // Keeps the wait short. The fixture does not look after this global, so it is put back by hand
  // below.
  LockRetryLimit = 1;
  testing::internal::CaptureStdout();
  EXPECT_FALSE(Log_Open(held, "V", "", true));
  testing::internal::GetCapturedStdout();
  LockRetryLimit = saved_limit;
  Platform_Close(fd);
  EXPECT_FALSE(LogIsOpen);
  EXPECT_TRUE(ErrorFlag);
  EXPECT_EQ(Read(held), "theirs\n");
}

TEST_F(LogTest, FoundInAnyCaseAndHeldDenyingWrites) {
  std::string path = Path("zelnor.log");
  Write(path, "old\n");
  ASSERT_TRUE(Log_Open(Path("ZELNOR.LOG"), "V", "", false));
  int fd = -1;
  EXPECT_EQ(Platform_Open(path, 0x42, OpenAction::kOpenExisting, fd), 32);  // writing refused
  ASSERT_EQ(Platform_Open(path, 0x40, OpenAction::kOpenExisting, fd), 0);   // reading allowed
  Platform_Close(fd);
  Log_Line("new", '@');
  Log_Close();
  EXPECT_EQ(Read(path), "old\n@ 14:05:09  new\n");
  // The upper-case name was led to the file on disk; no second log was created beside it.
  EXPECT_FALSE(fs::exists(Path("ZELNOR.LOG")));
}

TEST_F(LogTest, FailedBeginLineClosesTheLog) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  testing::internal::CaptureStdout();
  // The device can be opened, but every write to it fails for lack of space. The begin line is the
  // first write, and its error is reported while the log still counts as open; the "!" line tried
  // then fails silently, which keeps one error from causing another. Log_Open then closes the log
  // and still returns true, so only ErrorFlag and LogIsOpen tell the caller.
  EXPECT_TRUE(Log_Open("/dev/full", "V", "", true));
  std::string screen = testing::internal::GetCapturedStdout();
  EXPECT_FALSE(LogIsOpen);
  EXPECT_TRUE(ErrorFlag);
  EXPECT_EQ(screen, "\nDisk full : /dev/full\n");
}

TEST_F(LogTest, ErrorReports) {
  std::string path = Path("errors.log");
  ASSERT_TRUE(Log_Open(path, "V", "", false));
  testing::internal::CaptureStdout();
  // ESC and BEL must become '#' on the screen, through Screen_Safe_Text, and in the file, through
  // Log_Write; the byte 0x8E passes both.
  Show_Error(2, "\x1b]0;evil\x07name\x8e");
  EXPECT_FALSE(ErrorFlag);
  Report_Error(9999, "x");
  EXPECT_TRUE(ErrorFlag);
  std::string screen = testing::internal::GetCapturedStdout();
  // Each report begins and ends with a line end, hence the empty line between the two.
  EXPECT_EQ(screen, "\nFile not Found : #]0;evil#name\x8e\n\nUnknown Error : 9999 x\n");
  Log_Close();
  EXPECT_EQ(Read(path),
            "! 14:05:09  File not Found : #]0;evil#name\x8e\n"
            "! 14:05:09  Unknown Error : 9999 x\n");
}

}  // namespace
}  // namespace zelnor
