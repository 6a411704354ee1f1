// File attributes, times, sizes and directories.
//
// Time stamps are packed DOS local times (date word high, time word low).
// Attribute bits: 0x01 read-only, 0x02 hidden, 0x04 system, 0x10
// directory, 0x20 archive (platform/dir_search.h says how they map).
#pragma once

#include <cstdint>
#include <string_view>

#include "base/pstring.h"

namespace zelnor {

// The time stamp of the last match of a search for name (wildcards allowed,
// files and directories); 0 when nothing matches.
uint32_t File_Time(std::string_view name);

// Gives the file the time stamp; a missing file is created (empty) first,
// never emptying one that appears meanwhile. True when the file got it.
// Failures are reported (a read-only file: access denied), but for a
// symbolic link or anything else that is no plain file when `not_plain` is
// given: that is then set and nothing is reported (File_Open_Wait). With
// `follow_link` (a name the sysop wrote out) a link is gone through.
bool File_Set_Time(std::string_view name, uint32_t stamp, bool* not_plain = nullptr,
                   bool follow_link = false);

// File_Set_Time with the present date and time.
bool File_Touch(std::string_view name, bool* not_plain = nullptr, bool follow_link = false);

// Seconds from the file's time stamp to now (negative for a stamp in the
// future). A name that matches nothing has the age 0.
int32_t File_Age(std::string_view name);

// The summed sizes of every match of every mask in the blank-separated
// list; a file matched by two masks counts twice. Capped at 2^31 - 1.
int32_t Files_Size(std::string_view list);

// The attribute byte of the last match of a search for name; 0 when nothing
// matches.
uint16_t File_Attr(std::string_view name);

// Sets a file's attributes, waiting while it is locked. A missing file gives
// true and nothing is done; a listing of the name that fails is reported
// with the name and gives false. Giving up reports Report_Error(code, code " "
// " Changing Attr " name); other failures Report_Error(code, name).
bool File_Set_Attr_Wait(std::string_view name, uint16_t attributes);

// Creates the directory and every missing directory above it, each in lower
// case (New_Name_Case); a failure is reported with the directory that could
// not be made.
bool Make_Path(std::string_view path);

// Tests the directory part of path ("/MAIL/IN/" tests /MAIL/IN, "/MAIL/IN"
// tests /MAIL). A missing directory is created with /P (AutoCreatePaths),
// else "Path not Found : " path (error 3) is reported. An empty directory
// part, or a drive such as "C:", stands for the file system of the current
// directory, which must report a size.
bool Check_Path(std::string_view path);

// True when a search for dir + "*.*" finds nothing but "." and ".."; dir
// ends with a separator.
bool Dir_Empty(std::string_view dir);

// The name under which to make a file or directory (a log, a stamp file, a
// text area, a work directory, an index): every new name goes through it.
// An existing entry of that name, in any case, is used under its name on
// disk; otherwise
// the directories above that exist keep their names on disk and every part
// below them is made in lower case, as Linux FidoNet software names its
// files (the configuration reader upper-cases the words it reads).
PString New_Name_Case(std::string_view path);

// True when name has neither a directory part nor an extension; the empty
// name is bare.
bool Is_Bare_Name(std::string_view name);

}  // namespace zelnor
