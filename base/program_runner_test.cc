#include "base/program_runner.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "base/globals.h"
#include "base/program_runner_for_test.h"
#include "platform/console.h"

namespace zelnor {
namespace {

namespace fs = std::filesystem;

// Each test gets a folder tree, its own PATH and current directory, and
// COMSPEC unset; all are put back afterwards.
class ProgramRunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/zelnor_runner_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    out = dir + "/out";
    old_cwd = fs::current_path();
    Save("PATH", old_path);
    Save("COMSPEC", old_comspec);
    unsetenv("COMSPEC");
    setenv("PATH", (dir + "/bin1:" + dir + "/bin2").c_str(), 1);
    fs::create_directories(dir + "/bin1");
    fs::create_directories(dir + "/bin2");
    fs::create_directories(dir + "/work");
    fs::current_path(dir + "/work");
    ErrorFlag = false;
  }
  void TearDown() override {
    fs::current_path(old_cwd);
    Restore("PATH", old_path);
    Restore("COMSPEC", old_comspec);
    fs::remove_all(dir);
    ErrorFlag = false;
  }
  static void Save(const char* name, std::optional<std::string>& slot) {
    const char* v = getenv(name);
    if (v) slot = v;
  }
  static void Restore(const char* name, const std::optional<std::string>& slot) {
    if (slot)
      setenv(name, slot->c_str(), 1);
    else
      unsetenv(name);
  }

  // A script that writes its tag and its arguments, one per line in
  // brackets, to the out file and ends with `code`.
  void Script(const std::string& rel, const std::string& tag, int code = 0, bool exec = true) {
    fs::path p = fs::path(dir) / rel;
    std::ofstream(p) << "#!/bin/sh\n{ echo " << tag
                     << "; for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done; } > " << out << "\nexit "
                     << code << "\n";
    fs::permissions(p, exec ? fs::perms(0755) : fs::perms(0644));
  }

  std::string Out() {
    std::ifstream in(out);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    fs::remove(out);
    return text;
  }

  // Runs and returns the result; `screen` receives what was shown.
  // Each run searches afresh, as the first of a run does.
  uint16_t Run(const std::string& line, std::string* screen = nullptr, bool fresh = true) {
    if (fresh) Forget_Found_Programs();
    testing::internal::CaptureStdout();
    uint16_t r = Run_Program(line);
    Console_Flush();
    std::string shown = testing::internal::GetCapturedStdout();
    if (screen) *screen = shown;
    return r;
  }

  std::string dir, out;
  fs::path old_cwd;
  std::optional<std::string> old_path, old_comspec;
};

TEST_F(ProgramRunnerTest, RunsAProgramFoundOnPathInAnotherCase) {
  Script("bin2/myscript", "bin2");
  std::string screen;
  EXPECT_EQ(Run("myscript arg1", &screen), 0);
  EXPECT_EQ(Out(), "bin2\n[arg1]\n");
  EXPECT_EQ(screen, "");
  EXPECT_FALSE(ErrorFlag);
  // The first PATH directory wins.
  Script("bin1/MyScript", "bin1");
  EXPECT_EQ(Run("MYSCRIPT"), 0);
  EXPECT_EQ(Out(), "bin1\n");
}

