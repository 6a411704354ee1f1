#include "base/globals.h"

namespace zelnor {

PString ConfigFileName = "Zelnor.cfg";
bool DebugRun = false;
bool ForceCompile = false;
bool ForceNodelistCompile = false;
bool AutoCreatePaths = false;
bool NoTimestampCheck = false;
uint16_t PointNet = 65535;
StartTimeRec StartTime;
std::vector<BlockRequest> BlockRequests;

int32_t StartMaxAvail = 0;
int32_t StartMemAvail = 0;
PString HomeDirectory;

bool SharingEnabled = true;
uint16_t LockRetryLimit = 20;
uint16_t LockWaitTicks = 36;

bool ErrorFlag = false;

bool ConfigReadToEnd = false;
bool CompilingConfiguration = false;
PString IncludePath;
PString TemplatePath;
PString TimestampPath;

NetAddress DefaultAddress;

NetAddress MainAddress;
PString MainDomain;
PString MainViaText = "\x01Via UNKNOWN ";  // until MAINADDRESS sets it
PString SysopName = "Sysop";
bool BinkleyMode = false;

uint32_t MessagesRead = 0;
uint32_t MessagesWritten = 0;

uint16_t ErrorLevel = 0;

uint32_t PacketCounter = 0;

}  // namespace zelnor
