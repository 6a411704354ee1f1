#include "base/mail_names.h"

#include <cstdint>

#include "base/globals.h"
#include "base/log.h"
#include "base/pstring.h"
#include "platform/file_stat.h"
#include "platform/link_walk.h"

namespace zelnor {

namespace {

uint64_t Identity_Of(std::string_view name) {
  FileTimes times;
  return Platform_File_Times(name, times) == 0 ? times.identity : 0;
}

}  // namespace

bool Names_Run_File(std::string_view name) {
  const uint64_t identity = Identity_Of(name);
  if (identity == 0) return false;
  // The open log is asked through its descriptor: the name it was opened
  // by may lead elsewhere by now.
  if (LogIsOpen && TheLog.handle != kNoHandle) {
    FileTimes times;
    if (Platform_Handle_Times(TheLog.handle, times) == 0 && times.identity == identity) return true;
  }
  // The compiled files as the configuration loader names them: beside the
  // configuration in the home folder.
  if (Identity_Of(ConfigFileName.view()) == identity) return true;
  if (ConfigBaseName.empty()) return false;
  const PString compiled = HomeDirectory + ConfigBaseName;
  return Identity_Of((compiled + ".CTX").view()) == identity ||
         Identity_Of((compiled + ".CTI").view()) == identity;
}

bool Mail_Name_Allowed(std::string_view name, std::size_t from) {
  if (from < name.size() && Platform_Path_Has_Link(name, from)) return false;
  return !Names_Run_File(name);
}

}  // namespace zelnor
