// Loading the configuration: compiling and reusing the compiled form, the
// index checks, and every way the loading and the exit procedure end the
// program. Runs that end the program run in a child process.
#include "config/config_loader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "config/config_test_driver.h"
#include "config/token_file.h"

namespace zelnor {
namespace {

using test::Load_And_Play;
using test::ScratchHome;

// One whole program run in the home directory as the main program makes it:
// the module starts, the configuration is loaded and played, the program
// ends with exit code 0 and the exit procedures decide. The screen goes to
// the file "screen.txt" of the home directory.
void Program_Run(const ScratchHome& home, bool force = false, bool no_check = false) {
  std::freopen(home.Path("screen.txt").c_str(), "w", stdout);
  test::Reset_Configuration_State();
  ForceCompile = force;
  NoTimestampCheck = no_check;
  Config_Init();
  Load_Configuration();
  test::Driver driver;
  driver.Play();
  Halt(0);
}

// File modes do not bind root: where the tests run as root, the home and
// its files are given to another user, and the run becomes that user.
constexpr uid_t kOtherUser = 65534;

void Give_Home_Away(const ScratchHome& home) {
  if (geteuid() != 0) return;
  chown(home.dir().c_str(), kOtherUser, kOtherUser);
  for (const auto& entry : std::filesystem::directory_iterator(home.dir()))
    chown(entry.path().c_str(), kOtherUser, kOtherUser);
}

void Program_Run_As_User(const ScratchHome& home) {
  if (geteuid() == 0 && (setgid(kOtherUser) != 0 || setuid(kOtherUser) != 0)) _exit(99);
  Program_Run(home);
}

#define EXPECT_USER_RUN_EXITS(home, code) \
  EXPECT_EXIT(Program_Run_As_User(home), testing::ExitedWithCode(code), "")

#define EXPECT_RUN_EXITS(home, code, ...) \
  EXPECT_EXIT(Program_Run(home, ##__VA_ARGS__), testing::ExitedWithCode(code), "")

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class ConfigLoaderTest : public testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "fast"); }
  void TearDown() override { test::Reset_Configuration_State(); }
  ScratchHome home;
};

TEST_F(ConfigLoaderTest, CompilesOnceAndReusesUntilASourceChanges) {
  home.Write("Zelnor.cfg", "LOGFILE x.log\n$INCLUDE areas.inc\n$CHECKTIME NODES.TXT LOGSTRING after\n");
  home.Write("areas.inc", "FIDOAREA netmail /fido/netmail\n");
  home.Write("NODES.TXT", "x");

  std::string screen;
  std::string first = Load_And_Play(&screen);
  EXPECT_TRUE(Has(screen, "Compiling Configuration")) << screen;
  // The rest of a $CHECKTIME line after the file name is read as a statement.
  EXPECT_TRUE(Has(first, "keyword 81\nR ok after\n")) << first;

  // The index: version, program stamp, then main file, include, checked file.
  std::string index = home.Read("Zelnor.CTI");
  ASSERT_EQ(index.size(), kIndexHeadSize + 3 * kSourceRecordSize);
  EXPECT_EQ(index.substr(0, 4), std::string("\x03"
                                            "2.0"));
  auto path_of = [&](int n) {
    const char* rec = index.data() + kIndexHeadSize + n * kSourceRecordSize;
    return std::string(rec + 1, static_cast<uint8_t>(rec[0]));
  };
  EXPECT_EQ(path_of(0), home.Path("Zelnor.cfg"));
  EXPECT_EQ(path_of(1), home.Path("AREAS.INC"));
  EXPECT_EQ(path_of(2), home.Path("NODES.TXT"));

  home.Settle();
  EXPECT_EQ(Load_And_Play(&screen), first);
  EXPECT_TRUE(Has(screen, "Reading Compiled Configuration")) << screen;

  home.Touch("areas.inc", 2);
  Load_And_Play(&screen);
  EXPECT_TRUE(Has(screen, "Compiling Configuration")) << "include touched: " << screen;
  home.Settle();
  Load_And_Play(&screen);
  EXPECT_TRUE(Has(screen, "Reading Compiled Configuration")) << screen;

  home.Touch("NODES.TXT", 4);
  Load_And_Play(&screen);
  EXPECT_TRUE(Has(screen, "Compiling Configuration")) << "checked file touched: " << screen;

  // /X reads the compiled form whatever changed; /F compiles whatever /X says.
  home.Touch("areas.inc", 6);
  NoTimestampCheck = true;
  Load_And_Play(&screen);
  EXPECT_TRUE(Has(screen, "Reading Compiled Configuration")) << "/X: " << screen;
  ForceCompile = true;
  NoTimestampCheck = true;
  Load_And_Play(&screen);
  EXPECT_TRUE(Has(screen, "Compiling Configuration")) << "/F /X: " << screen;
}

// The file system stamps changes with a clock that moves in steps, so a
// source changed after the compile read it may carry the very time the
// compile began: a source stamped at that time or later counts as changed.
// The compile time is set here around the source's own stamp, whatever the
// step of the file system's clock.
TEST_F(ConfigLoaderTest, ASourceStampedFromTheCompilesBeginningOnCountsAsChanged) {
  home.Write("Zelnor.cfg", "LOGFILE x.log\n$INCLUDE areas.inc\n");
  home.Write("areas.inc", "FIDOAREA netmail /fido/netmail\n");
  struct Case {
    int64_t compile_after_source_ns;
    const char* expected;
  } cases[] = {
      {1, "Reading Compiled Configuration"},
      {0, "Compiling Configuration"},
      {-1, "Compiling Configuration"},
      {-2000000000, "Compiling Configuration"},
  };
  for (const Case& c : cases) {
    std::string screen;
    ForceCompile = true;
    Load_And_Play(&screen);
    ForceCompile = false;
    home.Set_Compiled_Time(home.Latest_Source_Change_Ns() + c.compile_after_source_ns);
    Load_And_Play(&screen);
    EXPECT_TRUE(Has(screen, c.expected)) << c.compile_after_source_ns << ": " << screen;
  }
}

// A source changed while the compile reads the configuration, its write
// time put back: only the time the compile began tells that the compiled
// files may lack the change.
TEST_F(ConfigLoaderTest, ASourceChangedDuringTheCompileIsCompiledAgain) {
  home.Write("Zelnor.cfg", "LOGFILE x.log\n");
  auto written = std::filesystem::last_write_time(home.Path("Zelnor.cfg"));
  test::Reset_Configuration_State();
  testing::internal::CaptureStdout();
  Load_Configuration();
  ASSERT_TRUE(CompilingConfiguration);
  home.Write("Zelnor.cfg", "LOGFILE y.log\n");
  std::filesystem::last_write_time(home.Path("Zelnor.cfg"), written);
  test::Driver().Play();
  testing::internal::GetCapturedStdout();
  ASSERT_TRUE(ConfigReadToEnd);

  std::string screen;
  Load_And_Play(&screen);
  EXPECT_TRUE(Has(screen, "Compiling Configuration")) << screen;
}

// Compiled files copied with their home directory name the original's
// sources; the copy compiles its own.
TEST_F(ConfigLoaderTest, ACopiedHomeDirectoryCompilesItsOwn) {
  home.Write("Zelnor.cfg", "LOGFILE x.log\n$INCLUDE areas.inc\n");
  home.Write("areas.inc", "FIDOAREA netmail /fido/netmail\n");
  Load_And_Play();

  ScratchHome copy;  // the home directory from now on
  for (const auto& entry : std::filesystem::directory_iterator(home.dir())) {
    std::filesystem::path to = std::filesystem::path(copy.dir()) / entry.path().filename();
    std::filesystem::copy_file(entry.path(), to);
    std::filesystem::last_write_time(to, std::filesystem::last_write_time(entry.path()));
  }
  copy.Write("areas.inc", "FIDOAREA netmail /fido/copied\n");
  std::filesystem::last_write_time(copy.Path("areas.inc"),
                                   std::filesystem::last_write_time(home.Path("areas.inc")));
  copy.Settle();

  std::string screen;
  std::string played = Load_And_Play(&screen);
  EXPECT_TRUE(Has(screen, "Compiling Configuration")) << screen;
  EXPECT_TRUE(Has(played, "/fido/copied")) << played;
  std::string index = copy.Read("Zelnor.CTI");
  EXPECT_EQ(index.substr(kIndexHeadSize + 1, copy.Path("Zelnor.cfg").size()), copy.Path("Zelnor.cfg"));
  copy.Settle();
  Load_And_Play(&screen);
  EXPECT_TRUE(Has(screen, "Reading Compiled Configuration")) << screen;
}

TEST_F(ConfigLoaderTest, ChangedProgramStampOrVersionCompilesAgain) {
  home.Write("Zelnor.cfg", "LOGFILE x.log\n");
  std::string screen;
  Load_And_Play(&screen);
  std::string index = home.Read("Zelnor.CTI");
  for (std::size_t offset : {std::size_t{1}, std::size_t{5}}) {
    std::string changed = index;
    changed[offset] ^= 0x01;
    home.Write("Zelnor.CTI", changed);
    Load_And_Play(&screen);
    EXPECT_TRUE(Has(screen, "Compiling Configuration")) << offset << ": " << screen;
  }
}

TEST_F(ConfigLoaderTest, CommentsOnlyGiveTheEndTokenAndOneRecord) {
  home.Write("Zelnor.cfg", "; nothing\n   \n");
  Load_And_Play();
  EXPECT_EQ(home.Read("Zelnor.CTX"), std::string("\x2E\x4E", 2));  // 20014
  EXPECT_EQ(home.Read("Zelnor.CTI").size(), kIndexHeadSize + kSourceRecordSize);
}

TEST_F(ConfigLoaderTest, LineNumbersSurviveTheCompiledForm) {
  // CR ends every line, so each empty line counts; line 20014 must not be
  // taken for the end of the configuration.
  std::string text;
  for (int i = 1; i < 20014; ++i) text += "\r\n";
  text += "LOGFILE x.log\r\nLOGFILE y.log\r\n";
  home.Write("Zelnor.cfg", text);
  for (const char* expected : {"Compiling Configuration", "Reading Compiled Configuration"}) {
    if (home.Exists("Zelnor.CTX")) home.Settle();
    test::Reset_Configuration_State();
    testing::internal::CaptureStdout();
    Load_Configuration();
    CurrentReader->NextStatement();
    std::string screen = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(Has(screen, expected)) << screen;
    EXPECT_EQ(CurrentReader->line_number, 20014);
    EXPECT_FALSE(ConfigReadToEnd);
    test::Driver().Play(false);
    EXPECT_TRUE(ConfigReadToEnd);
  }
}

TEST_F(ConfigLoaderTest, CompleteRunEndsWithZero) {
  home.Write("Zelnor.cfg", "LOGFILE x.log\n");
  EXPECT_RUN_EXITS(home, 0);
  EXPECT_TRUE(home.Exists("Zelnor.CTX"));
  home.Settle();
  EXPECT_RUN_EXITS(home, 0);
  EXPECT_TRUE(Has(home.Read("screen.txt"), "Reading Compiled Configuration"));
}

TEST_F(ConfigLoaderTest, MissingConfigurationEndsWithTen) {
  EXPECT_RUN_EXITS(home, 10);
  std::string screen = home.Read("screen.txt");
  EXPECT_TRUE(Has(screen, "No Configuration Found : ")) << screen;
  EXPECT_TRUE(Has(screen, "Zelnor.cfg")) << screen;
}

TEST_F(ConfigLoaderTest, ErrorInTheTextReportsThePlaceAndDeletesTheCompiledFiles) {
  home.Write("Zelnor.cfg", "LOGFILE x.log\n\n  KILL now\n");
  EXPECT_RUN_EXITS(home, 2);
  std::string screen = home.Read("screen.txt");
  EXPECT_TRUE(Has(screen, "Config Error in " + home.Path("Zelnor.cfg") + "(3) : ")) << screen;
  EXPECT_TRUE(Has(screen, "Config Error in  ->   KILL now")) << screen;
  EXPECT_TRUE(Has(screen, "Error in Config - Compiled Config Deleted")) << screen;
  EXPECT_FALSE(home.Exists("Zelnor.CTX"));
  EXPECT_FALSE(home.Exists("Zelnor.CTI"));
}

TEST_F(ConfigLoaderTest, LeftoverTextIsReportedAndStopsTheReading) {
  home.Write("Zelnor.cfg", "LOGFILE x.log extra words\nLOGFILE y.log\n");
  EXPECT_RUN_EXITS(home, 2);
  std::string screen = home.Read("screen.txt");
  EXPECT_TRUE(Has(screen, "Unexptected Data : \"extra words\" at end of line")) << screen;
  EXPECT_TRUE(Has(screen, "Zelnor.cfg(1) : ")) << screen;
}

TEST_F(ConfigLoaderTest, DamagedTokenFileIsDeletedAndTheNextRunCompiles) {
  home.Write("Zelnor.cfg", "LOGFILE x.log\nMAINADDRESS 2:240/5\n");
  EXPECT_RUN_EXITS(home, 0);
  std::string ctx = home.Read("Zelnor.CTX");
  home.Write("Zelnor.CTX", ctx.substr(0, ctx.size() - 3));
  EXPECT_RUN_EXITS(home, 3);
  std::string screen = home.Read("screen.txt");
  EXPECT_TRUE(Has(screen, "Error in CTX deleted " + home.Path("Zelnor.CTX"))) << screen;
  EXPECT_TRUE(Has(screen, "Config Error in " + home.Path("Zelnor.CTX") + "(2)")) << screen;
  EXPECT_TRUE(Has(screen, "File not Found : ")) << screen;
  EXPECT_TRUE(Has(screen, "Error in Compiled Config - Deleted")) << screen;
  EXPECT_FALSE(home.Exists("Zelnor.CTX"));
  EXPECT_FALSE(home.Exists("Zelnor.CTI"));
  EXPECT_RUN_EXITS(home, 0);
  EXPECT_TRUE(Has(home.Read("screen.txt"), "Compiling Configuration"));
}

// What a compile that was killed halfway leaves: the index as far as it
// was written, the token file cut short. The next run compiles again
// instead of taking the token file for whole.
TEST_F(ConfigLoaderTest, ACompileKilledHalfwayIsDoneAgainByTheNextRun) {
  home.Write("Zelnor.cfg", "LOGFILE x.log\nMAINADDRESS 2:240/5\n");
  EXPECT_RUN_EXITS(home, 0);
  const std::string whole_ctx = home.Read("Zelnor.CTX");
  home.Write("Zelnor.cfg", "LOGFILE x.log\nMAINADDRESS 2:240/5\n");

  test::Reset_Configuration_State();
  testing::internal::CaptureStdout();
  Load_Configuration();
  testing::internal::GetCapturedStdout();
  ASSERT_TRUE(CompilingConfiguration);
  const std::string cti_halfway = home.Read("Zelnor.CTI");
  test::Driver().Play();
  ASSERT_TRUE(ConfigReadToEnd);

  home.Write("Zelnor.CTI", cti_halfway);
  home.Write("Zelnor.CTX", whole_ctx.substr(0, whole_ctx.size() / 2));
  EXPECT_RUN_EXITS(home, 0);
  EXPECT_TRUE(Has(home.Read("screen.txt"), "Compiling Configuration")) << home.Read("screen.txt");
  home.Settle();
  EXPECT_RUN_EXITS(home, 0);
  EXPECT_TRUE(Has(home.Read("screen.txt"), "Reading Compiled Configuration")) << home.Read("screen.txt");
}

// A configuration its owner may not read: the run ends at once, and
// nothing of its compile stays for the next run to wait on or take for
// another copy's.
TEST_F(ConfigLoaderTest, AnUnreadableConfigurationMadeReadableAgainCompiles) {
  home.Write("Zelnor.cfg", "LOGFILE x.log\n");
  home.Write("screen.txt", "");
  Give_Home_Away(home);
  chmod(home.Path("Zelnor.cfg").c_str(), 0200);
  EXPECT_USER_RUN_EXITS(home, 4);
  std::string screen = home.Read("screen.txt");
  EXPECT_TRUE(Has(screen, "File Access Denied : " + home.Path("Zelnor.cfg"))) << screen;
  EXPECT_FALSE(Has(screen, "Waiting for locked file")) << screen;
  EXPECT_FALSE(home.Exists("Zelnor.CTX"));
  EXPECT_FALSE(home.Exists("Zelnor.CTI"));

  chmod(home.Path("Zelnor.cfg").c_str(), 0600);
  EXPECT_USER_RUN_EXITS(home, 0);
  screen = home.Read("screen.txt");
  EXPECT_TRUE(Has(screen, "Compiling Configuration")) << screen;
  for (const char* name : {"Zelnor.CTX", "Zelnor.CTI"}) {
    struct stat st {};
    ASSERT_EQ(stat(home.Path(name).c_str(), &st), 0) << name;
    EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
  }
}

// Compiled files the run may not read are no other copy's lock: no process
// holds them. They are compiled again.
TEST_F(ConfigLoaderTest, CompiledFilesTheRunMayNotReadAreCompiledAgain) {
  home.Write("Zelnor.cfg", "LOGFILE x.log\n");
  home.Write("screen.txt", "");
  Give_Home_Away(home);
  EXPECT_USER_RUN_EXITS(home, 0);
  for (const char* names : {"Zelnor.CTI", "Zelnor.CTX"}) {
    chmod(home.Path(names).c_str(), 0200);
    home.Settle();
    EXPECT_USER_RUN_EXITS(home, 0);
    std::string screen = home.Read("screen.txt");
    EXPECT_TRUE(Has(screen, "Compiling Configuration")) << names << screen;
    EXPECT_FALSE(Has(screen, "Locked")) << names << screen;
  }
}

TEST_F(ConfigLoaderTest, MissingIncludeEndsWithFourEveryTime) {
  home.Write("Zelnor.cfg", "LOGFILE x.log\n$INCLUDE gone.inc\n");
  for (int run = 0; run < 2; ++run) {
    EXPECT_RUN_EXITS(home, 4);
    std::string screen = home.Read("screen.txt");
    EXPECT_TRUE(Has(screen, "Compiling Configuration")) << run << screen;
    EXPECT_TRUE(Has(screen, "File not Found : " + home.Path("GONE.INC"))) << screen;
    EXPECT_FALSE(Has(screen, "Error During Initialization")) << screen;
    EXPECT_FALSE(home.Exists("Zelnor.CTX"));
    EXPECT_FALSE(home.Exists("Zelnor.CTI"));
  }
}

// An included name that the include path cannot hold is never cut into
// another file's name: error 206, and the run ends as for a missing file.
TEST_F(ConfigLoaderTest, IncludeThatDoesNotFitEndsWithFour) {
  const std::string name(250, 'G');
  home.Write("Zelnor.cfg", "LOGFILE x.log\n$INCLUDE " + name + "\n");
  EXPECT_RUN_EXITS(home, 4);
  std::string screen = home.Read("screen.txt");
  EXPECT_TRUE(Has(screen, "Name too long : " + home.Path(name).substr(0, 200))) << screen;
  EXPECT_FALSE(home.Exists("Zelnor.CTX"));
  EXPECT_FALSE(home.Exists("Zelnor.CTI"));
}

TEST_F(ConfigLoaderTest, FileThatIncludesItselfIsAConfigurationError) {
  home.Write("Zelnor.cfg", "LOGFILE x.log\n$INCLUDE LOOP.CFG\n");
  home.Write("LOOP.CFG", "$INCLUDE LOOP.CFG\n");
  EXPECT_RUN_EXITS(home, 2);
  std::string screen = home.Read("screen.txt");
  EXPECT_TRUE(Has(screen, "$INCLUDE nested more than 16 deep : " + home.Path("LOOP.CFG"))) << screen;
  EXPECT_TRUE(Has(screen, "Config Error in " + home.Path("LOOP.CFG") + "(1) : ")) << screen;
  EXPECT_FALSE(home.Exists("Zelnor.CTX"));
}

TEST_F(ConfigLoaderTest, ErrorAfterACompleteReadingEndsWithSix) {
  home.Write("Zelnor.cfg", "LOGFILE x.log\n");
  EXPECT_EXIT(
      {
        std::freopen(home.Path("screen.txt").c_str(), "w", stdout);
        test::Reset_Configuration_State();
        Config_Init();
        Load_Configuration();
        test::Driver().Play();
        ErrorFlag = true;
        Halt(0);
      },
      testing::ExitedWithCode(6), "");
  EXPECT_TRUE(Has(home.Read("screen.txt"), "Error During Run ")) << home.Read("screen.txt");
  EXPECT_TRUE(home.Exists("Zelnor.CTX"));
}

TEST_F(ConfigLoaderTest, LockedConfigurationText) {
  EXPECT_EXIT(
      {
        std::freopen(home.Path("screen.txt").c_str(), "w", stdout);
        test::Reset_Configuration_State();
        Config_Init();
        Halt(11);
      },
      testing::ExitedWithCode(11), "");
  EXPECT_TRUE(Has(home.Read("screen.txt"), "Configuration Locked by another task, Zelnor aborted\n"));
}

TEST_F(ConfigLoaderTest, ConfigurationNamedWithADirectoryMakesItTheHome) {
  std::filesystem::create_directories(home.Path("other/dir"));
  home.Write("other/dir/my.cfg", "LOGFILE x.log\n");
  std::string screen;
  test::Reset_Configuration_State();
  ConfigFileName = home.Path("other/dir/my.cfg");
  testing::internal::CaptureStdout();
  Load_Configuration();
  test::Driver().Play();
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(HomeDirectory, home.Path("other/dir/"));
  EXPECT_EQ(IncludePath, HomeDirectory);
  EXPECT_EQ(TemplatePath, HomeDirectory);
  EXPECT_EQ(TimestampPath, HomeDirectory);
  EXPECT_TRUE(home.Exists("other/dir/my.CTX"));
  EXPECT_TRUE(home.Exists("other/dir/my.CTI"));
}

// A configuration without an extension whose name fills the text limit: the
// compiled files' names would not fit, and are never cut into other names.
TEST_F(ConfigLoaderTest, CompiledNamesThatDoNotFitStopTheRun) {
  const std::string base = home.dir() + "/";
  const std::string name(255 - base.size(), 'c');
  home.Write(name, "LOGFILE x.log\n");
  EXPECT_EXIT(
      {
        std::freopen(home.Path("screen.txt").c_str(), "w", stdout);
        test::Reset_Configuration_State();
        ConfigFileName = home.Path(name);
        Load_Configuration();
        Halt(0);
      },
      testing::ExitedWithCode(3), "");
  EXPECT_TRUE(Has(home.Read("screen.txt"), "Name too long : " + base + name + ".CTX"))
      << home.Read("screen.txt");
  for (auto& e : std::filesystem::directory_iterator(home.dir()))
    EXPECT_EQ(e.path().filename().string().find(".CT"), std::string::npos) << e.path();
}

}  // namespace
}  // namespace zelnor

