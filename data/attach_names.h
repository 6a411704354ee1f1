// The file names a file-attach message carries in its subject, and which of
// them the attach actions and FILEMOVE may touch.
//
// A message made on this system (Message::made_here) names its files with
// any path. Mail from elsewhere names a file only as CHECKPATH left it in
// this run: by a path whose directory is one of the directories of the
// CHECKPATH data (after resolving both); a bare word never names a file of
// the current directory, and a drive, "..", a wildcard or a leading `-`
// never names a file at all. A symbolic link named by such mail is never
// touched. The checked subjects live only in memory: no stored message,
// packet or kludge can carry the mark.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/pstring.h"
#include "data/checked_subjects.h"

namespace zelnor {

struct Message;

enum class AttachName : uint8_t {
  kUse,       // `path` names an existing plain file
  kNotFound,  // nothing to touch; `path` is the word as written
  kRefused,   // `path` is what to show in the refusal
};

struct AttachSource {
  AttachName state = AttachName::kNotFound;
  PString path;
};

// The word (without a Binkley prefix) of the message's subject as a source
// file. For a message made here the word is used as it stands (its real
// case found on disk); `kNotFound` only when no entry of that name exists.
AttachSource Attach_Source(const Message& message, std::string_view word);

// True when a word of mail from elsewhere names nothing outside on its
// face: empty, a leading `-`, a drive, "..", `*` or `?`.
bool Attach_Word_Outside(std::string_view word);

// A directory as the system names it: resolved, without trailing separators.
std::string Attach_Resolved_Directory(std::string_view directory);

// Logs (!) "   Refused " + keyword + " : " + what.
void Log_Refused_Name(uint16_t code, std::string_view what);

// The real name on disk of an existing path (its case as found), or the
// path itself when it does not exist.
PString Real_Path(std::string_view path);
// The directory (ending with `/`) with the case it has on disk.
PString Real_Directory(std::string_view directory);

}  // namespace zelnor