// Within a run the file found is confirmed, not searched for again: it
// stays while it is there, and one that is gone, or can no longer be
// executed, gives the search's next answer.
TEST_F(ProgramRunnerTest, TheFileFoundIsKeptWhileItIsThere) {
  Script("bin2/packer", "bin2");
  EXPECT_EQ(Run("packer"), 0);
  EXPECT_EQ(Out(), "bin2\n");
  Script("bin1/packer.exe", "bin1");  // comes first, but the run keeps its file
  EXPECT_EQ(Run("packer", nullptr, false), 0);
  EXPECT_EQ(Out(), "bin2\n");
  fs::remove(dir + "/bin2/packer");
  EXPECT_EQ(Run("packer", nullptr, false), 0);
  EXPECT_EQ(Out(), "bin1\n");
  Script("bin1/packer", "bare", 0, false);  // not executable: .exe is still the answer
  EXPECT_EQ(Run("packer", nullptr, false), 0);
  EXPECT_EQ(Out(), "bin1\n");
  // Another PATH is another search.
  setenv("PATH", (dir + "/bin2").c_str(), 1);
  Script("bin2/packer", "bin2-again");
  EXPECT_EQ(Run("packer", nullptr, false), 0);
  EXPECT_EQ(Out(), "bin2-again\n");
  setenv("PATH", (dir + "/bin1").c_str(), 1);
  fs::permissions(dir + "/bin1/packer", fs::perms(0755));
  EXPECT_EQ(Run("packer", nullptr, false), 0);
  EXPECT_EQ(Out(), "bare\n");
}

