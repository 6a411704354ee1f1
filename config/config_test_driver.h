// Test support: plays a configuration through the reader operations the way
// statement constructors and the statement factory call them, and records
// every call with its result, so that the text reader and the compiled
// reader can be compared call for call.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "base/exit_chain.h"
#include "base/globals.h"
#include "base/keyword_codes.h"
#include "config/compiled_config_reader.h"
#include "config/compiled_files.h"
#include "config/config_loader.h"
#include "core/config_reader.h"

namespace zelnor::test {

// The argument letters of a statement, one reader call each; a `*` after a
// letter repeats the call until it answers false.
//   S string  W word  w word of at most 4  A address  B yes/no  N number
//   E number after separator  G long number  R remainder  L rest of line
//   T attribute  M time  Y weekday  P dotted pattern  C count numbers
//   c count words  D 2D/4D
struct Signature {
  const char* args;
  int kind;  // 0 none, 1 body, 2 body with else part
};

inline const std::map<uint16_t, Signature>& Signatures() {
  static const std::map<uint16_t, Signature> table = {
      {kStmtLOGFILE, {"S", 0}},       {kStmtMAINADDRESS, {"A*", 0}},     {kStmtTIMEZONE, {"S N", 0}},
      {kStmtSHARING, {"B N*", 0}},    {kStmtFIDOAREA, {"W S", 0}},       {kStmtSCAN, {"W", 1}},
      {kStmtSELECT, {"W*", 2}},       {kStmtLOGSTRING, {"R", 0}},        {kStmtEXEC, {"L", 0}},
      {kStmtSETATTRIBUTE, {"T*", 0}}, {kStmtSETMESSAGETIME, {"M M", 0}}, {kStmtTOUCH, {"Y*", 0}},
      {kStmtWRITESTRING, {"P P", 0}}, {kStmtSORTFLO, {"E*", 0}},         {kStmtPACKER, {"G*", 0}},
      {kStmtCALL, {"C c w*", 0}},     {kStmtACTIVENODELISTS, {"D", 0}},  {kStmtKILL, {"", 0}},
      {kStmtVARIABLE, {"W S", 0}},
  };
  return table;
}

// Top level: every statement of the table but KILL, which is allowed in
// bodies only.
inline const std::vector<uint16_t>& Top_List() {
  static const std::vector<uint16_t> list = [] {
    std::vector<uint16_t> l;
    for (auto& [code, sig] : Signatures())
      if (code != kStmtKILL) l.push_back(code);
    l.push_back(0);
    return l;
  }();
  return list;
}
inline const std::vector<uint16_t>& Body_List() {
  static const std::vector<uint16_t> list = [] {
    std::vector<uint16_t> l;
    for (auto& [code, sig] : Signatures()) l.push_back(code);
    l.push_back(0);
    return l;
  }();
  return list;
}

class Driver {
 public:
  std::string transcript;

  // The root: its closing NextStatement reads the first line, then the
  // top-level list.
  void Play(bool read_first_line = true) {
    if (read_first_line) CurrentReader->NextStatement();
    Play_List(Top_List().data());
    Note("end", ConfigReadToEnd ? "read to end" : "stopped");
  }

 private:
  void Note(const std::string& op, const std::string& text) { transcript += op + " " + text + "\n"; }

  void Play_List(CodeList allowed) {
    for (;;) {
      uint16_t code = 0;
      if (!CurrentReader->GetKeyword(allowed, code)) return;
      Note("keyword", std::to_string(code));
      const Signature& sig = Signatures().at(code);
      Play_Args(sig.args);
      CurrentReader->NextStatement();
      if (ErrorFlag) return;  // an error stops the reading at this statement
      if (sig.kind == 0) continue;
      Play_List(Body_List().data());
      bool is_else = false;
      bool matched = CurrentReader->MatchBlockEnd(code, is_else);
      Note("blockend", std::to_string(matched) + "/" + std::to_string(is_else));
      if (!matched) return;
      CurrentReader->NextStatement();
      if (is_else && sig.kind == 2) {
        Play_List(Body_List().data());
        matched = CurrentReader->MatchBlockEnd(code, is_else);
        Note("blockend", std::to_string(matched) + "/" + std::to_string(is_else));
        if (!matched) return;
        CurrentReader->NextStatement();
      }
    }
  }

