/*
 * Reads short configurations through test::Build_Tree and compares the global settings, the screen
 * text and the log with what each line should leave behind. Because a setting acts while it is
 * read, many tests check the globals straight after the build; others then change or keep those
 * globals and execute the root, to see the second application. The globals are shared by the whole
 * process, so the fixture puts them at known values before a test, and loops over several cases
 * reset what they compare. The last test stands apart from the fixture and checks the exit
 * procedure on hand-made lists.
 */
#include "engine/settings_statements.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "base/date_time.h"
#include "base/exit_chain.h"
#include "base/file_access.h"
#include "base/log.h"
#include "base/strings.h"
#include "config/factory_test_support.h"
#include "core/message.h"
#include "core/run_state.h"
#include "core/statement_module.h"
#include "tests/support/log_capture.h"

namespace zelnor {
namespace {

using test::BuiltTree;

ClockReading Day(uint16_t year, uint16_t month, uint16_t day) {
  ClockReading r;
  r.year = year;
  r.month = month;
  r.day = day;
  r.hour = 12;
  return r;
}

// The statements write to globals that outlive a test, so SetUp fixes the starting values and
// TearDown puts most of them back for tests of other fixtures.
class SettingsTest : public testing::Test {
 protected:
  void SetUp() override {
    Run_State_Reset();
    ErrorFlag = false;
    DebugRun = false;
    AutoCreatePaths = false;
    TimeZoneOffset = 0;
    TimeZoneName = "";
    MainAddress = NetAddress{};
    MainDomain = "";
    MainViaText = "\x01Via UNKNOWN ";
    // 65535 differs from the point nets used in the cases, so a test can tell a line that left
    // PointNet alone from one that wrote it.
    PointNet = 65535;
    // The flag and the open-mode table are set together: SharingStatement::Apply returns at once
    // when the setting equals the flag, and would then leave a table that disagrees with it.
    SharingEnabled = true;
    Sharing_On();
    LockRetryLimit = 20;
    LockWaitTicks = 36;
    BinkleyMode = false;
    // Date windows without a year take the current one, so their results depend on the clock; here
    // they fall in 2024, with 15 June as today.
    Set_Clock_For_Test([] { return Day(2024, 6, 15); });
  }
  void TearDown() override {
    Set_Clock_For_Test({});
    test::Reset_Configuration_State();
    ErrorFlag = false;
    SharingEnabled = true;
    Sharing_On();
    LockRetryLimit = 20;
    LockWaitTicks = 36;
    BinkleyMode = false;
    TimeZoneOffset = 0;
    PointNet = 65535;
    MainAddress = NetAddress{};
    LogStyle = 1;
  }
  // The settings have already taken effect when this returns; Run applies them a second time.
  void Build(const std::string& text) { test::Build_Tree(home, text, tree); }
  // An empty message is enough, since the settings statements ignore the one they are given.
  bool Run() {
    Message message;
    return tree.root->Execute(message);
  }

