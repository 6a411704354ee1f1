/*
 * Decides which file on disk a word of a message's subject stands for, and whether it may be used.
 * For a message made here Attach_Source just resolves the word; for other mail it checks the word,
 * then its directory against the checked ones, then the file itself. The directory helper brings
 * paths to one resolved form so that they can be compared as text.
 */
#include "data/attach_names.h"

#include <algorithm>

#include "base/keywords.h"
#include "base/log.h"
#include "core/message.h"
#include "data/message_file_name.h"
#include "platform/current_directory.h"
#include "platform/path_ops.h"
#include "platform/path_resolve.h"

namespace zelnor {

bool Attach_Word_Outside(std::string_view word) {
  if (word.empty() || word.front() == '-') return true;
  if (word.size() >= 2 && word[1] == ':') return true;
  // The two dots count anywhere in the word, so a name such as a..b is outside too.
  if (word.find("..") != std::string_view::npos) return true;
  return word.find_first_of("*?") != std::string_view::npos;
}

std::string Attach_Resolved_Directory(std::string_view directory) {
  std::string resolved = Resolve_Path(directory).path;
  // A directory named relative to the current one is compared by its full path.
  if (resolved.empty() || resolved.front() != '/') {
    std::string current = Current_Directory();
    if (!current.empty() && current.back() != '/') current += '/';
    // With /srv as the current directory, out becomes /srv/out, and an empty result or a single
    // dot becomes /srv once the slash is trimmed.
    resolved = resolved.empty() || resolved == "." ? current : current + resolved;
  }
  while (resolved.size() > 1 && resolved.back() == '/') resolved.pop_back();
  return resolved;
}

PString Real_Path(std::string_view path) {
  ResolvedPath resolved = Resolve_Path(path);
  // A resolved name too long for a PString is given up for the path as passed in.
  if (!resolved.exists || resolved.path.size() > PString::kMax) return PString(path);
  return PString(resolved.path);
}

PString Real_Directory(std::string_view directory) {
  std::string resolved = Resolve_Path(directory).path;
  if (resolved.empty() || resolved.back() != '/') resolved += '/';
  if (resolved.size() > PString::kMax) return PString(directory);
  return PString(resolved);
}

void Log_Refused_Name(uint16_t code, std::string_view what) {
  PString line = "   Refused ";
  line += Keyword_Name(code, kKindStatement);
  line += " : ";
  line += what;
  Log_Line(line.view(), '!');
}

AttachSource Attach_Source(const Message& message, std::string_view word) {
  AttachSource source;
  source.path = word;
  if (message.made_here) {
    ResolvedPath resolved = Resolve_Path(word);
    if (resolved.exists && resolved.path.size() <= PString::kMax) {
      source.state = AttachName::kUse;
      source.path = resolved.path;
    }
    return source;
  }
  if (Attach_Word_Outside(word)) {
    source.state = AttachName::kRefused;
    return source;
  }
  std::string_view directory = Path_Directory_Part(word);
  if (directory.empty()) return source;  // never a file of the current directory
  const std::vector<std::string>* allowed = Checked_Subject_Directories(message);
  // Without a list for the present subject every directory is refused, just like one that is not
  // in the list.
  if (allowed == nullptr ||
      std::find(allowed->begin(), allowed->end(), Attach_Resolved_Directory(directory)) == allowed->end()) {
    source.state = AttachName::kRefused;
    return source;
  }
  ResolvedPath resolved = Resolve_Path(word);
  // A missing file or an overlong path stays kNotFound with the word as written, while an existing
  // entry that is no plain file is refused below.
  if (!resolved.exists || resolved.path.size() > PString::kMax) return source;
  source.path = resolved.path;
  source.state = Platform_Is_Plain_File(resolved.path) ? AttachName::kUse : AttachName::kRefused;
  return source;
}

}  // namespace zelnor
