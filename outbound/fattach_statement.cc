/*
 * Rewrites a subject of file names into the full paths of the files found, spread over as many
 * messages as the length needs. Fattach_Init fills data_ref_list, which serves both as the lookup
 * list and, for mail from elsewhere, as the list of permitted directories. Execute screens the
 * words of such mail, looks each word up and collects paths; when the subject is full New_Attach
 * sends it off, and what remains becomes the current message's subject. Disk_Directory brings
 * directories to one form, so that they can be compared as plain strings.
 */
#include "outbound/fattach_statement.h"

#include "base/error_codes.h"
#include "base/globals.h"
#include "base/keyword_codes.h"
#include "base/keywords.h"
#include "base/log.h"
#include "base/strings.h"
#include "core/config_reader.h"
#include "core/data_definition.h"
#include "core/message.h"
#include "core/message_key.h"
#include "data/data_reference.h"
#include "data/message_file_name.h"
#include "data/name_items.h"
#include "messages/message_area.h"
#include "platform/console.h"
#include "platform/current_directory.h"
#include "platform/dir_search.h"
#include "platform/path_ops.h"
#include "platform/path_resolve.h"

namespace zelnor {

namespace {

constexpr uint16_t kDataCodes[] = {kStmtPATH, kStmtALIAS, kStmtFILEAREAS, 0};
// Compared with the two lengths without the space between them: 35 and 35 pass as 70 and make a
// subject of 71.
constexpr std::size_t kSubjectRoom = 70;

std::vector<std::string> Words_Of(std::string_view text) {
  std::vector<std::string> words;
  std::size_t pos = 0;
  while (pos < text.size()) {
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
    std::size_t end = pos;
    while (end < text.size() && text[end] != ' ' && text[end] != '\t') ++end;
    // A word is cut to 255 characters; the rest of it is dropped and does not become a word of its
    // own.
    if (end > pos) words.emplace_back(text.substr(pos, std::min<std::size_t>(end - pos, 255)));
    pos = end;
  }
  return words;
}

// A directory as the system names it: absolute, in its case on disk, with
// one trailing separator.
std::string Disk_Directory(std::string_view directory) {
  std::string native = Native_Separators(directory);
  if (native.empty() || native.front() != '/') {
    std::string here = Current_Directory();
    if (!here.empty() && here.back() != '/') here += '/';
    native = here + native;
  }
  std::string resolved = Resolve_Path(native).path;
  if (resolved.empty()) resolved = native;
  while (resolved.size() > 1 && resolved.back() == '/') resolved.pop_back();
  // The root keeps its single slash through the loop above, so it must not get a second one.
  if (resolved.back() != '/') resolved += '/';
  return resolved;
}

std::string Trimmed(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
  return std::string(text.substr(0, end));
}

}  // namespace

bool FAttachStatement::Fattach_Init(uint16_t statement_code, Statement* scope) {
  if (!Action_Init(statement_code, scope)) return false;
  uint16_t numbers = 0;
  if (CurrentReader->CountNumbers(numbers) && numbers > 0) {
    bool at_end = false;
    int32_t n = 0;
    // The first number is the file limit, and a second one the byte limit; without them the
    // defaults, which are the largest values of the types, stay.
    if (CurrentReader->GetLongNumber(n, at_end)) max_files = static_cast<uint16_t>(n);
    if (numbers > 1 && CurrentReader->GetLongNumber(n, at_end)) max_bytes = n;
  }
  DataReferenceFlags flags;
  Statement* found = nullptr;
  bool ran_to_end = false;
  for (;;) {
    flags = DataReferenceFlags();
    if (!Parse_Data_Reference(kDataCodes, found, flags, this)) {
      // The parser returns false both at the end of the references and on an error; only ErrorFlag
      // tells the two apart.
      ran_to_end = !ErrorFlag;
      break;
    }
    if (found != nullptr) data_ref_list.push_back(found);
  }
  if (data_ref_list.empty()) {
    // An error already reported by the parser is not followed by a second one.
    if (!ErrorFlag) Report_Error(kErrorDataNotDefined, Keyword_Name(statement_code, kKindStatement));
    return false;
  }
  if (ran_to_end) CurrentReader->NextStatement();
  return true;
}

void FAttachStatement::Done() {
  // Only the pointers go; the definitions belong to others.
  data_ref_list.clear();
  ActionStatement::Done();
}

// The word must not be empty, which Words_Of ensures. The ".." test looks anywhere in the word, so
// "a..b" is refused too. A bare name passes without a look at the definitions.
bool FAttachStatement::Refused_Word(const std::string& word) {
  std::string_view directory = Path_Directory_Part(word);
  bool refused =
      word.front() == '-' || word.find("..") != std::string::npos || (word.size() >= 2 && word[1] == ':');
  if (!refused && !directory.empty()) {
    // Only a directory the statement itself names.
    refused = true;
    // Both sides go through Disk_Directory, so a relative path or another letter case still
    // matches the same directory.
    const std::string wanted = Disk_Directory(directory);
    for (Statement* data : data_ref_list) {
      auto* definition = dynamic_cast<DataDefinition*>(data);
      for (DataItem* item = definition != nullptr ? definition->First_Item() : nullptr; item != nullptr;
           item = item->Data_Item_Next()) {
        // An alias holds a file, not a directory, so it permits no directory.
        if (dynamic_cast<AliasItem*>(item) != nullptr) continue;
        const HeapString* text = item->Get_Text();
        if (text != nullptr && text->present() && Disk_Directory(text->view()) == wanted) refused = false;
      }
    }
  }
  if (refused) Log_Line("   Refused FATTACH : " + word, '!');
  return refused;
}

bool FAttachStatement::New_Attach(Message& message, const std::string& subject) {
  Message fresh;
  Message_Derive(fresh, message);
  fresh.attributes.add(kAttrFILE);
  fresh.attributes.add(kAttrKILLSENT);
  Log_Line("   Fattach creating new attach ", '|');
  Message_Set_Subject(fresh, subject);
  bool ok = true;
  // A body that fails or kills the copy just means nothing is stored, and the result stays true.
  // Only a failing Add_Message makes it false, which stops the caller.
  if (Execute_Children(fresh) && !fresh.killed && fresh.source_area != nullptr) {
    if (fresh.source_area->Add_Message(fresh))
      Log_Line("   New : " + subject, '/');
    else
      ok = false;
  }
  Message_Clear(fresh);
  return ok;
}

bool FAttachStatement::Execute(Message& message) {
  const HeapString* subject_text = Message_Get_Subject(message);
  if (subject_text == nullptr || subject_text->absent() || data_ref_list.empty()) return true;
  // A copy, because the subject is replaced further down while the old text is still needed for
  // the comparison and the log.
  const std::string old_subject(subject_text->view());
  const std::vector<std::string> words = Words_Of(old_subject);
  // Mail from elsewhere: one word naming another place leaves it alone.
  if (!message.made_here)
    for (const std::string& word : words)
      if (Refused_Word(word)) return false;

  Console_Write(" Fattach");
  uint32_t files = 0;
  int64_t bytes = 0;
  std::string subject;
  bool changed = false;
  bool stop = false;
  bool stored = true;
  bool split = false;
  for (const std::string& word : words) {
    if (stop || !stored) break;
    HeapString key_text = New_Str(word);
    MessageKey key;
    Message_Key_Init_Empty(key);
    // The key points at key_text and the message, so both must outlive the lookups up to
    // key.Done().
    key.key_text = &key_text;
    key.key_message = &message;
    for (Statement* data : data_ref_list) {
      if (stop || !stored) break;
      auto* definition = dynamic_cast<DataDefinition*>(data);
      if (definition == nullptr) continue;
      // One word can match several items, and each adds its files: a name present in two PATH
      // directories yields two paths.
      for (DataItem* item = definition->Find_Item(0, key); item != nullptr && !stop && stored;
           item = definition->Find_Next_Item(0, item, key)) {
        const HeapString* text = item->Get_Text();
        if (text == nullptr || text->absent()) continue;
        std::string directory;
        // For a PATH or FILEAREAS item only the name part of the word counts, and the directory
        // comes from the item. An alias replaces both.
        std::string name(Path_Name_Part(word));
        if (dynamic_cast<AliasItem*>(item) != nullptr) {
          const std::string file = Trimmed(text->view());
          directory = std::string(Path_Directory_Part(file));
          name = std::string(Path_Name_Part(file));
        } else {
          directory = std::string(text->view());
        }
        // A word ending in a separator has no name part and finds nothing.
        if (name.empty()) continue;
        directory = Disk_Directory(directory);
        DirSearch search;
        if (search.First(directory + name, 0x27) != 0) continue;
        for (const FoundEntry& e : search.Entries()) {
          if (stop || !stored) break;
          if ((e.attributes & attr::kDirectory) != 0) continue;
          std::string entry = directory + e.name;
          // A link could lead anywhere: mail from elsewhere never takes one.
          if (!message.made_here && !Platform_Is_Plain_File(entry)) continue;
          // Set only by a file really taken. Words that find nothing drop out of the new subject,
          // but if none finds anything the message stays as it was.
          changed = true;
          ++files;
          bytes += e.size;
          // Tested after counting, so the file that reaches a limit is still taken. With 1000
          // bytes and files of 600, the first leaves 600 and the second makes 1200: both are
          // taken, then it stops. A limit of 0 files still takes one.
          if (files >= max_files || bytes > max_bytes) stop = true;
          if (subject.size() + entry.size() > kSubjectRoom) {
            // A path too long even for an empty subject goes out uncut in an attach of its own,
            // and is cleared so that it isn't added again below.
            if (subject.empty()) {
              subject = entry;
              entry.clear();
            }
            stored = New_Attach(message, subject);
            split = true;
            subject.clear();
          }
          if (!entry.empty()) {
            if (!subject.empty()) subject += ' ';
            subject += entry;
          }
        }
      }
    }
    key.Done();
  }
  // The current message is not finished here, so it is not lost when an attach could not be
  // stored; attaches stored before remain.
  if (!stored) return false;
  // A subject that already names its files in full stays as it is: stored
  // anew, the scan would meet the copy and expand it again without end.
  if (changed && !split && subject == old_subject) changed = false;
  if (changed) {
    message.attributes.add(kAttrFILE);
    message.attributes.add(kAttrKILLSENT);
    Message_Set_Subject(message, subject);
    if (Execute_Children(message) && !message.killed && message.source_area != nullptr) {
      // Returns before the message is marked killed, so a failed store keeps the original.
      if (!message.source_area->Add_Message(message)) return false;
      Log_Line("   Fattach changing attach ", '/');
      Log_Line("   Old : " + old_subject, '/');
      Log_Line("   New : " + subject, '/');
    }
    // Also when the body failed or killed the message: once its subject has changed, the original
    // is finished.
    message.killed = true;
  }
  // Wipes the eight characters of " Fattach" and puts the cursor back where it was.
  Console_Write("\b\b\b\b\b\b\b\b        \b\b\b\b\b\b\b\b");
  return true;
}

}  // namespace zelnor