namespace zelnor {
namespace {

TEST_F(ConfigLoaderTest, SecondCopyFindsTheConfigurationLockedWhileTheFirstCompiles) {
  home.Write("Zelnor.cfg", "LOGFILE x.log\n");
  setenv("ZELNOR_TEST_LOCK_TICK_MS", "1", 1);

  // This process is the first copy: it has created both compiled files and
  // holds them write-only, deny-all, until the end of the text.
  test::Reset_Configuration_State();
  testing::internal::CaptureStdout();
  Load_Configuration();
  testing::internal::GetCapturedStdout();
  ASSERT_TRUE(CompilingConfiguration);

  // The second copy starts now, in a process of its own.
  EXPECT_RUN_EXITS(home, 11);
  std::string screen = home.Read("screen.txt");
  EXPECT_TRUE(Has(screen, " Waiting for locked file ")) << screen;
  EXPECT_TRUE(Has(screen, "Error During Initialization : Reading Configuration")) << screen;
  EXPECT_TRUE(Has(screen, "Configuration Locked by another task, Zelnor aborted")) << screen;

  // The first copy's files are untouched and it finishes its compile.
  test::Driver().Play();
  EXPECT_TRUE(ConfigReadToEnd);
  home.Settle();
  std::string shown;
  Load_And_Play(&shown);
  EXPECT_TRUE(Has(shown, "Reading Compiled Configuration")) << shown;
  unsetenv("ZELNOR_TEST_LOCK_TICK_MS");
}

}  // namespace
}  // namespace zelnor

