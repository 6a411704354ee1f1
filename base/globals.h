// Program-wide settings and counters that several modules read.
//
// They stand in a few groups, each one struct: what the command line set,
// the settings the configuration set, the run's counters, the error state
// and the lock-wait settings. Each setting has one owner that writes it
// (named beside it); everyone else only reads. Modules use the names below,
// which stand for the members; a test starts from a fresh run by assigning
// a default-made group (Globals_Reset).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/heap_string.h"
#include "base/pstring.h"
#include "base/types.h"

namespace zelnor {

// Program name and version texts.
inline constexpr const char* ProgramVersion = "2.0";
inline constexpr const char* ProgramTitle = "Zelnor 2.0";
inline constexpr const char* ProgramLogVersion = "Zelnor 2.0-Linux";

struct StartTimeRec {
  uint16_t hour = 0, minute = 0, second = 0, hundredths = 0;
};

// One block request of the command line: a block name and its values.
struct BlockRequest {
  bool found = false;
  HeapString text;
};

// What the command line and the start-up set (app/command_line, the main
// program).
struct CommandLineSettings {
  PString ConfigFileName = "Zelnor.cfg";  // "/C"
  bool DebugRun = false;                  // "/D"
  bool ForceCompile = false;              // "/F"
  bool ForceNodelistCompile = false;      // "/N"
  bool AutoCreatePaths = false;           // "/P"
  bool NoTimestampCheck = false;          // "/X"
  uint16_t PointNet = 65535;              // POINTNET
  StartTimeRec StartTime;
  std::vector<BlockRequest> BlockRequests;
  int32_t StartMaxAvail = 0;
  int32_t StartMemAvail = 0;
  PString HomeDirectory;  // ends in a separator
  // Parts an address text leaves out: 0:0/0.0, set at start-up.
  NetAddress DefaultAddress;
};

// What the configuration set: its reading and the settings statements.
struct ConfigurationSettings {
  bool ConfigReadToEnd = false;
  bool CompilingConfiguration = false;
  PString IncludePath;
  PString TemplatePath;
  PString TimestampPath;
  NetAddress MainAddress;
  PString MainDomain;
  PString MainViaText = "\x01Via UNKNOWN ";  // until MAINADDRESS sets it
  PString SysopName = "Sysop";
  bool BinkleyMode = false;
  // The log's layout and filter (LOGFILE).
  uint16_t LogStyle = 1;    // 1 or 2
  PString LogMarkerFilter;  // markers whose lines are not written
  // Seconds to add to local time to get UTC (west of Greenwich is
  // positive), and at most 3 characters of zone name ("UTC" when TZ gives
  // an offset) appended to the date texts when not empty. Set from TZ by
  // Timezone_Init; the TIMEZONE statement may replace them.
  int32_t TimeZoneOffset = 0;
  PString TimeZoneName;
  // While set, Expand_Env leaves %NAME% as written (an internal reader over
  // text that came with a message).
  bool EnvironmentExpansionOff = false;
  // The packed time stamp of the running program file, and the
  // configuration file's name without directory and extension (the loader).
  uint32_t ProgramTime = 0;
  PString ConfigBaseName;
};

// The run's counters.
struct RunCounters {
  uint32_t MessagesRead = 0;     // messages
  uint32_t MessagesWritten = 0;  // messages
  uint16_t ErrorLevel = 0;       // file statements (actions)
  uint32_t PacketCounter = 0;    // packet and interim names (outbound)
  uint16_t CallDepth = 0;        // CALLs under way (engine)
  uint16_t TemplateDepth = 0;    // template expansions under way, nested
};

// The error state (base/log).
struct ErrorState {
  bool ErrorFlag = false;
  // Every error reported (Report_Error and Show_Error), so that a part of
  // the run can tell whether it went wrong.
  uint32_t ErrorReports = 0;
  // The code the process ends with (base/exit_chain; exit procedures may
  // change it).
  int ExitCode = 0;
};

// Sharing and lock waits (base/file_access).
struct LockWaitSettings {
  bool SharingEnabled = true;
  uint16_t LockRetryLimit = 20;
  uint16_t LockWaitTicks = 36;  // ticks of 1/18 s
  // The quiet wait of the message bases (Held_File_Wait): attempts, and the
  // sleep between two of them.
  uint16_t BaseLockTries = 150;
  uint16_t BaseLockPauseMs = 100;
};

extern CommandLineSettings CommandLine;
extern ConfigurationSettings Configuration;
extern RunCounters Counters;
extern ErrorState Errors;
extern LockWaitSettings LockWaits;

// Every group back to its start values.
void Globals_Reset();

inline PString& ConfigFileName = CommandLine.ConfigFileName;
inline bool& DebugRun = CommandLine.DebugRun;
inline bool& ForceCompile = CommandLine.ForceCompile;
inline bool& ForceNodelistCompile = CommandLine.ForceNodelistCompile;
inline bool& AutoCreatePaths = CommandLine.AutoCreatePaths;
inline bool& NoTimestampCheck = CommandLine.NoTimestampCheck;
inline uint16_t& PointNet = CommandLine.PointNet;
inline StartTimeRec& StartTime = CommandLine.StartTime;
inline std::vector<BlockRequest>& BlockRequests = CommandLine.BlockRequests;
inline int32_t& StartMaxAvail = CommandLine.StartMaxAvail;
inline int32_t& StartMemAvail = CommandLine.StartMemAvail;
inline PString& HomeDirectory = CommandLine.HomeDirectory;
inline NetAddress& DefaultAddress = CommandLine.DefaultAddress;

inline bool& ConfigReadToEnd = Configuration.ConfigReadToEnd;
inline bool& CompilingConfiguration = Configuration.CompilingConfiguration;
inline PString& IncludePath = Configuration.IncludePath;
inline PString& TemplatePath = Configuration.TemplatePath;
inline PString& TimestampPath = Configuration.TimestampPath;
inline NetAddress& MainAddress = Configuration.MainAddress;
inline PString& MainDomain = Configuration.MainDomain;
inline PString& MainViaText = Configuration.MainViaText;
inline PString& SysopName = Configuration.SysopName;
inline bool& BinkleyMode = Configuration.BinkleyMode;
inline uint16_t& LogStyle = Configuration.LogStyle;
inline PString& LogMarkerFilter = Configuration.LogMarkerFilter;
inline int32_t& TimeZoneOffset = Configuration.TimeZoneOffset;
inline PString& TimeZoneName = Configuration.TimeZoneName;
inline bool& EnvironmentExpansionOff = Configuration.EnvironmentExpansionOff;
inline uint32_t& ProgramTime = Configuration.ProgramTime;
inline PString& ConfigBaseName = Configuration.ConfigBaseName;

inline uint32_t& MessagesRead = Counters.MessagesRead;
inline uint32_t& MessagesWritten = Counters.MessagesWritten;
inline uint16_t& ErrorLevel = Counters.ErrorLevel;
inline uint32_t& PacketCounter = Counters.PacketCounter;
inline uint16_t& CallDepth = Counters.CallDepth;
inline uint16_t& TemplateDepth = Counters.TemplateDepth;

inline bool& ErrorFlag = Errors.ErrorFlag;
inline uint32_t& ErrorReports = Errors.ErrorReports;
inline int& ExitCode = Errors.ExitCode;

inline bool& SharingEnabled = LockWaits.SharingEnabled;
inline uint16_t& LockRetryLimit = LockWaits.LockRetryLimit;
inline uint16_t& LockWaitTicks = LockWaits.LockWaitTicks;
inline uint16_t& BaseLockTries = LockWaits.BaseLockTries;
inline uint16_t& BaseLockPauseMs = LockWaits.BaseLockPauseMs;

}  // namespace zelnor