TEST_F(ProgramRunnerTest, ExitCodesAndTheErrorlevelLine) {
  struct Case {
    int code;
    uint16_t result;
    const char* screen;
  };
  const Case cases[] = {{0, 0, ""}, {3, 3, "Errorlevel : 3\n"}, {255, 255, "Errorlevel : FF\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    Script("bin1/prog", "p", c.code);
    std::string screen;
    EXPECT_EQ(Run("prog", &screen), c.result);
    EXPECT_EQ(screen, c.screen);
  }
  EXPECT_FALSE(ErrorFlag);  // a failing program is the caller's business
}

TEST_F(ProgramRunnerTest, ArgumentsAreNeverParsedByAShell) {
  Script("bin1/prog", "p");
  EXPECT_EQ(Run("prog \"two words\"  plain \"\" a;b&c|d >x $(touch hacked) `touch hacked2`"), 0);
  EXPECT_EQ(Out(),
            "p\n[two words]\n[plain]\n[]\n[a;b&c|d]\n[>x]\n[$(touch]\n[hacked)]\n[`touch]\n[hacked2`]\n");
  EXPECT_FALSE(fs::exists(dir + "/work/x"));
  EXPECT_FALSE(fs::exists(dir + "/work/hacked"));
  EXPECT_FALSE(fs::exists(dir + "/work/hacked2"));
}

TEST_F(ProgramRunnerTest, EmptyLineRunsNothing) {
  EXPECT_EQ(Run(""), 0);
  EXPECT_EQ(Run(" \t "), 0);
  EXPECT_FALSE(ErrorFlag);
}

TEST_F(ProgramRunnerTest, NotFound) {
  for (const char* line : {"nosuchprog", "sub/nosuchprog", "/no/such/dir/prog.exe"}) {
    SCOPED_TRACE(line);
    ErrorFlag = false;
    std::string screen;
    EXPECT_EQ(Run(line, &screen), kProgramNotStarted);
    EXPECT_TRUE(ErrorFlag);
    EXPECT_NE(screen.find("Program Not Found : "), std::string::npos) << screen;
  }
  std::string screen;
  Run("nosuchprog x", &screen);
  EXPECT_NE(screen.find("Program Not Found : NOSUCHPROG\n"), std::string::npos) << screen;
}

TEST_F(ProgramRunnerTest, TheCurrentDirectoryOnlyForTheWordAsGiven) {
  // A bare word that names an executable file here runs it, before PATH.
  Script("work/pack", "here");
  Script("bin1/pack", "path");
  EXPECT_EQ(Run("PACK"), 0);
  EXPECT_EQ(Out(), "here\n");
  // A file here without an execute bit does not count; PATH is searched.
  Script("work/pack", "here", 0, false);
  EXPECT_EQ(Run("pack"), 0);
  EXPECT_EQ(Out(), "path\n");
  // Extension candidates are looked for on PATH only, not here.
  Script("work/arc.exe", "here");
  std::string screen;
  EXPECT_EQ(Run("arc", &screen), kProgramNotStarted);
  EXPECT_NE(screen.find("Program Not Found : ARC"), std::string::npos);
}

TEST_F(ProgramRunnerTest, ExtensionsInTheirOrder) {
  // In one directory the bare name comes first, then .COM, .EXE ...
  Script("bin2/arc.exe", "exe");
  Script("bin2/arc.com", "com");
  EXPECT_EQ(Run("arc"), 0);
  EXPECT_EQ(Out(), "com\n");
  Script("bin2/arc", "bare");
  EXPECT_EQ(Run("arc"), 0);
  EXPECT_EQ(Out(), "bare\n");
  // ... and an earlier directory wins over a better extension.
  Script("bin1/arc.cmd", "cmd-first-dir", 0, false);
  setenv("COMSPEC", "/bin/sh", 1);
  EXPECT_EQ(Run("arc"), 0);
  EXPECT_EQ(Out(), "cmd-first-dir\n");
  // A given extension is looked for as it is.
  EXPECT_EQ(Run("ARC.EXE"), 0);
  EXPECT_EQ(Out(), "exe\n");
}

TEST_F(ProgramRunnerTest, DirectoryGiven) {
  fs::create_directories(dir + "/tools");
  Script("tools/zip.exe", "zip");
  Script("bin1/zip", "path");
  EXPECT_EQ(Run(dir + "/TOOLS/ZIP -r"), 0);  // the extensions in that directory, not PATH
  EXPECT_EQ(Out(), "zip\n[-r]\n");
  EXPECT_EQ(Run(dir + "/tools/zip.exe"), 0);
  EXPECT_EQ(Out(), "zip\n");
  EXPECT_EQ(Run(dir + "/tools/zip.com"), kProgramNotStarted);   // no search with an extension
  EXPECT_EQ(Run("../tools/zip"), 0);                            // relative to here
  EXPECT_EQ(Out(), "zip\n");
}

TEST_F(ProgramRunnerTest, BatchFilesRunThroughComspec) {
  Script("bin1/job.bat", "never-run", 0, false);
  std::string path = dir + "/bin1/job.bat";

  std::string screen;
  EXPECT_EQ(Run("job a", &screen), kProgramNotStarted);
  EXPECT_NE(screen.find("COMSPEC not set to execute : /C " + path), std::string::npos) << screen;
  EXPECT_TRUE(ErrorFlag);

  ErrorFlag = false;
  setenv("COMSPEC", "/no/such/shell", 1);
  EXPECT_EQ(Run("job a", &screen), kProgramNotStarted);
  EXPECT_NE(screen.find("Command Interpreter not found to execute : /no/such/shell /C " + path),
            std::string::npos)
      << screen;
  EXPECT_TRUE(ErrorFlag);

  // The interpreter gets the file and each argument on its own: no "/C".
  ErrorFlag = false;
  std::ofstream(dir + "/interp")
      << "#!/bin/sh\n{ echo interp; for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done; } > " << out
      << "\nexit 4\n";
  fs::permissions(dir + "/interp", fs::perms(0755));
  setenv("COMSPEC", (dir + "/interp").c_str(), 1);
  EXPECT_EQ(Run("JOB \"x y\" a&b", &screen), 4);
  EXPECT_EQ(Out(), "interp\n[" + path + "]\n[x y]\n[a&b]\n");
  EXPECT_EQ(screen, "Errorlevel : 4\n");
  EXPECT_FALSE(ErrorFlag);
}

TEST_F(ProgramRunnerTest, AFileThatCannotBeExecuted) {
  // Found by its extension, but not a program for this system.
  std::ofstream(dir + "/bin1/old.exe") << "MZ\x90";
  std::string screen;
  EXPECT_EQ(Run("old", &screen), kProgramNotStarted);
  EXPECT_TRUE(ErrorFlag);
  EXPECT_NE(screen.find(dir + "/bin1/old.exe"), std::string::npos) << screen;
}

}  // namespace
}  // namespace zelnor