  bool Play_Arg(char letter) {
    ConfigReader* r = CurrentReader;
    PString text;
    bool at_end = false, ok = false;
    std::ostringstream out;
    switch (letter) {
      case 'S':
        ok = r->GetString(text, 254);
        out << text.str();
        break;
      case 'W':
        ok = r->GetWord(text, 254);
        out << text.str();
        break;
      case 'w':
        ok = r->GetWord(text, 4);
        out << text.str();
        break;
      case 'R':
        ok = r->GetRemainder(text);
        out << text.str();
        break;
      case 'L':
        ok = r->GetRestOfLine(text);
        out << text.str();
        break;
      case 'A': {
        NetAddress a;
        ok = r->GetAddress(a, at_end);
        out << a.zone << ":" << a.net << "/" << a.node << "." << a.point << " end " << at_end;
        break;
      }
      case 'B': {
        bool yes = false;
        ok = r->GetYesNo(yes);
        out << yes;
        break;
      }
      case 'N':
      case 'E': {
        int16_t n = 0;
        ok = letter == 'N' ? r->GetNumber(n, at_end) : r->GetNumberAfterSeparator(n, at_end);
        out << n << " end " << at_end;
        break;
      }
      case 'G': {
        int32_t n = 0;
        ok = r->GetLongNumber(n, at_end);
        out << n << " end " << at_end;
        break;
      }
      case 'T': {
        AttributeSet set, negated;
        ok = r->GetAttribute(set, negated, at_end);
        for (int k = 0; k < 256; ++k) {
          if (set.has(k)) out << "+" << k;
          if (negated.has(k)) out << "-" << k;
        }
        out << " end " << at_end;
        break;
      }
      case 'M': {
        uint16_t minutes = 0;
        ok = r->GetTime(minutes);
        out << minutes;
        break;
      }
      case 'Y': {
        uint32_t day = 99;
        ok = r->GetDayOfWeek(day, at_end);
        out << day << " end " << at_end;
        break;
      }
      case 'P': {
        DatePattern p;
        ok = r->GetDottedPattern(p);
        out << int(p.day) << "." << int(p.month) << "." << p.year;
        break;
      }
      case 'C':
      case 'c': {
        uint16_t count = 0;
        ok = letter == 'C' ? r->CountNumbers(count) : r->CountWords(count);
        out << count;
        break;
      }
      case 'D': {
        bool is2d = false;
        ok = r->Get2D4D(is2d);
        out << is2d;
        break;
      }
    }
    Note(std::string(1, letter), std::string(ok ? "ok " : "no ") + out.str());
    return ok;
  }

 public:
  void Play_Args(const char* args) {
    for (const char* p = args; *p != '\0'; ++p) {
      if (*p == ' ') continue;
      if (p[1] == '*') {
        while (Play_Arg(*p)) {
        }
        ++p;
      } else {
        Play_Arg(*p);
      }
    }
  }
};

// A scratch home directory for one test, removed afterwards.
class ScratchHome {
 public:
  ScratchHome() {
    char pattern[] = "/tmp/zelnor_cfg_XXXXXX";
    dir_path = mkdtemp(pattern);
    HomeDirectory = dir_path + "/";
    ConfigFileName = "Zelnor.cfg";
  }
  ~ScratchHome() { std::filesystem::remove_all(dir_path); }

  const std::string& dir() const { return dir_path; }
  std::string Path(const std::string& name) const { return dir_path + "/" + name; }
  void Write(const std::string& name, const std::string& text) const {
    std::ofstream(Path(name), std::ios::binary) << text;
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  bool Exists(const std::string& name) const { return std::filesystem::exists(Path(name)); }
  // Moves the file's time stamp by the seconds.
  void Touch(const std::string& name, int seconds) const {
    auto t = std::filesystem::last_write_time(Path(name));
    std::filesystem::last_write_time(Path(name), t + std::chrono::seconds(seconds));
  }
  // The time the file system last changed the file (its change time), in
  // nanoseconds.
  int64_t Changed_Ns(const std::string& name) const {
    struct stat st {};
    stat(Path(name).c_str(), &st);
    return int64_t{st.st_ctim.tv_sec} * 1000000000 + st.st_ctim.tv_nsec;
  }
  // Gives both compiled files the compile time `ns` (their write time).
  void Set_Compiled_Time(int64_t ns) const {
    for (const char* name : {"Zelnor.CTX", "Zelnor.CTI"}) {
      struct timespec times[2] = {};
      times[0].tv_nsec = UTIME_OMIT;
      times[1].tv_sec = ns / 1000000000;
      times[1].tv_nsec = ns % 1000000000;
      utimensat(AT_FDCWD, Path(name).c_str(), times, 0);
    }
  }
  // As if time had passed since the sources were last changed: the
  // compiled files' compile time just after the latest change of any other
  // file of the home. A test that then changes a source moves its stamp
  // (Touch) for the change to count, as the file system's clock may not
  // have moved.
  void Settle() const { Set_Compiled_Time(Latest_Source_Change_Ns() + 1); }
  // The latest change time of the files of the home other than the
  // compiled ones.
  int64_t Latest_Source_Change_Ns() const {
    int64_t latest = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir_path)) {
      std::string name = entry.path().filename().string();
      if (name == "Zelnor.CTX" || name == "Zelnor.CTI") continue;
      latest = std::max(latest, Changed_Ns(name));
    }
    return latest;
  }

 private:
  std::string dir_path;
};

// Back to the state of a program that has not loaded its configuration.
inline void Reset_Configuration_State() {
  if (DummyReader != nullptr) Free_Configuration_Readers();
  Compiled_Reader_Free();
  Compiled_Files_Close_At_End();
  Config_Reader_State_Reset();
  ErrorFlag = false;
  ForceCompile = false;
  NoTimestampCheck = false;
  Exit_Chain_Reset_For_Test();
}

// Loads the configuration in the home directory and plays it; the
// transcript of every reader call. `screen` receives what was shown.
inline std::string Load_And_Play(std::string* screen = nullptr) {
  bool force = ForceCompile, no_check = NoTimestampCheck;
  Reset_Configuration_State();
  ForceCompile = force;
  NoTimestampCheck = no_check;
  ConfigFileName = "Zelnor.cfg";
  testing::internal::CaptureStdout();
  Load_Configuration();
  Driver driver;
  driver.Play();
  std::string shown = testing::internal::GetCapturedStdout();
  if (screen != nullptr) *screen = shown;
  return driver.transcript;
}

}  // namespace zelnor::test
