#include "actions/file_statements.h"

#include <string>
#include <vector>

#include "base/destination_name_mask.h"
#include "base/file_access.h"
#include "base/file_ops.h"
#include "base/globals.h"
#include "base/log.h"
#include "base/pstring.h"
#include "core/message.h"
#include "data/attach_names.h"
#include "data/message_file_name.h"
#include "platform/dir_search.h"
#include "templates/template_expansion.h"

namespace zelnor {

namespace {

constexpr uint16_t kCopySearch = 0x27;
constexpr uint16_t kKillSearch = 0x20;
constexpr std::size_t kWordMax = 254;

// The words of the configured text, each expanded alone (a word that
// expands to nothing is dropped); `shown` is them joined by blanks, `safe`
// tells for each whether File_Word_Safe holds. A word that comes out longer
// than a name may be is reported (error 206), and `fits` is false.
std::vector<PString> Expand_File_Words(std::string_view text, Message& message, PString& shown,
                                       std::vector<bool>& safe, bool& fits) {
  fits = true;
  std::vector<PString> words;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    std::size_t start = i;
    while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
    if (i == start) break;
    MarkedText expanded = Expand_Template_Marked(text.substr(start, i - start), message);
    // A word the message left empty is refused, never dropped: the next
    // word would take its place.
    if (expanded.text.empty() && !expanded.blank_value) continue;
    if (expanded.text.size() > kWordMax) expanded.cut = true;
    if (!Expanded_Name_Fits(expanded)) {
      fits = false;
      return words;
    }
    PString word = expanded.text;
    if (!shown.empty()) shown += ' ';
    shown += word;
    words.push_back(word);
    safe.push_back(File_Word_Safe(expanded));
  }
  return words;
}

void Strip_Trailing_Separators(PString& word) {
  while (word.size() > 1 && (word[word.size() - 1] == '\\' || word[word.size() - 1] == '/'))
    word = word.view().substr(0, word.size() - 1);
}

// A directory named without wildcards stands for every file in it.
void Widen_Directory(PString& word) {
  if (word.view().find_first_of("*?") != std::string_view::npos) return;
  if (!File_Exists(word.view(), 0x20, 0x10)) return;
  word += "/*.*";
}

}  // namespace

bool File_Word_Safe(const MarkedText& word) {
  // A value the message left empty or blank would widen the word to its
  // folder, or to every file of it.
  if (word.blank_value) return false;
  const std::string_view text = word.text.view();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!word.from_message[i]) continue;
    char c = text[i];
    if (c == '/' || c == '\\' || c == '*' || c == '?') return false;
    if (c == '.' && ((i > 0 && text[i - 1] == '.') || (i + 1 < text.size() && text[i + 1] == '.')))
      return false;
    if (c == '-' && (i == 0 || !word.from_message[i - 1] || text[i - 1] == ' ')) return false;
  }
  return true;
}

bool FileFunctionStatement::Execute(Message& message) {
  PString shown;
  std::vector<bool> safe;
  bool fits = true;
  std::vector<PString> words = Expand_File_Words(text.view(), message, shown, safe, fits);
  ErrorLevel = 3;
  if (!fits) return true;
  Log_Line(PString("Filing parameters : ") + shown, '@');
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (!safe[i]) {
      Log_Refused_Name(code, words[i].view());
      return true;
    }
  }
  if (words.size() < 2) {
    Log_Line(PString("Parameter Missing in Filefunction : ") + shown, '!');
    return true;
  }
  if (words.size() > 2) {
    Log_Line(PString("Too much parameters Filefunction : ") + shown, 'C');
    return true;
  }
  PString source = words[0];
  PString destination = words[1];
  Strip_Trailing_Separators(source);
  Strip_Trailing_Separators(destination);
  Widen_Directory(source);
  Widen_Directory(destination);

  const std::string_view target_dir = Path_Directory_Part(destination.view());
  const std::string_view target_name = Path_Name_Part(destination.view());
  const std::size_t dot = target_name.rfind('.');
  const std::string_view name_mask = dot == std::string_view::npos ? target_name : target_name.substr(0, dot);
  const std::string_view ext_mask =
      dot == std::string_view::npos ? std::string_view() : target_name.substr(dot);
  const std::string_view source_dir = Path_Directory_Part(source.view());

  DirSearch search;
  if (search.First(source.view(), kCopySearch) != 0) {
    ErrorLevel = 2;
    Log_Line(PString("No File found : ") + source, 'C');
    return true;
  }
  ErrorLevel = 0;
  for (const FoundEntry& found : search.Entries()) {
    PString from = source_dir;
    from += found.name;
    PString to = target_dir;
    to += Apply_Name_Mask(found.name, name_mask, ext_mask);
    if (!File_Action(from.view(), to.view())) ErrorLevel = 1;
  }
  return true;
}

bool CopyFileStatement::File_Action(std::string_view source, std::string_view destination) {
  Log_Line(PString("Copying file : ") + source + " -> " + destination, 'C');
  return File_Copy(source, destination);
}

bool MoveFileStatement::File_Action(std::string_view source, std::string_view destination) {
  Log_Line(PString("Moving file : ") + source + " => " + destination, 'C');
  return File_Move(source, destination);
}

bool AppendFileStatement::File_Action(std::string_view source, std::string_view destination) {
  return File_Append(source, destination);
}

bool KillFileStatement::Execute(Message& message) {
  PString shown;
  std::vector<bool> safe;
  bool fits = true;
  std::vector<PString> words = Expand_File_Words(text.view(), message, shown, safe, fits);
  if (!fits) {
    ErrorLevel = 1;
    return true;
  }
  Log_Line(PString("File killing parameters : ") + shown, '@');
  ErrorLevel = 0;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (!safe[i]) {
      Log_Refused_Name(code, words[i].view());
      ErrorLevel = 1;
      continue;
    }
    DirSearch search;
    if (search.First(words[i].view(), kKillSearch) != 0) continue;
    const std::string_view directory = Path_Directory_Part(words[i].view());
    for (const FoundEntry& found : search.Entries()) {
      PString path = directory;
      path += found.name;
      Log_Line(PString("Killing file : ") + path, 'C');
      if (!File_Delete_Wait(path.view())) ErrorLevel = 1;
    }
  }
  return true;
}

}  // namespace zelnor
