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
  PString config_file_name = "Zelnor.cfg";  // "/C"
  bool debug_run = false;                   // "/D"
  bool force_compile = false;               // "/F"
  bool force_nodelist_compile = false;      // "/N"
  bool auto_create_paths = false;           // "/P"
  bool no_timestamp_check = false;          // "/X"
  uint16_t point_net = 65535;               // POINTNET
  StartTimeRec start_time;
  std::vector<BlockRequest> block_requests;
  int32_t start_max_avail = 0;
  int32_t start_mem_avail = 0;
  PString home_directory;  // ends in a separator
  // Parts an address text leaves out: 0:0/0.0, set at start-up.
  NetAddress default_address;
};

// What the configuration set: its reading and the settings statements.
struct ConfigurationSettings {
  bool config_read_to_end = false;
  bool compiling_configuration = false;
  PString include_path;
  PString template_path;
  PString timestamp_path;
  NetAddress main_address;
  PString main_domain;
  PString main_via_text = "\x01Via UNKNOWN ";  // until MAINADDRESS sets it
  PString sysop_name = "Sysop";
  bool binkley_mode = false;
  // The log's layout and filter (LOGFILE).
  uint16_t log_style = 1;     // 1 or 2
  PString log_marker_filter;  // markers whose lines are not written
  // Seconds to add to local time to get UTC (west of Greenwich is
  // positive), and at most 3 characters of zone name ("UTC" when TZ gives
  // an offset) appended to the date texts when not empty. Set from TZ by
  // Timezone_Init; the TIMEZONE statement may replace them.
  int32_t time_zone_offset = 0;
  PString time_zone_name;
  // While set, Expand_Env leaves %NAME% as written (an internal reader over
  // text that came with a message).
  bool environment_expansion_off = false;
  // The packed time stamp of the running program file, and the
  // configuration file's name without directory and extension (the loader).
  uint32_t program_time = 0;
  PString config_base_name;
};

// The run's counters.
struct RunCounters {
  uint32_t messages_read = 0;     // messages
  uint32_t messages_written = 0;  // messages
  uint16_t error_level = 0;       // file statements (actions)
  uint32_t packet_counter = 0;    // packet and interim names (outbound)
  uint16_t call_depth = 0;        // CALLs under way (engine)
  uint16_t template_depth = 0;    // template expansions under way, nested
};

// The error state (base/log).
struct ErrorState {
  bool error_flag = false;
  // Every error reported (Report_Error and Show_Error), so that a part of
  // the run can tell whether it went wrong.
  uint32_t error_reports = 0;
  // The code the process ends with (base/exit_chain; exit procedures may
  // change it).
  int exit_code = 0;
};

// Sharing and lock waits (base/file_access).
struct LockWaitSettings {
  bool sharing_enabled = true;
  uint16_t lock_retry_limit = 20;
  uint16_t lock_wait_ticks = 36;  // ticks of 1/18 s
  // The quiet wait of the message bases (Held_File_Wait): attempts, and the
  // sleep between two of them.
  uint16_t base_lock_tries = 150;
  uint16_t base_lock_pause_ms = 100;
};

extern CommandLineSettings CommandLine;
extern ConfigurationSettings Configuration;
extern RunCounters Counters;
extern ErrorState Errors;
extern LockWaitSettings LockWaits;

// Every group back to its start values.
void Globals_Reset();

inline PString& ConfigFileName = CommandLine.config_file_name;
inline bool& DebugRun = CommandLine.debug_run;
inline bool& ForceCompile = CommandLine.force_compile;
inline bool& ForceNodelistCompile = CommandLine.force_nodelist_compile;
inline bool& AutoCreatePaths = CommandLine.auto_create_paths;
inline bool& NoTimestampCheck = CommandLine.no_timestamp_check;
inline uint16_t& PointNet = CommandLine.point_net;
inline StartTimeRec& StartTime = CommandLine.start_time;
inline std::vector<BlockRequest>& BlockRequests = CommandLine.block_requests;
inline int32_t& StartMaxAvail = CommandLine.start_max_avail;
inline int32_t& StartMemAvail = CommandLine.start_mem_avail;
inline PString& HomeDirectory = CommandLine.home_directory;
inline NetAddress& DefaultAddress = CommandLine.default_address;

inline bool& ConfigReadToEnd = Configuration.config_read_to_end;
inline bool& CompilingConfiguration = Configuration.compiling_configuration;
inline PString& IncludePath = Configuration.include_path;
inline PString& TemplatePath = Configuration.template_path;
inline PString& TimestampPath = Configuration.timestamp_path;
inline NetAddress& MainAddress = Configuration.main_address;
inline PString& MainDomain = Configuration.main_domain;
inline PString& MainViaText = Configuration.main_via_text;
inline PString& SysopName = Configuration.sysop_name;
inline bool& BinkleyMode = Configuration.binkley_mode;
inline uint16_t& LogStyle = Configuration.log_style;
inline PString& LogMarkerFilter = Configuration.log_marker_filter;
inline int32_t& TimeZoneOffset = Configuration.time_zone_offset;
inline PString& TimeZoneName = Configuration.time_zone_name;
inline bool& EnvironmentExpansionOff = Configuration.environment_expansion_off;
inline uint32_t& ProgramTime = Configuration.program_time;
inline PString& ConfigBaseName = Configuration.config_base_name;

inline uint32_t& MessagesRead = Counters.messages_read;
inline uint32_t& MessagesWritten = Counters.messages_written;
inline uint16_t& ErrorLevel = Counters.error_level;
inline uint32_t& PacketCounter = Counters.packet_counter;
inline uint16_t& CallDepth = Counters.call_depth;
inline uint16_t& TemplateDepth = Counters.template_depth;

inline bool& ErrorFlag = Errors.error_flag;
inline uint32_t& ErrorReports = Errors.error_reports;
inline int& ExitCode = Errors.exit_code;

inline bool& SharingEnabled = LockWaits.sharing_enabled;
inline uint16_t& LockRetryLimit = LockWaits.lock_retry_limit;
inline uint16_t& LockWaitTicks = LockWaits.lock_wait_ticks;
inline uint16_t& BaseLockTries = LockWaits.base_lock_tries;
inline uint16_t& BaseLockPauseMs = LockWaits.base_lock_pause_ms;

}  // namespace zelnor
