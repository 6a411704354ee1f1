// Program-wide settings and counters that several modules read.
//
// Each setting has one owner that writes it (named beside it); everyone
// else only reads. Keeping them in one place lets a module read a setting
// before the module that owns it exists.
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
inline constexpr const char* ProgramLogVersion = "Zelnor 2.0-OS2/SP";

// --- Command line (engine/command_line) ---
extern PString ConfigFileName;       // "/C", default "Zelnor.cfg"
extern bool DebugRun;                // "/D"
extern bool ForceCompile;            // "/F"
extern bool ForceNodelistCompile;    // "/N"
extern bool AutoCreatePaths;         // "/P"
extern bool NoTimestampCheck;        // "/X"
extern uint16_t PointNet;            // POINTNET, default 65535

struct StartTimeRec {
  uint16_t hour = 0, minute = 0, second = 0, hundredths = 0;
};
extern StartTimeRec StartTime;

// One block request of the command line: a block name and its values.
struct BlockRequest {
  bool found = false;
  HeapString text;
};
extern std::vector<BlockRequest> BlockRequests;

// --- Main program ---
extern int32_t StartMaxAvail;
extern int32_t StartMemAvail;
extern PString HomeDirectory;        // ends in a separator

// --- Sharing and lock waits (base/file_access) ---
extern bool SharingEnabled;
extern uint16_t LockRetryLimit;      // default 20
extern uint16_t LockWaitTicks;       // ticks of 1/18 s, default 36

// --- Errors and the log (base/log) ---
extern bool ErrorFlag;

// --- Configuration (engine) ---
extern bool ConfigReadToEnd;
extern bool CompilingConfiguration;
extern PString IncludePath;
extern PString TemplatePath;
extern PString TimestampPath;

// --- Addresses (base/address) ---
// Parts an address text leaves out: 0:0/0.0, set at start-up, never changed.
extern NetAddress DefaultAddress;

// --- Settings statements (engine) ---
extern NetAddress MainAddress;
extern PString MainDomain;
extern PString MainViaText;
extern PString SysopName;            // default "Sysop"
extern bool BinkleyMode;

// --- Run statistics (messages) ---
extern uint32_t MessagesRead;
extern uint32_t MessagesWritten;

// --- File statements (actions) ---
extern uint16_t ErrorLevel;

// --- Packets (outbound) ---
extern uint32_t PacketCounter;

}  // namespace zelnor
