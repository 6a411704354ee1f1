// The settings statements: where included files, templates and scan time
// stamps are found, the time-zone offset, the log, this system's main
// address, the sharing setting and the Binkley mode.
//
// Each applies itself while it is read, so that the rest of the
// configuration is read under it (the log is open for later errors, the
// main address known to areas built later), and again when the run reaches
// it, except INCLUDEPATH, which matters only while reading. All but
// TIMEZONE stand at the top level only. A constructor that misses a
// required word fails without a report (the factory reports error 1000).
#pragma once

#include <cstdint>

#include "base/heap_string.h"
#include "base/pstring.h"
#include "base/types.h"
#include "core/statement.h"

namespace zelnor {

// INCLUDEPATH <path>: IncludePath := the path at once; nothing at run time.
class IncludePathStatement : public Statement {
 public:
  // The directory is tested as for a path statement (made with /P, error 3
  // otherwise, not tested with /D). No word: nothing changes.
  bool Includepath_Init(uint16_t statement_code, Statement* scope);
  void Done() override;

  HeapString path;
};

// TIMESTAMPPATH <path>: TimestampPath, when read and when run.
class TimestampPathStatement : public PathStatement {
 public:
  bool Timestamppath_Init(uint16_t statement_code, Statement* scope);
  bool Execute(Message& message) override;
};

// TEMPLATEPATH <path>: TemplatePath, when read and when run.
class TemplatePathStatement : public PathStatement {
 public:
  bool Templatepath_Init(uint16_t statement_code, Statement* scope);
  bool Execute(Message& message) override;
};

// TIMEZONE <minutes> [<from> <to>]: the offset from local time to UTC,
// optionally only between two dates (day and month as written, the year as
// written or the current one).
class TimeZoneStatement : public Statement {
 public:
  // The offset's marker for "not in force today".
  static constexpr int32_t kNotInForce = 2147483647;

  // Error 355 " reading date" without the second date; error 355
  // "Timezon invalid" for an offset in force of a whole day or more.
  bool Timezone_Setting_Init(uint16_t statement_code, Statement* scope);
  // In force: TimeZoneOffset := offset and TimeZoneName := "UTC".
  bool Execute(Message& message) override;

  int32_t offset = kNotInForce;  // seconds
};

// LOGFILE [FRONTDOOR|BINKLEY] [<path> [<filter>]]: opens the log (with its
// begin lines when read, without them when run); without a path it closes
// the log.
class LogFileStatement : public Statement {
 public:
  // Fails (without ending the line) when the log cannot be opened; the
  // log reported that itself.
  bool Logfile_Init(uint16_t statement_code, Statement* scope);
  bool Execute(Message& message) override;

  PString path;
  PString filter;
  uint16_t style = 1;
};

// MAINADDRESS <address> [<domain> [<point net>]]: this system's main
// address, MainDomain, MainViaText and, when not 0, PointNet.
class MainAddressStatement : public Statement {
 public:
  bool Mainaddress_Init(uint16_t statement_code, Statement* scope);
  bool Execute(Message& message) override;
  void Done() override;

  // Executed with no message while the line is read.
  void Apply();

  NetAddress address;
  HeapString domain;  // absent when not given
  uint16_t point_net = 0;
};

// SHARING <yes|no> [<n> [<retries> [<ticks>]]]: switches the open-mode table
// between the share values and the bare access values, with a log line,
// when the setting differs from SharingEnabled.
class SharingStatement : public Statement {
 public:
  // Error 353 with the word when a word follows the numbers.
  bool Sharing_Init(uint16_t statement_code, Statement* scope);
  bool Execute(Message& message) override;
  void Apply();

  bool setting = true;
};

// BINKLEY <yes|no>: the Binkley mode (^ and # before attached file names),
// with a log line when it changes.
class BinkleyStatement : public Statement {
 public:
  bool Binkley_Init(uint16_t statement_code, Statement* scope);
  bool Execute(Message& message) override;
  void Apply();

  bool setting = false;
};

}  // namespace zelnor