namespace zelnor {
namespace {

TEST_F(ConfigLoaderTest, CompiledFilesAreReadableByTheOwnerOnly) {
  namespace fs = std::filesystem;
  home.Write("Zelnor.cfg", "LOGFILE x.log\n");
  home.Write("Zelnor.CTX", "old");
  fs::permissions(home.Path("Zelnor.CTX"), fs::perms(0644));
  for (int config_mode : {0644, 0400}) {
    fs::permissions(home.Path("Zelnor.cfg"), fs::perms(config_mode));
    ForceCompile = true;
    Load_And_Play();
    test::Reset_Configuration_State();
    for (const char* name : {"Zelnor.CTX", "Zelnor.CTI"})
      EXPECT_EQ(fs::status(home.Path(name)).permissions() & fs::perms::all, fs::perms(0600))
          << name << " with the configuration at " << std::oct << config_mode;
  }
}

}  // namespace
}  // namespace zelnor

#include "platform/file_io.h"

namespace zelnor {
namespace {

TEST_F(ConfigLoaderTest, FullDiskWhileCompilingDeletesBothFilesAndEndsWithSix) {
  home.Write("Zelnor.cfg", "LOGFILE x.log\n");
  EXPECT_EXIT(
      {
        std::freopen(home.Path("screen.txt").c_str(), "w", stdout);
        test::Reset_Configuration_State();
        Config_Init();
        Load_Configuration();
        Fault_Arm(FaultPoint::kWrite, 1, ENOSPC);  // the first token
        test::Driver().Play();
        Halt(0);
      },
      testing::ExitedWithCode(6), "");
  std::string screen = home.Read("screen.txt");
  EXPECT_TRUE(Has(screen, "Disk full : " + home.Path("Zelnor.CTX"))) << screen;
  EXPECT_FALSE(home.Exists("Zelnor.CTX"));
  EXPECT_FALSE(home.Exists("Zelnor.CTI"));
}

// Compiled files that were not written and closed completely cannot be
// trusted: the next run would find every recorded stamp unchanged.
TEST_F(ConfigLoaderTest, ReadOrCloseFailureWhileCompilingLeavesNoCompiledFiles) {
  home.Write("Zelnor.cfg", "LOGFILE x.log\nLOGSTRING a\n");
  // A configuration that cannot be read ends with 4; compiled files that
  // cannot be written whole are an I/O error of the run, 6.
  struct Case {
    FaultPoint point;
    uint32_t nth;  // counted from the first reading of the text
    std::string shown;
    int exit_code;
  } cases[] = {
      {FaultPoint::kRead, 1, " In Buffered Read ", 4},
      {FaultPoint::kClose, 2, home.Path("Zelnor.CTX"), 6},
      {FaultPoint::kClose, 3, home.Path("Zelnor.CTI"), 6},
  };
  for (const Case& c : cases) {
    const std::string& shown = c.shown;
    std::filesystem::remove(home.Path("Zelnor.CTX"));
    std::filesystem::remove(home.Path("Zelnor.CTI"));
    EXPECT_EXIT(
        {
          std::freopen(home.Path("screen.txt").c_str(), "w", stdout);
          test::Reset_Configuration_State();
          Config_Init();
          Load_Configuration();
          Fault_Arm(c.point, c.nth, EIO);
          test::Driver().Play();
          Halt(0);
        },
        testing::ExitedWithCode(c.exit_code), "")
        << c.nth;
    std::string screen = home.Read("screen.txt");
    EXPECT_TRUE(Has(screen, shown)) << screen;
    EXPECT_FALSE(home.Exists("Zelnor.CTX")) << c.nth;
    EXPECT_FALSE(home.Exists("Zelnor.CTI")) << c.nth;
  }
}

TEST_F(ConfigLoaderTest, CompiledFilesThatCannotBeEmptiedEndWithTwo) {
  home.Write("Zelnor.cfg", "LOGFILE x.log\n");
  for (uint32_t nth : {1u, 2u, 3u, 4u}) {
    EXPECT_EXIT(
        {
          std::freopen(home.Path("screen.txt").c_str(), "w", stdout);
          test::Reset_Configuration_State();
          Config_Init();
          Fault_Arm(FaultPoint::kTruncate, nth, EIO);
          Load_Configuration();
          test::Driver().Play();
          Halt(0);
        },
        testing::ExitedWithCode(nth <= 2 ? 3 : 2), "")
        << "cut " << nth;
    EXPECT_FALSE(home.Exists("Zelnor.CTX")) << nth;
  }
}

TEST_F(ConfigLoaderTest, DirectivesWithoutANameAndUnknownBlockWords) {
  struct Case {
    const char* config;
    const char* shown;
    int code;
  } cases[] = {
      {"$INCLUDE\nLOGFILE x.log\n", "Include Filename missing ", 6},
      {"$CHECKTIME\n", "CheckTime Filename missing ", 6},
      {"LOGFILE x.log\n#ENDE SCAN\n", "Zelnor.cfg(2) : ", 2},
      {"SCAN netmail\n#END# SELECT\n", "Zelnor.cfg(2) : ", 2},
  };
  for (const Case& c : cases) {
    home.Write("Zelnor.cfg", c.config);
    // Forced: stamps move in 2-second steps, too slow for one case a line.
    EXPECT_RUN_EXITS(home, c.code, true);
    EXPECT_TRUE(Has(home.Read("screen.txt"), c.shown)) << c.config << home.Read("screen.txt");
  }
}

}  // namespace
}  // namespace zelnor

