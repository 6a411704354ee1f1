// Error reports and the log.
//
// Every failure is reported through Report_Error or Show_Error, and every
// log line is written through Log_Line. The log is one text file, kept open
// from the LOGFILE statement to the end of the run and written one
// unbuffered line at a time (one write call each), in one of two styles:
//   style 1 (FRONTDOOR): "M hh:mm:ss  text"
//   style 2 (BINKLEY):   "M DD Mon hh:mm:ss ZLNR text"
// Each line carries a one-character marker; lines whose marker is in the
// filter are dropped. Nothing is logged while the log is closed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/globals.h"
#include "base/pstring.h"
#include "platform/clock.h"
#include "platform/simple_file.h"

namespace zelnor {

// ErrorFlag and ErrorReports live in base/globals.h (the error state),
// LogStyle and LogMarkerFilter there too (the configuration's).

// The log file of the run; Log_Open and Log_Close keep it.
struct LogFile {
  bool is_open = false;
  PString path;              // full path of the open log, at most 254 characters
  std::string version_text;  // version of the begin and end lines
  SimpleHandle handle = kNoHandle;
  // Heading of the message at hand: written with marker '"' before the next
  // logged line, then emptied. Set by the message loop and the packet code.
  PString pending_header;
};
extern LogFile TheLog;
inline bool& LogIsOpen = TheLog.is_open;
inline PString& PendingLogHeader = TheLog.pending_header;

// Sets ErrorFlag, then reports as Show_Error does.
void Report_Error(uint16_t code, std::string_view detail);

// Screen: a line end, the error text of `code` and the detail (control
// characters shown as '#'), a line end. Log: the same text with marker '!'.
// Leaves ErrorFlag alone.
void Show_Error(uint16_t code, std::string_view detail);

// Writes one ordinary line; first the pending heading, when there is one.
void Log_Line(std::string_view text, char marker);

// The formatter and writer behind Log_Line: filter, '#' for control
// characters, the layout of LogStyle, cut to 255 bytes with the LF.
void Log_Write(std::string_view text, char marker);

// Opens the log on `name` (created when missing) behind its last byte that
// is not ^Z, and sets the filter. The same file already open: only the
// filter changes. Another file open: that one is closed first. With
// `banner`: the begin line and the two opening lines. False only when the
// file can be neither opened nor created (reported with Report_Error).
bool Log_Open(std::string_view name, std::string_view version, std::string_view filter, bool banner);

// Closes the log when it is open.
void Log_Close();

// Style 2 only, when the log is open: the end line.
void Log_End_Line();

// "DD Mon hh:mm:ss" (now, or of a clock reading).
PString Log_Stamp();
PString Log_Stamp(const ClockReading& now);

// The text with every control character (below 0x20, and 0x7F) replaced by
// '#', for the screen: text from outside must not reach the terminal as
// escape sequences. Bytes 0x80-0xFF stay.
std::string Screen_Safe_Text(std::string_view text);

}  // namespace zelnor
