/*
 * Exercises argument splitting on plain text, and file search and child processes on real files in
 * a temporary folder. The programs started are mostly small shell scripts that leave their
 * evidence in an exit status or in a file the test reads back. Tests that change signal settings
 * do so inside a death test, whose separate process keeps the changes away from the other tests.
 */
#include "platform/process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace zelnor {
namespace {

namespace fs = std::filesystem;

TEST(ProcessTest, SplitArguments) {
  using V = std::vector<std::string>;
  struct Case {
    const char* text;
    V args;
  };
  // Whole lists are compared, so a lost empty argument shows as clearly as a wrong word.
  const Case cases[] = {
      {"", V{}},
      {"   \t ", V{}},
      {" a  b\tc ", V{"a", "b", "c"}},
      {"\"a b\" c", V{"a b", "c"}},
      {"x\"a b\"y", V{"xa by"}},
      {"\"\" x", V{"", "x"}},
      {"a \"b  c", V{"a", "b  c"}},  // an open quote runs to the end
      {"a&b |c >d; $(e) `f`", V{"a&b", "|c", ">d;", "$(e)", "`f`"}},
      {"'single quotes' stay", V{"'single", "quotes'", "stay"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Split_Command_Arguments(c.text), c.args);
  }
}

// Gives each test a fresh folder and removes it afterwards with all that is in it.
class ProcessFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/zelnor_process_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override { fs::remove_all(dir); }

  std::string Make(const std::string& rel, const std::string& text, bool exec) {
    fs::path p = fs::path(dir) / rel;
    fs::create_directories(p.parent_path());
    // The temporary stream closes at the end of this statement. A program file still open for
    // writing can fail to start with ETXTBSY.
    std::ofstream(p) << text;
    // The mode is set explicitly because the stream creates files without execute bits.
    chmod(p.c_str(), exec ? 0755 : 0644);
    return p.string();
  }

  std::string dir;
};

TEST_F(ProcessFilesTest, FindsFilesWithoutRegardToCase) {
  std::string prog = Make("Bin/MyProg", "#!/bin/sh\n", true);
  std::string data = Make("Bin/data.txt", "x", false);
  EXPECT_EQ(Program_File_Find(dir + "/BIN/MYPROG", true), prog);
  // Backslashes separate here too, and the answer comes back with slashes and the disk spelling.
  EXPECT_EQ(Program_File_Find(dir + "\\bin\\myprog", true), prog);
  EXPECT_EQ(Program_File_Find(dir + "/BIN/DATA.TXT", false), data);
  EXPECT_EQ(Program_File_Find(dir + "/BIN/DATA.TXT", true), "");  // no execute bit
  EXPECT_EQ(Program_File_Find(dir + "/BIN", false), "");          // a directory
  EXPECT_EQ(Program_File_Find(dir + "/BIN/NONE", false), "");
  EXPECT_EQ(Program_File_Find(dir + "/NONE/MYPROG", false), "");
  // An exact match wins over another case.
  std::string lower = Make("Bin/myprog", "#!/bin/sh\n", true);
  EXPECT_EQ(Program_File_Find(dir + "/Bin/myprog", true), lower);
  EXPECT_EQ(Program_File_Find(dir + "/BIN/MYPROG", true), prog);  // "MyProg" sorts first
}

TEST_F(ProcessFilesTest, SearchDirectoriesFromPath) {
  const char* old = getenv("PATH");
  // The value is copied, since setenv may invalidate the pointer that getenv gave.
  std::string saved = old ? old : "";
  setenv("PATH", "/a:/b::/c", 1);
  EXPECT_EQ(Program_Search_Directories(), (std::vector<std::string>{"/a", "/b", ".", "/c"}));
  unsetenv("PATH");
  EXPECT_TRUE(Program_Search_Directories().empty());
  setenv("PATH", saved.c_str(), 1);
}

TEST_F(ProcessFilesTest, ExitCodesSignalsAndStartFailures) {
  struct Case {
    std::string script;
    uint16_t error;
    uint16_t exit_code;
  };
  const Case cases[] = {
      {"#!/bin/sh\nexit 0\n", 0, 0},
      {"#!/bin/sh\nexit 3\n", 0, 3},
      {"#!/bin/sh\nexit 255\n", 0, 255},
      {"#!/bin/sh\nkill -TERM $$\n", 0, 0x100 + SIGTERM},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    // Each round writes its script over the one before, under the same name.
    std::string p = Make("prog", c.script, true);
    ProcessResult r = Process_Run(p, {p});
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(r.exit_code, c.exit_code);
  }
  EXPECT_EQ(Process_Run(dir + "/missing", {"missing"}).error, 2);
  std::string data = Make("data", "#!/bin/sh\nexit 0\n", false);
  // The script is valid but has no execute bit, so the start fails with EACCES, which becomes 5.
  EXPECT_EQ(Process_Run(data, {data}).error, 5);
  std::string junk = Make("junk", "\x01\x02 not a program\n", true);
  // This file has its execute bit, so the refusal comes from its content: ENOEXEC, reported as 11.
  EXPECT_EQ(Process_Run(junk, {junk}).error, 11);
}

// A signal this program ignores is at its default in a program it starts
// (an archiver sent SIGTERM stops).
TEST_F(ProcessFilesTest, SignalsAtTheirDefaultsInTheProgram) {
  // The threadsafe style runs the test program anew for the statement below, so ignoring SIGTERM
  // there does not reach this process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The script gets to its exit 0 only if SIGTERM is ignored, so an end by signal proves the
  // default was restored.
  const std::string p = Make("prog", "#!/bin/sh\nkill -TERM $$\nexit 0\n", true);
  EXPECT_EXIT(
      {
        signal(SIGTERM, SIG_IGN);
        _exit(Process_Run(p, {p}).exit_code == 0x100 + SIGTERM ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// Does nothing when called; the test needs a caught signal and compares this address afterwards.
void Count_Handled(int) {}

// The kernel's view of a process's signals, from its status report. The
// signals the C library keeps for itself (from 32 up to the first real-time
// one it hands out) are its own business and left out.
std::string Signal_Lines(const std::string& status) {
  uint64_t library = 0;
  // Signal n is bit n - 1 of the kernel's masks. If SIGRTMIN is 34, signals 32 and 33 set bits 31
  // and 32, which is 0x180000000.
  for (int sig = 32; sig < SIGRTMIN; ++sig) library |= uint64_t{1} << (sig - 1);
  std::string lines;
  std::istringstream in(status);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("SigBlk:", 0) != 0 && line.rfind("SigIgn:", 0) != 0 && line.rfind("SigCgt:", 0) != 0) continue;
    // The label has seven characters and a tab follows, so the hexadecimal digits begin at
    // position 8.
    const uint64_t bits = std::stoull(line.substr(8), nullptr, 16) & ~library;
    char text[32];
    // A fixed width of 16 digits lets the caller compare the lines as plain text.
    snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(bits));
    lines += line.substr(0, 8) + text + "\n";
  }
  return lines;
}

// Whatever this program ignores, catches or blocks, the program it starts
// (in the working directory given) begins with every signal at its default
// and none blocked; and this program's own signals are as they were.
TEST_F(ProcessFilesTest, ProgramStartsWithDefaultSignalsAndEmptyMask) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string work = dir + "/work";
  fs::create_directories(work);
  // exec lets cat take over the shell's process, so the report describes the process that was
  // started. The relative name "status" also shows that the working directory was entered.
  const std::string p = Make("report", "#!/bin/sh\nexec cat /proc/self/status > status\n", true);
  // Each check that fails exits with its own number, 2 to 6, so the status tells which one it was.
  EXPECT_EXIT(
      {
        signal(SIGTERM, SIG_IGN);
        signal(SIGHUP, SIG_IGN);
        signal(SIGRTMIN + 5, SIG_IGN);
        signal(SIGUSR1, Count_Handled);
        sigset_t blocked;
        sigemptyset(&blocked);
        sigaddset(&blocked, SIGUSR2);
        sigaddset(&blocked, SIGINT);
        sigprocmask(SIG_BLOCK, &blocked, nullptr);
        for (int round = 0; round < 2; ++round) {
          // The old report goes first, so the second round cannot pass on what the first one
          // wrote.
          fs::remove(work + "/status");
          if (Process_Run(p, {p}, work).exit_code != 0) _exit(2);
          std::ifstream in(work + "/status");
          const std::string got = Signal_Lines(
              std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
          // A missing report gives the empty text, which fails this comparison as well.
          if (got != "SigBlk:\t0000000000000000\nSigIgn:\t0000000000000000\nSigCgt:\t0000000000000000\n") {
            fprintf(stderr, "program started with\n%s", got.c_str());
            _exit(3);
          }
        }
        struct sigaction now;
        sigaction(SIGTERM, nullptr, &now);
        if (now.sa_handler != SIG_IGN) _exit(4);
        sigaction(SIGUSR1, nullptr, &now);
        if (now.sa_handler != Count_Handled) _exit(5);
        sigset_t mask;
        sigprocmask(SIG_BLOCK, nullptr, &mask);
        if (sigismember(&mask, SIGUSR2) != 1 || sigismember(&mask, SIGINT) != 1 ||
            sigismember(&mask, SIGTERM) != 0)
          _exit(6);
        _exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

// A working directory that cannot be entered fails the start; nothing runs.
TEST_F(ProcessFilesTest, WorkingDirectoryThatCannotBeEntered) {
  // The script leaves the file "ran" behind, which is how the test knows whether it was started.
  const std::string p = Make("touch", "#!/bin/sh\ntouch " + dir + "/ran\n", true);
  EXPECT_EQ(Process_Run(p, {p}, dir + "/missing").error, 2);
  // A plain file in place of the directory gives ENOTDIR, hence 3, where a missing one gives
  // ENOENT and 2.
  EXPECT_EQ(Process_Run(p, {p}, Make("plain", "x", false)).error, 3);
  EXPECT_FALSE(fs::exists(dir + "/ran"));
  // The same script does run from a valid directory, so the missing file above was due to the
  // failed start.
  EXPECT_EQ(Process_Run(p, {p}, dir).error, 0);
  EXPECT_TRUE(fs::exists(dir + "/ran"));
}

TEST_F(ProcessFilesTest, ArgumentsArriveAsGiven) {
  std::string out = dir + "/out";
  // Brackets around each argument make blanks and an empty argument visible in the output.
  std::string p =
      Make("echo", "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > " + out + "\n", true);
  ProcessResult r = Process_Run(p, {p, "a b", "", "x;y&z", "$(touch " + dir + "/hacked)"});
  EXPECT_EQ(r.error, 0);
  std::ifstream in(out);
  std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(got, "[a b]\n[]\n[x;y&z]\n[$(touch " + dir + "/hacked)]\n");
  // Had a shell expanded the last argument, its touch would have created this file.
  EXPECT_FALSE(fs::exists(dir + "/hacked"));
}

}  // namespace
}  // namespace zelnor
