/*
 * Carries out the actions on the files named in a file-attach message's subject. CHECKPATH turns
 * each word into a full path and notes the directories it checked with Note_Checked_Subject; the
 * copy and move actions read that note back, so for mail not made here it has to run before they
 * do. Copy, move and delete first read the whole subject into a list of words, and a refused word
 * ends the statement before its file loop starts. Copying and moving then rebuild the subject from
 * the names the files really got.
 */
#include "actions/attach_actions.h"

#include <string>
#include <vector>

#include "base/error_codes.h"
#include "base/file_access.h"
#include "base/file_info.h"
#include "base/file_ops.h"
#include "base/globals.h"
#include "base/keyword_codes.h"
#include "base/keywords.h"
#include "base/log.h"
#include "base/progress_word.h"
#include "base/pstring.h"
#include "base/tokeniser.h"
#include "core/config_reader.h"
#include "core/data_definition.h"
#include "core/message.h"
#include "core/message_key.h"
#include "data/attach_names.h"
#include "data/data_reference.h"
#include "data/message_file_name.h"
#include "messages/message_area.h"
#include "platform/path_ops.h"
#include "platform/path_resolve.h"

namespace zelnor {

namespace {

// Shown when a check starts and handed to the erase call on each way out after that, so a new
// return in Execute needs the erase too.
constexpr std::string_view kCheckWord = " Check  ";
constexpr uint16_t kPathCodes[] = {kStmtPATH, kStmtFILEAREAS, 0};
constexpr uint16_t kPlainFile = 0x27;
// The longest subject CHECKPATH builds (the blank before a word not counted).
constexpr std::size_t kSubjectLimit = 71;

// Gives null both for a null statement and for one of another type, so callers need a single test.
DataDefinition* Definition(Statement* statement) { return dynamic_cast<DataDefinition*>(statement); }

bool Has_Subject(const Message& message) {
  const HeapString* subject = Message_Get_Subject(message);
  return subject != nullptr && subject->present() && !subject->view().empty();
}

// The directories of the items of the list in item order, as written and
// resolved.
struct ListDirectory {
  std::string written;
  std::string resolved;
};

// Items without text are left out. The written form serves to build paths, the resolved form to
// compare directories.
std::vector<ListDirectory> Data_Directories(DataDefinition& data) {
  std::vector<ListDirectory> directories;
  for (DataItem* item = data.First_Item(); item != nullptr; item = item->Data_Item_Next())
    if (const HeapString* text = item->Get_Text(); text != nullptr && text->present())
      directories.push_back({std::string(text->view()), Attach_Resolved_Directory(text->view())});
  return directories;
}

std::vector<std::string> Resolved_Of(const std::vector<ListDirectory>& directories) {
  std::vector<std::string> resolved;
  for (const ListDirectory& d : directories) resolved.push_back(d.resolved);
  return resolved;
}

// Drops a Binkley prefix from the word; answers it, or 0.
char Take_Prefix(PString& word) {
  // Outside Binkley mode `^` and `#` stay part of the file name. In it, `^C.ZIP` answers `^` and
  // leaves `C.ZIP` in the word.
  if (!BinkleyMode || word.empty() || (word[0] != '^' && word[0] != '#')) return 0;
  char prefix = word[0];
  word = word.view().substr(1);
  return prefix;
}

// Truncates the file as a mailer does after sending it.
void Truncate_Attached(std::string_view path, std::string_view word) {
  FileRec f;
  // Creating the file over the existing one empties it, so it only has to be closed again.
  if (File_Create_Wait(f, path, OpenWriteDenyAll)) {
    File_Close(f, path);
    Log_Line(PString("   ") + word + " truncated ", '&');
  } else {
    Log_Line(PString("   ERROR truncating") + word, '&');
  }
}

// One word of a subject with its Binkley prefix and the flags in force for
// it.
struct AttachWord {
  char prefix = 0;
  PString word;
  AttachSource source;
  // Both flags can be set for one word; Kill_Or_Truncate then deletes.
  bool kill = false;
  bool truncate = false;
};

// Reads the subject's words; a name that may not be used is logged as
// refused and the answer is false.
bool Read_Attach_Words(const Message& message, uint16_t code, std::vector<AttachWord>& words) {
  // Callers must have asked Has_Subject first, because the subject is used here without a test for
  // null.
  const HeapString* subject = Message_Get_Subject(message);
  std::string text = std::string(subject->view());
  // Works on a copy, so the message's own attributes stay as they are. A prefix holds for its word
  // and those after it: `^A.ZIP B.ZIP` kills both files, `A.ZIP ^B.ZIP` only the second, unless
  // the message already carries KFS.
  AttributeSet flags = message.attributes;
  uint16_t pos = 1;
  PString word;
  while (Get_Word(text, pos, word, 254)) {
    AttachWord entry;
    entry.prefix = Take_Prefix(word);
    if (entry.prefix == '^') flags.add(kAttrKFS);
    if (entry.prefix == '#') flags.add(kAttrTFS);
    entry.word = word;
    entry.source = Attach_Source(message, word.view());
    if (entry.source.state == AttachName::kRefused) {
      Log_Refused_Name(code, entry.source.path.view());
      return false;
    }
    entry.kill = flags.has(kAttrKFS);
    entry.truncate = flags.has(kAttrTFS);
    words.push_back(std::move(entry));
  }
  return true;
}

// True when the word names a plain file with something in it.
bool Attach_Found(const AttachWord& entry) {
  // An empty file counts as not found, so one that was truncated earlier is not copied, moved or
  // truncated again.
  return entry.source.state == AttachName::kUse && File_Exists(entry.source.path.view(), kPlainFile, 0) &&
         Files_Size(entry.source.path.view()) > 0;
}

void Kill_Or_Truncate(const AttachWord& entry) {
  if (entry.kill) {
    if (File_Delete_Wait(entry.source.path.view())) Log_Line(PString("   ") + entry.word + " deleted ", '&');
  } else if (entry.truncate) {
    Truncate_Attached(entry.source.path.view(), entry.word.view());
  }
}

}  // namespace

// --- CHECKPATH ---

bool CheckPathStatement::Checkpath_Init(uint16_t statement_code, Statement* scope) {
  if (!Action_Init(statement_code, scope)) return false;
  DataReferenceFlags flags;
  Statement* found = nullptr;
  if (!Parse_Data_Reference(kPathCodes, found, flags, scope) || Definition(found) == nullptr) {
    if (found == nullptr) Report_Error(kErrorDataNotDefined, Keyword_Name(statement_code, kKindStatement));
    // Action_Init has succeeded by now, so a failure from here on has to go through Done before
    // answering false.
    Done();
    return false;
  }
  data_reference = found;
  CurrentReader->NextStatement();
  return true;
}

namespace {

// The word completed from the list for a message made here: a bare name,
// or one that names no plain file, takes the directory of the first item
// that holds a file of that name.
bool Complete_Local_Word(DataDefinition& data, PString& word) {
  // Only a word with a directory that names an existing plain file is left alone; a bare name goes
  // to the list even if a file of that name lies in the current directory.
  if (!Path_Directory_Part(word.view()).empty() && File_Exists(word.view(), kPlainFile, 0)) return false;
  HeapString text = New_Str(word.view());
  MessageKey key;
  Message_Key_Init_Empty(key);
  // The key holds only the address of `text`, so the string must live until the search is over.
  key.key_text = &text;
  DataItem* item = data.Find_Item(0, key);
  key.Done();
  if (item == nullptr || item->Get_Text() == nullptr) return false;
  PString path = item->Get_Text()->view();
  // Just the name part is carried over, so a directory in which the file was not found gives way
  // to that of the item.
  path += Path_Name_Part(word.view());
  word = Real_Path(path.view());
  return true;
}

// kKept covers both a word that is already right and one found nowhere; kCompleted means the word
// now holds a full path, and kRefused ends CHECKPATH with false.
enum class Completion : uint8_t { kKept, kCompleted, kRefused };

// The same for mail from elsewhere: the word must be a bare name or lie in
// one of the directories; it is looked up only there, and a symbolic link
// found there is refused (`word` then holds its path).
Completion Complete_Remote_Word(const std::vector<ListDirectory>& directories, PString& word) {
  // Comes before the directory search, so that a name such as `-rf` is refused even when a listed
  // directory holds a file called that.
  if (Attach_Word_Outside(word.view())) return Completion::kRefused;
  std::string_view directory = Path_Directory_Part(word.view());
  if (!directory.empty()) {
    std::string resolved = Attach_Resolved_Directory(directory);
    bool listed = false;
    // Resolved forms are compared, so that another spelling of a listed directory still matches.
    for (const ListDirectory& d : directories) listed = listed || d.resolved == resolved;
    if (!listed) return Completion::kRefused;
    ResolvedPath here = Resolve_Path(word.view());
    if (here.exists) {
      if (!Platform_Is_Plain_File(here.path)) {
        word = here.path;
        return Completion::kRefused;
      }
      return Completion::kKept;
    }
  }
  // Reached by bare names and by words whose listed directory lacks the file; the latter may still
  // be completed from another directory on the list.
  std::string name(Path_Name_Part(word.view()));
  for (const ListDirectory& d : directories) {
    std::string written = d.written;
    // An empty item text gets no slash, since that would turn the name into one in the root
    // directory.
    if (!written.empty() && written.back() != '/' && written.back() != '\\') written += '/';
    ResolvedPath there = Resolve_Path(written + name);
    // A path longer than a PString can hold is passed over, because `word` could not take it
    // whole.
    if (!there.exists || there.path.size() > PString::kMax) continue;
    word = there.path;
    // The first directory that holds the name decides: if the entry there is no plain file the
    // word is refused, and later directories are not tried.
    return Platform_Is_Plain_File(there.path) ? Completion::kCompleted : Completion::kRefused;
  }
  return Completion::kKept;
}

}  // namespace

bool CheckPathStatement::Execute(Message& message) {
  DataDefinition* data = Definition(data_reference);
  if (data == nullptr || !Has_Subject(message) || !message.attributes.has(kAttrFILE)) return true;
  Show_Progress_Word(kCheckWord);

  PString old = Message_Get_Subject(message)->view();
  // Takes the wildcards out of the names, so `*.ZIP` becomes `&.ZIP`. This changes the copy; the
  // message gets it only if the subject is rewritten at the end.
  for (std::size_t i = 0; i < old.size(); ++i) {
    if (old[i] == '*') old[i] = '&';
    if (old[i] == '?') old[i] = '#';
  }
  const std::vector<ListDirectory> directories = Data_Directories(*data);
  const std::vector<std::string> resolved = Resolved_Of(directories);

  // Every word is completed (or refused) before anything is stored.
  std::vector<PString> words;
  uint16_t pos = 1;
  PString word;
  AttributeSet& attributes = message.attributes;
  while (Get_Word(old.view(), pos, word, 255)) {
    if (BinkleyMode) {
      char prefix = Take_Prefix(word);
      uint16_t flag = prefix == '^' ? kAttrKFS : prefix == '#' ? kAttrTFS : 0;
      // The flag goes into the message itself and so stays in force for the words that follow.
      if (flag != 0 && !attributes.has(flag)) {
        attributes.add(flag);
        attributes.add(kAttrCHANGED);
        attributes.add(kAttrCHECKEDPATH);
      } else if (prefix == 0 && (attributes.has(kAttrKFS) || attributes.has(kAttrTFS))) {
        // The word has no prefix but a flag is in force, so one is added below and the subject
        // will differ from the old one.
        attributes.add(kAttrCHANGED);
        attributes.add(kAttrCHECKEDPATH);
      }
    }
    bool completed = false;
    if (message.made_here) {
      completed = Complete_Local_Word(*data, word);
    } else {
      Completion done = Complete_Remote_Word(directories, word);
      if (done == Completion::kRefused) {
        Log_Refused_Name(code, word.view());
        Erase_Progress_Word(kCheckWord);
        return false;
      }
      completed = done == Completion::kCompleted;
    }
    if (completed) {
      attributes.add(kAttrCHECKEDPATH);
      attributes.add(kAttrCHANGED);
    }
    // Put back only now, because the lookup needs the bare name. KFS comes before TFS when both
    // are set.
    if (BinkleyMode) {
      if (attributes.has(kAttrKFS))
        word = PString("^") + word.view();
      else if (attributes.has(kAttrTFS))
        word = PString("#") + word.view();
    }
    words.push_back(word);
  }

  PString fresh;
  for (PString& next : words) {
    // With 40 characters collected, a word of 31 still fits (71), while one of 32 first sends the
    // collected names off in an attach of their own.
    if (fresh.size() + next.size() > kSubjectLimit) {
      // A single word over the limit gets its own attach; emptying `next` keeps it from being
      // added again below.
      if (fresh.empty()) {
        fresh = next;
        next = PString();
      }
      Message attach;
      Message_Derive(attach, message);
      attach.attributes.add(kAttrFILE);
      attach.attributes.add(kAttrKILLSENT);
      attach.text_parent = nullptr;
      Log_Line("   Checkpath creating new attach ", '|');
      Message_Set_Subject(attach, fresh.view());
      // Noted before the body runs, so that copy and move actions inside it find the directories
      // for this new message.
      Note_Checked_Subject(attach, resolved);
      // An attach whose body answers false or kills it is not stored, and the split goes on with
      // the next names.
      if (Execute_Children(attach) && !attach.killed) {
        if (message.source_area == nullptr || !message.source_area->Add_Message(attach)) {
          Erase_Progress_Word(kCheckWord);
          return false;
        }
        Log_Line(PString("  New : ") + fresh, '/');
      }
      fresh = PString();
    }
    if (next.empty()) continue;
    if (!fresh.empty()) fresh += ' ';
    fresh += next;
  }

  // The attribute decides, not a local flag, so a message that arrives with CHECKEDPATH set is
  // rewritten as well.
  if (attributes.has(kAttrCHECKEDPATH)) {
    Log_Line("   Checkpath Subject changed ", '/');
    Log_Line(PString("   Old : ") + old, '/');
    Log_Line(PString("   New : ") + fresh, '/');
    Message_Set_Subject(message, fresh.view());
  }
  // Done even when no word changed, and only after the subject has its final text.
  Note_Checked_Subject(message, resolved);
  Erase_Progress_Word(kCheckWord);
  return true;
}

// --- COPYATTACH, MOVEATTACH, COPYTICK, MOVETICK ---

bool AttachCopyMoveStatement::Execute(Message& message) {
  const bool move = code == kStmtMOVEATTACH || code == kStmtMOVETICK;
  const bool second_stage = code == kStmtCOPYTICK || code == kStmtMOVETICK;
  if (path.absent() || !message.attributes.has(kAttrFILE) || !Has_Subject(message) ||
      message.attributes.has(kAttrIGNOREATTACH))
    return true;

  std::vector<AttachWord> words;
  if (!Read_Attach_Words(message, code, words)) return false;
  const std::vector<std::string>* checked = Checked_Subject_Directories(message);
  // Copied while the old subject still stands; after the subject is replaced `checked` is only
  // tested for null.
  std::vector<std::string> directories = checked != nullptr ? *checked : std::vector<std::string>();

  // File names are appended to this directly, so it has to end in a separator.
  const PString directory = Real_Directory(path.view());
  PString fresh;
  bool ok = true;
  for (const AttachWord& entry : words) {
    if (!fresh.empty()) fresh += ' ';
    if (entry.prefix != 0) fresh += entry.prefix;
    PString destination = directory;
    destination += Path_Name_Part(entry.source.path.view());
    // A missing file is only logged: the answer stays true and the new subject names the place
    // where it would have gone.
    if (!Attach_Found(entry)) {
      Log_Line(PString("   Copy/Move_Attach/Tick : ") + entry.word + " not found", '&');
    } else {
      Log_Line(PString("   Copy/Move_Attach/Tick : ") + entry.word + " to", '&');
      if (move) {
        // The call may vary `destination` when the name is taken (A.ZIP to A.ZI0 for MOVEATTACH),
        // so the subject is extended from it only afterwards.
        if (File_Move_Rename(entry.source.path.view(), destination, second_stage))
          Log_Line(PString("   ") + destination, '&');
        else
          ok = false;
      } else if (File_Copy_Rename(entry.source.path.view(), destination, second_stage)) {
        Log_Line(PString("   ") + destination, '&');
        // Runs only after a successful copy, so a failed one leaves the source as it was.
        Kill_Or_Truncate(entry);
      } else {
        // The remaining words are still handled and the subject is still rewritten; the failure
        // shows only in the final answer.
        ok = false;
      }
    }
    fresh += destination;
  }
  Message_Set_Subject(message, fresh.view());
  message.attributes.add(kAttrCHANGED);
  // The new names lie in this statement's directory.
  if (checked != nullptr) {
    // The earlier directories stay on the list beside the new one. A message without a note does
    // not gain one here.
    directories.push_back(Attach_Resolved_Directory(directory.view()));
    Note_Checked_Subject(message, directories);
  }
  return ok;
}

// --- DELTRUNCATTACH ---

bool DelTruncAttachStatement::Plain_Action_Init(uint16_t statement_code, Statement* scope) {
  if (!Init(statement_code, scope)) return false;
  CurrentReader->NextStatement();
  return true;
}

bool DelTruncAttachStatement::Execute(Message& message) {
  // The attributes are asked before the words are read, so a `^` or `#` in the subject has no
  // effect here until KFS or TFS is set, as CHECKPATH does in Binkley mode.
  if (!message.attributes.has(kAttrFILE) || !Has_Subject(message) ||
      !(message.attributes.has(kAttrKFS) || message.attributes.has(kAttrTFS)))
    return true;
  std::vector<AttachWord> words;
  if (!Read_Attach_Words(message, code, words)) return false;
  for (const AttachWord& entry : words) {
    if (!Attach_Found(entry))
      Log_Line(PString("   DelTruncAttach : ") + entry.word + " not found", '&');
    else
      Kill_Or_Truncate(entry);
  }
  return true;
}

}  // namespace zelnor
