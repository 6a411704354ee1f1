#include "actions/file_statements.h"

#include <string>
#include <vector>

#include "base/destination_name_mask.h"
#include "base/file_access.h"
#include "base/file_ops.h"
#include "base/globals.h"
#include "base/log.h"
#include "base/mail_names.h"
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

constexpr std::size_t kNoMailPart = std::string_view::npos;

// The words of the configured text, each expanded alone (a word that
// expands to nothing is dropped); `shown` is them joined by blanks, `safe`
// tells for each whether File_Word_Safe holds, `mail_from` where its first
// character from the message stands (kNoMailPart: none). A word that comes
// out longer than a name may be is reported (error 206), and `fits` is
// false.
std::vector<PString> Expand_File_Words(std::string_view text, Message& message, PString& shown,
                                       std::vector<bool>& safe, std::vector<std::size_t>& mail_from,
                                       bool& fits) {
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
    std::size_t from = kNoMailPart;
    for (std::size_t k = 0; k < word.size(); ++k) {
      if (expanded.from_message[k]) {
        from = k;
        break;
      }
    }
    mail_from.push_back(from);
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

// Where a value of the message starts in a file's path made of the word's
// directory part (`dir_size` bytes, as in the word) and a found or masked
// name: in the directory part where the word has it there, else the name
// counts as the message's.
std::size_t Mail_From_In_Path(std::size_t word_from, std::size_t dir_size) {
  if (word_from == kNoMailPart) return kNoMailPart;
  return word_from < dir_size ? word_from : dir_size;
}

// A path a value of the message helped to name passes no link from that
// value on and names none of the run's own files; otherwise it is refused.
bool Mail_Path_Allowed(uint16_t code, std::string_view path, std::size_t from) {
  if (from == kNoMailPart || Mail_Name_Allowed(path, from)) return true;
  Log_Refused_Name(code, path);
  return false;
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
  std::vector<std::size_t> mail_from;
  bool fits = true;
  std::vector<PString> words = Expand_File_Words(text.view(), message, shown, safe, mail_from, fits);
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
  const std::size_t source_from = Mail_From_In_Path(mail_from[0], source_dir.size());
  const std::size_t target_from = Mail_From_In_Path(mail_from[1], target_dir.size());
  // A folder the message named is looked at before it is listed or
  // written into: a link there refuses the whole statement.
  if ((source_from < source_dir.size() && !Mail_Path_Allowed(code, source_dir, source_from)) ||
      (target_from < target_dir.size() && !Mail_Path_Allowed(code, target_dir, target_from)))
    return true;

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
    if (!Mail_Path_Allowed(code, from.view(), source_from) ||
        !Mail_Path_Allowed(code, to.view(), target_from)) {
      ErrorLevel = 1;
      continue;
    }
    links.source_follow = source_from == kNoMailPart;
    links.target_follow = target_from == kNoMailPart;
    if (!File_Action(from.view(), to.view())) ErrorLevel = 1;
  }
  return true;
}

bool CopyFileStatement::File_Action(std::string_view source, std::string_view destination) {
  Log_Line(PString("Copying file : ") + source + " -> " + destination, 'C');
  return File_Copy(source, destination, links);
}

bool MoveFileStatement::File_Action(std::string_view source, std::string_view destination) {
  Log_Line(PString("Moving file : ") + source + " => " + destination, 'C');
  return File_Move(source, destination, links);
}

bool AppendFileStatement::File_Action(std::string_view source, std::string_view destination) {
  return File_Append(source, destination, links);
}

bool KillFileStatement::Execute(Message& message) {
  PString shown;
  std::vector<bool> safe;
  std::vector<std::size_t> mail_from;
  bool fits = true;
  std::vector<PString> words = Expand_File_Words(text.view(), message, shown, safe, mail_from, fits);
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
    const std::string_view directory = Path_Directory_Part(words[i].view());
    const std::size_t from = Mail_From_In_Path(mail_from[i], directory.size());
    if (from < directory.size() && !Mail_Path_Allowed(code, directory, from)) {
      ErrorLevel = 1;
      continue;
    }
    DirSearch search;
    if (search.First(words[i].view(), kKillSearch) != 0) continue;
    for (const FoundEntry& found : search.Entries()) {
      PString path = directory;
      path += found.name;
      if (!Mail_Path_Allowed(code, path.view(), from)) {
        ErrorLevel = 1;
        continue;
      }
      Log_Line(PString("Killing file : ") + path, 'C');
      if (!File_Delete_Wait(path.view())) ErrorLevel = 1;
    }
  }
  return true;
}

}  // namespace zelnor