  test::ScratchHome home;
  BuiltTree tree;
};

// The offset is minutes times 60 and must lie strictly within a day: 1439 gives 86340 and passes,
// 1440 gives 86400 and is refused. The range is tested after the date window, so 5000 minutes pass
// outside their dates. 35791395 minutes make 2147483700 seconds, just over the 32-bit limit of
// 2147483647.
TEST_F(SettingsTest, TimeZoneOffsets) {
  struct Case {
    const char* line;
    bool ok;
    int32_t offset;  // TimeZoneOffset after reading
  } cases[] = {
      {"TIMEZONE 60", true, 3600},
      {"TIMEZONE -90", true, -5400},
      {"TIMEZONE 1439", true, 86340},
      {"TIMEZONE 1440", false, 0},
      {"TIMEZONE -1440", false, 0},
      {"TIMEZONE 60 1.4.* 31.10.*", true, 3600},     // 15 June is inside
      {"TIMEZONE 60 1.4 31.10", true, 3600},         // no year: this year
      {"TIMEZONE 60 1.11.* 31.12.*", true, 0},       // not in force: nothing
      {"TIMEZONE 5000 1.1.2020 2.1.2020", true, 0},  // out of its range: not tested
      {"TIMEZONE 60 15.6.2024 15.6.2024", true, 3600},
      {"TIMEZONE 60 1.4.*", false, 0},
      // A number of minutes whose seconds overflow 32 bits is no offset either.
      {"TIMEZONE 35791395", false, 0},
  };
  for (const Case& c : cases) {
    // Starting from 0 shows that a refused line, or one outside its dates, wrote nothing.
    TimeZoneOffset = 0;
    BuiltTree t;
    test::Build_Tree(home, std::string(c.line) + "\n", t);
    EXPECT_EQ(t.ok, c.ok) << c.line << "\n" << t.screen;
    EXPECT_EQ(TimeZoneOffset, c.offset) << c.line;
    ErrorFlag = false;
  }
  BuiltTree t;
  test::Build_Tree(home, "TIMEZONE 1440\n", t);
  EXPECT_TRUE(t.Shows("Error in data definition : Timezon invalid")) << t.screen;
  test::Build_Tree(home, "TIMEZONE 60 1.4.*\n", t);
  // Two blanks follow the colon because the reported text itself begins with one.
  EXPECT_TRUE(t.Shows("Error in data definition :  reading date")) << t.screen;
}

TEST_F(SettingsTest, TimeZoneRangeIncludesBothEnds) {
  // The days just outside the window, 31 March and 1 November, stand beside its first and last
  // day, so a comparison off by one at either end fails.
  for (auto [month, day, in_force] :
       {std::tuple{3, 31, false}, {4, 1, true}, {10, 31, true}, {11, 1, false}}) {
    // The values are copied into the lambda because the clock is read later, during the build;
    // named init captures are used since C++17 does not let a lambda capture structured bindings
    // directly.
    Set_Clock_For_Test([m = month, d = day] { return Day(2024, m, d); });
    TimeZoneOffset = 0;
    BuiltTree t;
    test::Build_Tree(home, "TIMEZONE 60 1.4.* 31.10.*\n", t);
    ASSERT_TRUE(t.ok) << t.screen;
    EXPECT_EQ(TimeZoneOffset, in_force ? 3600 : 0) << month << "/" << day;
  }
}

TEST_F(SettingsTest, SettingsActAgainWhenTheRunReachesThem) {
  // Path statements test their directory here, as neither DebugRun nor AutoCreatePaths is set, so
  // both must exist before the build.
  std::filesystem::create_directories(home.Path("stamps"));
  std::filesystem::create_directories(home.Path("tpl"));
  Build("TIMEZONE 60\nTIMESTAMPPATH " + home.Path("stamps") + "\nTEMPLATEPATH " + home.Path("tpl") +
        "\nMAINADDRESS 2:240/100\nBINKLEY YES\n");
  ASSERT_TRUE(tree.ok) << tree.screen;
  // Wiping what the reading set means that the values checked below can come only from Run. The
  // zone name is among them because Execute sets it to UTC, while reading sets the offset alone.
  TimeZoneOffset = 0;
  TimeZoneName = "CET";
  TimestampPath = "";
  TemplatePath = "";
  MainAddress = NetAddress{};
  BinkleyMode = false;
  EXPECT_TRUE(Run());
  EXPECT_EQ(TimeZoneOffset, 3600);
  EXPECT_EQ(TimeZoneName, "UTC");
  // The reader upper-cases words; the platform finds the names in any case.
  EXPECT_TRUE(Str_Equal_Nocase(TimestampPath.view(), home.Path("stamps") + "/")) << TimestampPath.str();
  EXPECT_TRUE(Str_Equal_Nocase(TemplatePath.view(), home.Path("tpl") + "/")) << TemplatePath.str();
  EXPECT_EQ(MainAddress, (NetAddress{2, 240, 100, 0}));
  EXPECT_TRUE(BinkleyMode);
}

// A point net of 0 counts as not given, so the third case keeps 65535. The domain appears in the
// Via text in the case it was written in.
TEST_F(SettingsTest, MainAddressViaTextAndPointNet) {
  struct Case {
    const char* line;
    const char* via;
    uint16_t point_net;
  } cases[] = {
      {"MAINADDRESS 2:240/100 FidoNet 7", "\x01Via 2:240/100@FidoNet", 7},
      {"MAINADDRESS 2:240/100.5", "\x01Via 2:240/100.5", 65535},
      {"MAINADDRESS 2:240/100 fidonet 0", "\x01Via 2:240/100@fidonet", 65535},
  };
  for (const Case& c : cases) {
    PointNet = 65535;
    BuiltTree t;
    test::Build_Tree(home, std::string(c.line) + "\n", t);
    ASSERT_TRUE(t.ok) << t.screen;
    EXPECT_EQ(MainViaText, c.via) << c.line;
    EXPECT_EQ(PointNet, c.point_net) << c.line;
    EXPECT_EQ(MainAddress.zone, 2);
  }
  // A long domain is cut with the rest at 80 characters.
  BuiltTree t;
  // The control character, "Via ", the address and the @ take 15 characters, so 65 of the 100
  // letters remain.
  test::Build_Tree(home, "MAINADDRESS 2:240/100 " + std::string(100, 'd') + "\n", t);
  EXPECT_EQ(MainViaText.size(), 80u);
  // A missing or short main address is an error of the data, with the word.
  const char* refused[][2] = {{"MAINADDRESS\n", "Error in data definition : MAINADDRESS"},
                              {"MAINADDRESS 5020/1\n", "Error in data definition : MAINADDRESS 5020/1"},
                              {"MAINADDRESS 2:5020.1\n", "Error in data definition : MAINADDRESS 2:5020.1"},
                              {"MAINADDRESS 2:5020/70000\n", "Error in data definition : 2:5020/70000"}};
  // The first three lines are reported by Mainaddress_Init, with the keyword. The last has the
  // full form but a node number that does not fit; its message lacks the keyword, because
  // Mainaddress_Init adds its own report only while ErrorFlag is clear.
  for (const auto& r : refused) {
    test::Build_Tree(home, r[0], t);
    EXPECT_FALSE(t.ok) << r[0];
    EXPECT_TRUE(t.Shows(r[1])) << t.screen;
    // This is the text shown when a constructor fails without a report of its own, so its absence
    // shows that the mistake was named properly.
    EXPECT_FALSE(t.Shows("Out of Memory")) << t.screen;
  }
}

TEST_F(SettingsTest, SharingAndBinkleyLogOnlyChanges) {
  LogCapture log;
  // Sharing starts enabled, so the first YES changes nothing, the first NO switches and logs, and
  // the second NO is silent. JA counts as yes, which makes the following YES a repeat.
  Build("SHARING YES\nSHARING NO\nSHARING NO\nBINKLEY JA\nBINKLEY YES\n");
  ASSERT_TRUE(tree.ok) << tree.screen;
  EXPECT_FALSE(SharingEnabled);
  EXPECT_EQ(OpenModeTable[0], 0);
  EXPECT_EQ(OpenModeTable[2], 1);
  EXPECT_TRUE(BinkleyMode);
  EXPECT_EQ(log.Count("Sharing Disabled "), 1);
  EXPECT_EQ(log.Count("Sharing Enabled "), 0);
  EXPECT_EQ(log.Count("Binkley mode enabled "), 1);
  // Running: the first SHARING YES switches back, the next NO switches off.
  log.Clear();
  EXPECT_TRUE(Run());
  // Two lines marked @ in total leave no room for a Binkley line: the mode was already on when the
  // run began.
  EXPECT_EQ(log.Count("@ "), 2) << log.Text();
  EXPECT_EQ(log.Count("Sharing Enabled "), 1);
  EXPECT_EQ(log.Count("Sharing Disabled "), 1);
  EXPECT_FALSE(SharingEnabled);
  EXPECT_EQ(OpenModeTable[0], 0);
}

TEST_F(SettingsTest, SharingNumbersAndExtraWords) {
  BuiltTree t;
  // The first number is read and dropped, so 30 becomes the retry limit and 18 the wait.
  test::Build_Tree(home, "SHARING YES 0 30 18\n", t);
  ASSERT_TRUE(t.ok) << t.screen;
  EXPECT_EQ(LockRetryLimit, 30);
  EXPECT_EQ(LockWaitTicks, 18);
  test::Build_Tree(home, "SHARING YES 0 30 18 X\n", t);
  EXPECT_FALSE(t.ok);
  // The text is compared letter by letter, so it must be spelled as the program prints it.
  EXPECT_TRUE(t.Shows("Unexptected Data : X")) << t.screen;
  ErrorFlag = false;
  for (const char* line : {"SHARING\n", "BINKLEY\n"}) {
    // The length less one drops the newline from the expected text. A missing yes or no fails
    // silently in Read_Yes_No, which leaves the report to the factory.
    test::Build_Tree(home, line, t);
    EXPECT_TRUE(t.Shows(std::string("Out of Memory ") + std::string(line, std::strlen(line) - 1)))
        << t.screen;
    ErrorFlag = false;
  }
}

// Yes is a word beginning with Y or J, no one beginning with N; any other
// word is a mistake, never a quiet no.
TEST_F(SettingsTest, YesOrNoWords) {
  // The answer is judged by its first letter after expansion; unexpanded, the word would begin
  // with % and be refused.
  setenv("ZELNOR_TEST_ANSWER", "yes", 1);
  const struct {
    const char* line;
    const char* shown;  // nullptr: built
    bool binkley;
  } cases[] = {
      {"BINKLEY Y", nullptr, true},
      {"BINKLEY ja", nullptr, true},
      {"BINKLEY %ZELNOR_TEST_ANSWER%", nullptr, true},
      {"BINKLEY nein", nullptr, false},
      {"BINKLEY No", nullptr, false},
      {"BINKLEY ON", "Error in data definition : BINKLEY ON", false},
      {"BINKLEY true", "Error in data definition : BINKLEY true", false},
      {"SHARING 1 0 30", "Error in data definition : SHARING 1", false},
      {"SHARING OFF", "Error in data definition : SHARING OFF", false},
  };
  for (const auto& c : cases) {
    BinkleyMode = false;
    BuiltTree t;
    test::Build_Tree(home, std::string(c.line) + "\n", t);
    EXPECT_EQ(t.ok, c.shown == nullptr) << c.line << "\n" << t.screen;
    if (c.shown != nullptr) {
      EXPECT_TRUE(t.Shows(c.shown)) << c.line << "\n" << t.screen;
    }
    // A refused word returns before Apply, so the mode keeps the false set above.
    EXPECT_EQ(BinkleyMode, c.binkley) << c.line;
    ErrorFlag = false;
  }
  unsetenv("ZELNOR_TEST_ANSWER");
  BinkleyMode = false;
}

TEST_F(SettingsTest, PathStatementsTestTheirDirectory) {
  std::string missing = home.Path("stamps");
  Build("TIMESTAMPPATH " + missing + "\n");
  EXPECT_FALSE(tree.ok);
  EXPECT_TRUE(tree.Shows("Path not Found : ")) << tree.screen;
  ErrorFlag = false;

  BuiltTree made;
  // The directory that was just refused is now created during the reading, and the same line
  // succeeds.
  AutoCreatePaths = true;
  test::Build_Tree(home, "INCLUDEPATH " + home.Path("inc") + "\nTIMESTAMPPATH " + missing + "\n", made);
  EXPECT_TRUE(made.ok) << made.screen;
  EXPECT_TRUE(std::filesystem::is_directory(home.Path("stamps")));  // made in lower case
  EXPECT_TRUE(Str_Equal_Nocase(IncludePath.view(), home.Path("inc") + "/")) << IncludePath.str();
  AutoCreatePaths = false;

  // With /D nothing is tested; a path statement without a path changes nothing.
  BuiltTree debug;
  DebugRun = true;
  TemplatePath = "/kept/";
  test::Build_Tree(home, "TEMPLATEPATH /no/such/dir\nTEMPLATEPATH\n", debug);
  EXPECT_TRUE(debug.ok) << debug.screen;
  // The second TEMPLATEPATH has no path and leaves the value of the first in place.
  EXPECT_EQ(TemplatePath, "/no/such/dir/");  // as the configuration wrote it
}

TEST_F(SettingsTest, LogFileStylesAndClosing) {
  std::string path = home.Path("z.log");
  // A style word without a path still sets the style, then closes the log; the second line
  // therefore ends with style 1 and no open log.
  Build("LOGFILE BINKLEY " + path + "\nLOGFILE FRONTDOOR\n");
  ASSERT_TRUE(tree.ok) << tree.screen;
  EXPECT_FALSE(LogIsOpen);
  EXPECT_EQ(LogStyle, 1);
  // Running opens it again (style 2, no begin line) and then closes it.
  EXPECT_TRUE(Run());
  EXPECT_FALSE(LogIsOpen);
  std::string text;
  // The directory is searched without regard to case, since the file may not be named exactly as
  // in path.
  for (auto& entry : std::filesystem::directory_iterator(home.dir()))
    if (Str_Equal_Nocase(entry.path().filename().string(), "z.log"))
      text = home.Read(entry.path().filename());
  // Equal first and last positions mean at most one begin line, but also hold when there is none;
  // the next check rules that out. Reading writes the line and running does not.
  EXPECT_EQ(text.find("ZLNR begin, Zelnor 2.0-Linux"), text.rfind("ZLNR begin, Zelnor 2.0-Linux")) << text;
  EXPECT_NE(text.find("ZLNR begin"), std::string::npos) << text;
}

// Counted reports its Done calls through a reference to a counter outside the object, which stays
// readable after the statement is gone.
TEST(StatementModuleTest, ExitProcedureFreesTheRunTimeLists) {
  struct Counted : Statement {
    explicit Counted(int& n) : done(n) {}
    void Done() override {
      ++done;
      Statement::Done();
    }
    int& done;
  };
  Exit_Chain_Reset_For_Test();
  int done = 0;
  Statements_Unit_Init();
  auto* first = new Counted(done);
  // A second sibling shows that the procedure walks the list instead of stopping at its head.
  first->next_sibling = new Counted(done);
  DataList = first;
  NodelistListHead = new NodelistNode;
  NodelistListHead->next = NodelistListTail = new NodelistNode;
  Statements_Exit_Procedure();
  EXPECT_EQ(done, 2);
  EXPECT_EQ(DataList, nullptr);
  EXPECT_EQ(NodelistListHead, nullptr);
  EXPECT_EQ(NodelistListTail, nullptr);
  Exit_Chain_Reset_For_Test();
}

}  // namespace
}  // namespace zelnor
