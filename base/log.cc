#include "base/log.h"

#include "base/date_text.h"
#include "base/date_time.h"
#include "base/error_texts.h"
#include "base/file_access.h"
#include "base/file_info.h"
#include "base/globals.h"
#include "base/numbers.h"
#include "base/strings.h"
#include "platform/console.h"
#include "platform/file_io.h"
#include "platform/simple_file.h"

namespace zelnor {

LogFile TheLog;

namespace {

// Lines end in LF, as the tools that read a log on Linux expect.
constexpr std::string_view kLineEnd = "\n";

// Right-aligned in at least 6 columns.
std::string Pad6(int32_t value) {
  std::string text(Int_To_Str(value).view());
  if (text.size() < 6) text.insert(0, 6 - text.size(), ' ');
  return text;
}

std::string Begin_Line() {
  ClockReading now = Read_Clock();
  std::string line(kLineEnd);
  if (LogStyle == 2) {
    line += "+ ";
    line += Log_Stamp().view();
    line += " ZLNR begin, ";
  } else {
    line += "----------  ";
    line += DayNames[now.weekday % 7];
    line += " ";
    line += Int_To_Str_Zero(now.day, 2).view();
    line += " ";
    line += MonthNames[now.month >= 1 && now.month <= 12 ? now.month : 0];
    line += " ";
    line += Int_To_Str_Zero(now.year % 100, 2).view();
    line += ", ";
  }
  line += TheLog.version_text;
  line += kLineEnd;
  return line;
}

}  // namespace

std::string Screen_Safe_Text(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    unsigned char b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) c = '#';
  }
  return out;
}

void Show_Error(uint16_t code, std::string_view detail) {
  ++ErrorReports;
  PString error_text = Error_Text(code);
  Console_Line_End();
  Console_Write(error_text.view());
  Console_Write(Screen_Safe_Text(detail));
  Console_Line_End();
  Console_Flush();
  Log_Line((error_text + detail).view(), '!');
}

void Report_Error(uint16_t code, std::string_view detail) {
  ErrorFlag = true;
  Show_Error(code, detail);
}

void Log_Line(std::string_view text, char marker) {
  if (!LogIsOpen) return;
  if (!PendingLogHeader.empty()) {
    PString heading = PendingLogHeader;
    PendingLogHeader.clear();  // emptied even when the filter drops it
    Log_Write(heading.view(), '"');
  }
  Log_Write(text, marker);
}

void Log_Write(std::string_view text, char marker) {
  if (LogMarkerFilter.view().find(marker) != std::string_view::npos) return;
  // The time text is made once a second; the line is built in one buffer
  // kept for the run.
  static std::string line;
  static std::string stamp;
  static ClockReading stamped{};
  static int stamped_style = -1;
  const ClockReading now = Read_Clock();
  if (stamped_style != LogStyle || now.second != stamped.second || now.minute != stamped.minute ||
      now.hour != stamped.hour || now.day != stamped.day || now.month != stamped.month ||
      now.year != stamped.year) {
    stamp = LogStyle == 2 ? std::string(Log_Stamp(now).view()) + " ZLNR "
                          : std::string(Time_Text(now).view()) + "  ";
    stamped = now;
    stamped_style = LogStyle;
  }
  line.assign(1, marker);
  line += ' ';
  line += stamp;
  for (char c : text) line += static_cast<unsigned char>(c) < 32 ? '#' : c;
  if (line.size() > PString::kMax - kLineEnd.size()) line.resize(PString::kMax - kLineEnd.size());
  line += kLineEnd;
  Simple_Write(TheLog.handle, line);  // a failed line is not reported
}

bool Log_Open(std::string_view name, std::string_view version, std::string_view filter, bool banner) {
  LogMarkerFilter = filter;
  // A new log is named in lower case; an existing one keeps its name.
  const PString named = New_Name_Case(name);
  name = named.view();
  PString full = Simple_Full_Path(name);
  if (LogIsOpen) {
    if (Str_Equal_Nocase(full.view(), TheLog.path.view())) return true;
    Log_Close();
  }
  TheLog.path = full;
  TheLog.path.truncate(254);
  LogIsOpen = false;

  // Read-write deny-write: two copies writing one log wait for each other.
  // The open creates a missing log and reports its own failures. A wait
  // for another copy's lock that gives up is only shown there; a log that
  // cannot be had must still fail the run.
  // The log is named in the configuration alone: a link there is one the
  // sysop made (into the system's log folder), and is followed.
  FileRec opened;
  if (!File_Open_Wait(opened, name, static_cast<uint16_t>(OpenReadWriteDenyWrite | kOpenFollowLink))) {
    ErrorFlag = true;
    return false;
  }
  TheLog.handle = opened.handle;
  opened.handle = -1;  // the log keeps the descriptor until Log_Close
  Simple_Seek_Text_End(TheLog.handle);
  LogIsOpen = true;
  if (!banner) return true;

  TheLog.version_text = std::string(version.substr(0, 254));
  uint16_t error = Simple_Write(TheLog.handle, Begin_Line());
  if (error != 0) {
    Report_Error(error, name);
    Log_Close();
    return true;
  }
  std::string opening =
      "Max : " + Pad6(StartMaxAvail) + "  Mem : " + Pad6(StartMemAvail) + " Logfile opened ";
  if (CompilingConfiguration) opening += " - Compiling";
  Log_Line(opening, '@');
  Log_Line((PString("Configuration : ") + ConfigFileName).view(), '@');
  return true;
}

void Log_Close() {
  if (!LogIsOpen) return;
  LogIsOpen = false;
  Simple_Close(TheLog.handle);
}

void Log_End_Line() {
  if (!LogIsOpen || LogStyle != 2) return;
  std::string line = "+ ";
  line += Log_Stamp().view();
  line += " ZLNR end, ";
  line += TheLog.version_text;
  line += kLineEnd;
  Simple_Write(TheLog.handle, line);
}

PString Log_Stamp() { return Log_Stamp(Read_Clock()); }

PString Log_Stamp(const ClockReading& now) {
  PString stamp = Int_To_Str_Zero(now.day, 2);
  stamp += " ";
  stamp += MonthNames[now.month >= 1 && now.month <= 12 ? now.month : 0];
  stamp += " ";
  stamp += Time_Text(now);
  return stamp;
}

}  // namespace zelnor
