#include "base/file_info.h"

#include <cstdint>
#include <string>

#include "base/date_time.h"
#include "base/error_codes.h"
#include "base/file_access.h"
#include "base/file_ops.h"
#include "base/globals.h"
#include "base/log.h"
#include "base/numbers.h"
#include "base/strings.h"
#include "base/tokeniser.h"
#include "platform/dir_search.h"
#include "platform/file_io.h"
#include "platform/path_ops.h"
#include "platform/path_resolve.h"

namespace zelnor {

namespace {

// The last match of a search with the attributes 0x37, or null.
bool Last_Match(std::string_view name, FoundEntry& out) {
  DirSearch search;
  if (search.First(name, 0x37) != 0) return false;
  out = search.Entries().back();
  return true;
}

// The directory part of a path: everything up to its last separator.
PString Directory_Part(std::string_view path) {
  std::size_t slash = path.find_last_of("/\\");
  if (slash == std::string_view::npos) return PString();
  return PString(path.substr(0, slash + 1));
}

}  // namespace

uint32_t File_Time(std::string_view name) {
  FoundEntry e;
  return Last_Match(name, e) ? e.time : 0;
}

bool File_Set_Time(std::string_view name, uint32_t stamp, bool* not_plain, bool follow_link) {
  // A writing open creates a missing file without emptying one that another
  // process made in between.
  FileRec f;
  const uint16_t mode = static_cast<uint16_t>(OpenReadWriteDenyNone | (follow_link ? kOpenFollowLink : 0));
  if (!File_Open_Wait(f, name, mode, not_plain)) return false;
  const uint16_t code = Platform_Set_File_Time(f.handle, stamp);
  if (code != 0) Report_Error(Result_Code(code), name);
  return File_Close(f, name) && code == 0;
}

bool File_Touch(std::string_view name, bool* not_plain, bool follow_link) {
  DateTimeRec now;
  DateTime_Now(now);
  return File_Set_Time(name, DateTime_Pack(now), not_plain, follow_link);
}

int32_t File_Age(std::string_view name) {
  uint32_t stamp = File_Time(name);
  if (stamp == 0) return 0;
  DateTimeRec now, then;
  DateTime_Now(now);
  DateTime_Unpack(stamp, then);
  uint32_t a =
      static_cast<uint32_t>(Date_To_Unix(now.second, now.minute, now.hour, now.day, now.month, now.year));
  uint32_t b = static_cast<uint32_t>(
      Date_To_Unix(then.second, then.minute, then.hour, then.day, then.month, then.year));
  return static_cast<int32_t>(a - b);
}

int32_t Files_Size(std::string_view list) {
  int64_t total = 0;
  uint16_t pos = 1;
  PString mask;
  while (Get_Word(list, pos, mask, 255)) {
    DirSearch search;
    if (search.First(mask.view(), 0x37) != 0) continue;
    for (const FoundEntry& e : search.Entries()) total += e.size;
  }
  return total > INT32_MAX ? INT32_MAX : static_cast<int32_t>(total);
}

uint16_t File_Attr(std::string_view name) {
  FoundEntry e;
  return Last_Match(name, e) ? e.attributes : 0;
}

bool File_Set_Attr_Wait(std::string_view name, uint16_t attributes) {
  // Only a name that is really missing is passed over: a listing that fails
  // must not pass for one, or a protection would silently stay unchanged.
  DirSearch search;
  const uint16_t listed = search.First(name, kListEveryEntry);
  if (listed != os2::kOk && listed != os2::kFileNotFound && listed != os2::kPathNotFound &&
      listed != os2::kNoMoreFiles) {
    Report_Error(listed, name);
    return false;
  }
  bool file = false;
  for (const FoundEntry& e : search.Entries())
    if ((e.attributes & kListEveryEntry & ~kListEveryFile) == 0) file = true;  // not a directory
  if (!file) return true;
  auto attempt = [&]() -> uint16_t { return Result_Code(Platform_Set_Attributes(name, attributes)); };
  bool gave_up = false;
  uint16_t code = Lock_Wait_Loop(attempt, false, name, gave_up);
  if (code == 0) return true;
  // A link is refused as a writing open refuses it.
  if (code == os2::kNotPlainFile) code = os2::kAccessDenied;
  if (gave_up) {
    PString d = Int_To_Str(code);
    d += " ";
    d += " Changing Attr ";
    d += name;
    Report_Error(code, d.view());
  } else {
    Report_Error(code, name);
  }
  return false;
}

bool Make_Path(std::string_view given) {
  PString path(given);
  // A trailing separator would name the same directory again.
  while (path.size() > 1 && (path[path.size() - 1] == '/' || path[path.size() - 1] == '\\'))
    path.truncate(path.size() - 1);
  PString parent = Directory_Part(path.view());
  Strip_Backslash(parent);
  // The root (an empty parent after stripping) is never created; every other
  // missing parent is, also a one-letter directory below the root.
  if (!parent.empty() && parent.size() < path.size() && !File_Exists(parent.view(), 0x20, 0x10)) {
    if (!Make_Path(parent.view())) return false;
  }
  uint16_t code = Platform_Make_Dir(New_Name_Case(path.view()).view());
  if (code != 0) {
    Report_Error(code, path.view());
    return false;
  }
  return true;
}

PString New_Name_Case(std::string_view path) {
  PString name(path);
  if (File_Exists(path, 0x37, 0)) {
    // Used under its name on disk, the name the log shows.
    ResolvedPath found = Resolve_Path(path);
    if (found.exists && found.path.size() <= PString::kMax) name = std::string_view(found.path);
    return name;
  }
  // The deepest directory above that exists keeps its name on disk; every
  // part below it is new and made in lower case.
  std::size_t start = 0;
  PString head;
  for (std::size_t cut = name.view().find_last_of("/\\"); cut != std::string_view::npos && cut > 0;
       cut = name.view().find_last_of("/\\", cut - 1)) {
    ResolvedPath found = Resolve_Path(name.view().substr(0, cut));
    if (found.exists) {
      head = std::string_view(found.path);
      start = cut;
      break;
    }
  }
  if (start == 0 && !name.empty() && (name[0] == '/' || name[0] == '\\')) start = 1;
  PString made = head;
  made += name.view().substr(head.empty() ? 0 : start);
  for (std::size_t i = head.empty() ? start : head.size(); i < made.size(); ++i) {
    char c = made[i];
    if (c >= 'A' && c <= 'Z') made[i] = static_cast<char>(c - 'A' + 'a');
  }
  return made;
}

bool Check_Path(std::string_view path) {
  PString dir = Directory_Part(path);
  bool rooted = !dir.empty() && (dir[0] == '/' || dir[0] == '\\');
  Strip_Backslash(dir);
  bool drive = dir.size() == 2 && dir[1] == ':';
  if (dir.empty() || drive) {
    // The current drive, a drive letter or the root: the file system must
    // answer with a size.
    uint64_t total = 0, free = 0;
    uint16_t code = Platform_Disk_Space(rooted ? "/" : "", total, free);
    if (code != 0 || total == 0) {
      Report_Error(3, path);
      return false;
    }
    return true;
  }
  if (File_Exists(dir.view(), 0x20, 0x10)) return true;
  if (AutoCreatePaths) return Make_Path(dir.view());
  Report_Error(3, path);
  return false;
}

bool Dir_Empty(std::string_view dir) {
  DirSearch search;
  // The mask is no text of the system's: it is never cut.
  if (search.First(std::string(dir) + "*.*", kListEveryEntry) != 0) return true;
  for (const FoundEntry& e : search.Entries())
    if (e.name != "." && e.name != "..") return false;
  return true;
}

bool Is_Bare_Name(std::string_view name) { return name.find_first_of("/\\:.") == std::string_view::npos; }

}  // namespace zelnor
