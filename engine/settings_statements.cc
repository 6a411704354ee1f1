#include "engine/settings_statements.h"

#include "base/address.h"
#include "base/date_time.h"
#include "base/exit_chain.h"
#include "base/file_access.h"
#include "base/file_info.h"
#include "base/globals.h"
#include "base/keywords.h"
#include "base/log.h"
#include "base/strings.h"
#include "base/tokeniser.h"
#include "core/config_reader.h"

namespace zelnor {

namespace {

constexpr int32_t kSecondsPerDay = 86400;

// Days since 1980 of a TIMEZONE date: day and month as written, the year as
// written or, when it is `*`, `#` or missing, the current year.
int32_t Window_Day(const DatePattern& pattern, const DateTimeRec& today) {
  DateTimeRec dt = today;
  dt.day = pattern.day;
  dt.month = pattern.month;
  if (pattern.year < 0xFFFE) dt.year = pattern.year;
  return Days_Since_1980(dt);
}

// GetYesNo, which takes every word that does not begin with Y or J for no.
// A word that begins with none of Y, J and N ("ON", "TRUE", "1") is a
// mistake, not a no: error 355 with the keyword and the word.
bool Read_Yes_No(uint16_t statement_code, bool& setting) {
  const PString written = Expand_Env(Next_Line_Word().view());
  if (!CurrentReader->GetYesNo(setting)) return false;
  // The compiled reader holds no line: its words passed this when compiled.
  const char first = written.empty() ? 'N' : Char_Upper(written[0]);
  if (first != 'Y' && first != 'J' && first != 'N') {
    Report_Error(355, PString(Keyword_Name(statement_code, kKindStatement)) + " " + written);
    return false;
  }
  return true;
}

}  // namespace

// --- INCLUDEPATH, TIMESTAMPPATH, TEMPLATEPATH ---

bool IncludePathStatement::Includepath_Init(uint16_t statement_code, Statement* scope) {
  if (!Init(statement_code, scope)) return false;
  path.reset();
  PString word;
  const NameWord got = Read_Name_Word(word, 254);
  if (got == NameWord::kTooLong) return false;
  if (got == NameWord::kNone) {
    // No path: the include path stays as it is.
    CurrentReader->NextStatement();
    return true;
  }
  Add_Backslash(word);
  if (!DebugRun && !Check_Path(word.view())) return false;
  path = New_Str(word.view());
  IncludePath = word;
  CurrentReader->NextStatement();
  return true;
}

void IncludePathStatement::Done() {
  path.reset();
  Statement::Done();
}

bool TimestampPathStatement::Timestamppath_Init(uint16_t statement_code, Statement* scope) {
  if (!Path_Init(statement_code, scope)) return false;
  if (path) TimestampPath = path.view();
  return true;
}

bool TimestampPathStatement::Execute(Message&) {
  if (path) TimestampPath = path.view();
  return true;
}

bool TemplatePathStatement::Templatepath_Init(uint16_t statement_code, Statement* scope) {
  if (!Path_Init(statement_code, scope)) return false;
  if (path) TemplatePath = path.view();
  return true;
}

bool TemplatePathStatement::Execute(Message&) {
  if (path) TemplatePath = path.view();
  return true;
}

// --- TIMEZONE ---

bool TimeZoneStatement::Timezone_Setting_Init(uint16_t statement_code, Statement* scope) {
  offset = kNotInForce;
  if (!Init(statement_code, scope)) return false;
  int32_t minutes = 0;
  bool at_end = false;
  if (!CurrentReader->GetLongNumber(minutes, at_end)) return false;
  // Minutes to seconds in 64 bits: a number that does not fit a day is
  // refused below instead of wrapping into a plausible offset.
  int64_t seconds = static_cast<int64_t>(minutes) * 60;
  bool in_force = true;
  DatePattern from;
  if (CurrentReader->GetDottedPattern(from)) {
    DatePattern to;
    if (!CurrentReader->GetDottedPattern(to)) {
      Report_Error(355, " reading date");
      return false;
    }
    DateTimeRec now;
    DateTime_Now(now);
    int32_t today = Days_Since_1980(now);
    in_force = Window_Day(from, now) <= today && today <= Window_Day(to, now);
  }
  if (in_force) {
    if (seconds >= kSecondsPerDay || seconds <= -kSecondsPerDay) {
      Report_Error(355, "Timezon invalid");
      return false;
    }
    offset = static_cast<int32_t>(seconds);
    TimeZoneOffset = offset;
  }
  CurrentReader->NextStatement();
  return true;
}

bool TimeZoneStatement::Execute(Message&) {
  if (offset != kNotInForce) {
    TimeZoneOffset = offset;
    TimeZoneName = "UTC";
  }
  return true;
}

// --- LOGFILE ---

bool LogFileStatement::Logfile_Init(uint16_t statement_code, Statement* scope) {
  path.clear();
  filter.clear();
  style = 1;
  if (!Init(statement_code, scope)) return false;
  PString word;
  // The file keeps the case the configuration wrote it in: the log names
  // it so, and the name is found on disk in any case.
  const NameWord got = Read_Name_Word(word, 254, true);
  if (got == NameWord::kTooLong) return false;
  if (got == NameWord::kRead) {
    if (Str_Equal_Nocase(word.view(), "FRONTDOOR")) {
      style = 1;
    } else if (Str_Equal_Nocase(word.view(), "BINKLEY")) {
      style = 2;
    } else {
      path = word;
    }
    if (path.empty() && Read_Name_Word(path, 254, true) == NameWord::kTooLong) return false;
    CurrentReader->GetWord(filter, 20);
    LogStyle = style;
  }
  if (!path.empty()) {
    if (!Log_Open(path.view(), ProgramLogVersion, filter.view(), true)) {
      // The log cannot be had (another copy holds it, no right to write):
      // the open has reported why, and the run stops. That is no fault of
      // the configuration, so complete compiled files stay; half-written
      // ones would look current to the next run and go.
      if (CompilingConfiguration && Abandon_Compiled_Files != nullptr) Abandon_Compiled_Files();
      Halt(6);
      return false;
    }
  } else {
    Log_Close();
  }
  CurrentReader->NextStatement();
  return true;
}

bool LogFileStatement::Execute(Message&) {
  LogStyle = style;
  if (!path.empty())
    Log_Open(path.view(), ProgramLogVersion, filter.view(), false);
  else
    Log_Close();
  return true;
}

// --- MAINADDRESS ---

bool MainAddressStatement::Mainaddress_Init(uint16_t statement_code, Statement* scope) {
  domain.reset();
  point_net = 0;
  if (!Init(statement_code, scope)) return false;
  bool at_end = false;
  // The main address is written in full, zone:net/node[.point]; anything
  // else is refused with the word as written.
  PString written = Next_Line_Word();
  std::string_view form = written.view().substr(0, written.view().find('@'));
  bool full = form.find(':') != std::string_view::npos && form.find('/') != std::string_view::npos;
  if (!CurrentReader->GetAddress(address, at_end) || (!full && !written.empty())) {
    if (!ErrorFlag) Report_Error(355, PString("MAINADDRESS ") + written);
    return false;
  }
  PString word;
  if (CurrentReader->GetString(word, 254)) {
    domain = New_Str(word.view());
    MainDomain = word;
    int16_t number = 0;
    if (CurrentReader->GetNumber(number, at_end)) point_net = static_cast<uint16_t>(number);
  }
  CurrentReader->NextStatement();
  Apply();
  return true;
}

void MainAddressStatement::Apply() {
  PString via = "\x01Via ";
  via += Address_To_Str(address);
  if (via.size() > 80) via.truncate(80);
  if (domain) {
    via += "@";
    via += domain.view();
    if (via.size() > 80) via.truncate(80);
  }
  MainViaText = via;
  MainAddress = address;
  MainDomain = domain ? PString(domain.view()) : PString();
  if (point_net != 0) PointNet = point_net;
}

bool MainAddressStatement::Execute(Message&) {
  Apply();
  return true;
}

void MainAddressStatement::Done() {
  domain.reset();
  Statement::Done();
}

// --- SHARING ---

bool SharingStatement::Sharing_Init(uint16_t statement_code, Statement* scope) {
  if (!Init(statement_code, scope)) return false;
  if (!Read_Yes_No(statement_code, setting)) return false;
  bool at_end = false;
  int16_t number = 0;
  // The first number is read and not used; the others act at once.
  if (CurrentReader->GetNumber(number, at_end) && CurrentReader->GetNumber(number, at_end)) {
    LockRetryLimit = static_cast<uint16_t>(number);
    if (CurrentReader->GetNumber(number, at_end)) LockWaitTicks = static_cast<uint16_t>(number);
  }
  PString extra;
  if (CurrentReader->GetWord(extra, 255)) {
    Report_Error(353, extra.view());
    return false;
  }
  Apply();
  CurrentReader->NextStatement();
  return true;
}

void SharingStatement::Apply() {
  if (setting == SharingEnabled) return;
  SharingEnabled = setting;
  if (setting) {
    Sharing_On();
    Log_Line("Sharing Enabled ", '@');
  } else {
    Sharing_Off();
    Log_Line("Sharing Disabled ", '@');
  }
}

bool SharingStatement::Execute(Message&) {
  Apply();
  return true;
}

// --- BINKLEY ---

bool BinkleyStatement::Binkley_Init(uint16_t statement_code, Statement* scope) {
  if (!Init(statement_code, scope)) return false;
  if (!Read_Yes_No(statement_code, setting)) return false;
  Apply();
  CurrentReader->NextStatement();
  return true;
}

void BinkleyStatement::Apply() {
  if (setting == BinkleyMode) return;
  BinkleyMode = setting;
  Log_Line(setting ? "Binkley mode enabled " : "Binkley mode disabled ", '@');
}

bool BinkleyStatement::Execute(Message&) {
  Apply();
  return true;
}

}  // namespace zelnor