namespace zelnor {
namespace {

TEST_F(ConfigLoaderTest, StringLongerThanTheReaderTakesIsDamage) {
  home.Write("Zelnor.cfg", "LOGFILE x.log\nCALL 1 abc\n");
  EXPECT_RUN_EXITS(home, 0);
  std::string ctx = home.Read("Zelnor.CTX");
  // The last string token is the word "ABC" that the driver reads with at
  // most 4 characters; a length of 5 cannot come from the text.
  std::size_t at = ctx.rfind(std::string("\x24\x4E", 2));
  ASSERT_NE(at, std::string::npos);
  ctx[at + 2] = 5;
  home.Write("Zelnor.CTX", ctx);
  EXPECT_RUN_EXITS(home, 3);
  EXPECT_TRUE(Has(home.Read("screen.txt"), "Error in CTX deleted ")) << home.Read("screen.txt");
  EXPECT_FALSE(home.Exists("Zelnor.CTX"));
}

}  // namespace
}  // namespace zelnor

namespace zelnor {
namespace {

TEST_F(ConfigLoaderTest, LineNumbersCountEveryLineEndAlsoAfterAnInclude) {
  struct Case {
    const char* config;
    const char* place;
  } cases[] = {
      {"LOGFILE x.log\r\n$INCLUDE inc.cfg\r\n\r\nKILL\r\n", "Zelnor.cfg(4) : "},
      {"LOGFILE x.log\n$INCLUDE inc.cfg\n\nKILL\n", "Zelnor.cfg(4) : "},
      {"LOGFILE x.log\r$INCLUDE inc.cfg\r\rKILL\r", "Zelnor.cfg(4) : "},
      {"$INCLUDE inc.cfg\r\n", "INC.CFG(3) : "},
  };
  for (const Case& c : cases) {
    bool error_in_include = std::string(c.place).rfind("INC", 0) == 0;
    home.Write("inc.cfg", error_in_include ? "LOGFILE y.log\r\n\nKILL\n" : "LOGFILE y.log\r\n\n");
    home.Write("Zelnor.cfg", c.config);
    EXPECT_RUN_EXITS(home, 2, true);
    EXPECT_TRUE(Has(home.Read("screen.txt"), c.place)) << c.config << home.Read("screen.txt");
  }
}

// The last line of an included file belongs to that file: a line skipped
// as a literal `;` leaves nothing for the including file to find.
TEST_F(ConfigLoaderTest, IncludedFileEndingInALiteralSemicolonLineReadsOn) {
  for (const char* last : {";;literal\n", "  ;; note ; remark", ";;\r\n"}) {
    home.Write("inc.cfg", std::string("LOGFILE y.log\n") + last);
    home.Write("Zelnor.cfg", "$INCLUDE inc.cfg\nLOGSTRING after\n");
    EXPECT_RUN_EXITS(home, 0, true);
    EXPECT_FALSE(Has(home.Read("screen.txt"), "Unexptected Data")) << last << home.Read("screen.txt");
  }
}

}  // namespace
}  // namespace zelnor

#include "platform/program_file.h"

namespace zelnor {
namespace {

TEST_F(ConfigLoaderTest, ConfigurationOnlyInTheProgramDirectoryMakesThatTheHome) {
  namespace fs = std::filesystem;
  fs::path program_dir = fs::path(Program_File_Path()).parent_path();
  std::string name = "fallback_" + fs::path(home.dir()).filename().string();
  fs::path config = program_dir / (name + ".cfg");
  std::ofstream(config) << "LOGFILE x.log\n";

  test::Reset_Configuration_State();
  ConfigFileName = name + ".cfg";
  testing::internal::CaptureStdout();
  Load_Configuration();
  test::Driver().Play();
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(ConfigReadToEnd);
  EXPECT_EQ(HomeDirectory, program_dir.string() + "/");
  EXPECT_EQ(ConfigFileName, config.string());
  EXPECT_TRUE(fs::exists(program_dir / (name + ".CTX")));
  for (const char* ext : {".cfg", ".CTX", ".CTI"}) fs::remove(program_dir / (name + ext));
}

}  // namespace
}  // namespace zelnor
