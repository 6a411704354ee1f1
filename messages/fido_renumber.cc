// Renumbering a netmail folder: the message files are renamed, lowest first,
// to 1, 2, 3 ..., and the lastread files beside them are rewritten so that
// every reader's place stays on the same message.
//
// A lastread file is an array of 16-bit little-endian message numbers (an
// odd trailing byte is kept as it is). It is held read-write deny-all from
// before the first rename until it is written back, so no other program
// reads a half-mapped file. Each word ends up naming the new number of the
// highest message at or below the number it held (0 when there is none); a
// word above the last message names the last message.
#include <cstring>
#include <memory>
#include <vector>

#include "base/codec.h"
#include "base/error_codes.h"
#include "base/file_access.h"
#include "base/file_ops.h"
#include "base/log.h"
#include "base/numbers.h"
#include "base/path_join.h"
#include "messages/fido_area.h"
#include "messages/renumber_journal.h"
#include "platform/console.h"
#include "platform/folder_lock.h"
#include "platform/memory.h"
#include "platform/path_ops.h"
#include "platform/result_codes.h"

namespace zelnor {

namespace {

// The largest lastread file that takes part.
constexpr int64_t kLastreadLimit = 0xFFFE;
constexpr uint16_t kReadFault = 30;

const char* const kLastreadNames[] = {"LASTREAD.", "LASTREAD.BBS"};

struct LastreadFile {
  FileRec file;
  PString name;
  uint8_t which = 0;  // its place in kLastreadNames
  std::vector<uint8_t> bytes;
};

// How a lastread file that exists was met.
enum class LastreadState { kTakesPart, kLeftAlone, kUnavailable };

// Opens and loads one lastread file. Too large a file is reported (1000)
// and left alone, an empty one silently; a file that is held past the
// waits or cannot be read makes the whole renumbering wait for a later run.
LastreadState Load_Lastread(LastreadFile& lr) {
  if (!File_Open_Wait(lr.file, lr.name.view(), OpenReadWriteDenyAll)) return LastreadState::kUnavailable;
  int64_t size = 0;
  uint16_t code = File_Size(lr.file, size);
  const int32_t largest = Memory_Available().largest_block;
  if (code == 0 && (size > kLastreadLimit || (largest > 0 && size >= largest) || size == 0)) {
    File_Close(lr.file, lr.name.view());
    if (size != 0) Report_Error(kErrorOutOfMemory, " Lastread check disabled ");
    return LastreadState::kLeftAlone;
  }
  uint32_t done = 0;
  if (code == 0) {
    lr.bytes.resize(static_cast<std::size_t>(size));
    code = Block_Read(lr.file, lr.bytes.data(), static_cast<uint32_t>(size), done);
    if (code == 0 && done != size) code = kReadFault;
  }
  if (code != 0) {
    PString detail = lr.name;
    detail += "  disabling Lastread check";
    Report_Error(code, detail.view());
    File_Close(lr.file, lr.name.view());
    return LastreadState::kUnavailable;
  }
  return LastreadState::kTakesPart;
}

// Writes the words back over the file, closes it. A failure is reported,
// and answers false.
bool Store_Lastread(LastreadFile& lr) {
  uint16_t code = File_Seek(lr.file, 0);
  if (code == 0) code = Block_Write(lr.file, lr.bytes.data(), static_cast<uint32_t>(lr.bytes.size()));
  if (code != 0) Report_Error(code, lr.name.view());
  return File_Close(lr.file, lr.name.view()) && code == 0;
}

void Map_Words(std::vector<std::unique_ptr<LastreadFile>>& files, int32_t from, int32_t below, int32_t to) {
  for (auto& lr : files) Lastread_Map_Words(lr->bytes, from, below, to);
}

// Loads the lastread files of `directory` that take part. False when one
// exists that cannot be held or read (the files loaded are closed again).
bool Load_Lastreads(std::string_view directory, std::vector<std::unique_ptr<LastreadFile>>& lastreads) {
  bool available = true;
  uint8_t which = 0;
  for (const char* base : kLastreadNames) {
    auto lr = std::make_unique<LastreadFile>();
    lr->which = which++;
    if (!Path_Join_Reported({directory, base}, lr->name)) continue;
    if (!File_Exists(lr->name.view(), kFileArchive, 0)) continue;
    LastreadState state = Load_Lastread(*lr);
    if (state == LastreadState::kTakesPart) lastreads.push_back(std::move(lr));
    if (state == LastreadState::kUnavailable) available = false;
  }
  if (!available) {
    for (auto& lr : lastreads) File_Close(lr->file, lr->name.view());
    lastreads.clear();
  }
  return available;
}

void Show_Progress(std::string_view area, int32_t next, int32_t old) {
  PString text = "\rRenumbering ";
  text += area;
  if (next > 0) {
    text += "  ";
    text += Int_To_Str(next);
    text += ' ';
    text += Int_To_Str(old);
  }
  Console_Write(text.view());
}

}  // namespace

bool FidoArea::Recover_Renumbering(const PString& journal_name) {
  RenumberJournal journal;
  bool whole = false;
  if (const uint16_t code = Renumber_Journal_Read(journal_name.view(), journal, whole); code != 0) {
    // Without it the readers' places cannot be put right; the folder is
    // left as it is until the journal can be read.
    Report_Error(code, journal_name.view());
    return false;
  }
  if (whole) {
    std::vector<std::unique_ptr<LastreadFile>> lastreads;
    if (!Load_Lastreads(directory.view(), lastreads)) {
      PString text = "Renumbering skipped, lastread file not available : ";
      text += Get_Name().view();
      Log_Line(text.view(), '!');
      return false;
    }
    RenumberJournal replayed = journal;
    Renumber_Journal_Replay(replayed, [&](int32_t old_number, int32_t new_number) {
      PString old_path, new_path;
      return Message_Path(old_number, old_path) && Message_Path(new_number, new_path) &&
             !File_Exists(old_path.view(), kListEveryFile, 0) &&
             File_Exists(new_path.view(), kListEveryFile, 0);
    });
    bool stored = true;
    for (auto& lr : lastreads) {
      for (std::size_t f = 0; f < journal.files.size(); ++f) {
        const std::vector<uint8_t>& before = journal.files[f].bytes;
        const std::vector<uint8_t>& after = replayed.files[f].bytes;
        if (journal.files[f].which != lr->which || before.size() != lr->bytes.size()) continue;
        // A word as the killed run found it or as it left it is set to
        // what the replay gives; one another program wrote since is kept.
        for (std::size_t i = 0; i + 1 < before.size(); i += 2)
          if (std::memcmp(&lr->bytes[i], &before[i], 2) == 0 || std::memcmp(&lr->bytes[i], &after[i], 2) == 0)
            std::memcpy(&lr->bytes[i], &after[i], 2);
      }
      if (!Store_Lastread(*lr)) stored = false;
    }
    // A file not written whole is put right again from the journal.
    if (!stored) return false;
    PString text = "Lastread words put back after a renumbering broken off : ";
    text += Get_Name().view();
    Log_Line(text.view(), '!');
  }
  if (const uint16_t code = Result_Code(Platform_Delete(journal_name.view())); code != 0) {
    Report_Error(code, journal_name.view());
    return false;
  }
  return true;
}

bool FidoArea::Renumber() {
  // No other copy treats a message of the folder while its numbers change
  // (folder_lock.h); this area's own hold goes first.
  Release_Hold();
  FolderLock alone;
  bool gave_up = false;
  bool waited = false;
  auto attempt = [&]() -> uint16_t {
    const uint16_t code = alone.Exclusive(directory.view());
    if (code == os2::kLockViolation && !waited) {
      waited = true;
      PString text = "Renumbering waits for another task working in : ";
      text += Get_Name().view();
      Log_Line(text.view(), '!');
    }
    return code;
  };
  if (Lock_Wait_Loop(attempt, false, directory.view(), gave_up) == os2::kLockViolation) {
    PString text = "Renumbering skipped, folder in use by another task : ";
    text += Get_Name().view();
    Log_Line(text.view(), '!');
    return true;
  }
  bool result = true;
  int32_t next = 1;
  int32_t saved = current_number;
  search_attributes = kListEveryFile;
  std::vector<std::unique_ptr<LastreadFile>> lastreads;
  PString journal_name;
  bool go_on = Path_Join_Reported({directory.view(), kRenumberJournalName}, journal_name);
  if (go_on && File_Exists(journal_name.view(), kListEveryFile, 0)) go_on = Recover_Renumbering(journal_name);

  if (go_on && First_Message(0)) {
    Console_Line_End();
    RenumberJournalWriter journal;
    bool available = Load_Lastreads(directory.view(), lastreads);
    if (!available) {
      // Renaming without mapping every reader's words would move them off
      // their messages: the folder waits for a run that can hold them all.
      // A skip, not a failure: the statements after RENUMBER still run.
      PString text = "Renumbering skipped, lastread file not available : ";
      text += Get_Name().view();
      Log_Line(text.view(), '!');
    } else if (!lastreads.empty()) {
      // The words as they are, before the first rename: with the renames
      // recorded beside them, a run killed before it wrote the lastread
      // files leaves the next run what it needs to put them right.
      std::vector<JournalLastread> files;
      for (auto& lr : lastreads) files.push_back(JournalLastread{lr->which, lr->bytes});
      if (const uint16_t code = journal.Begin(journal_name.view(), files); code != 0) {
        Report_Error(code, journal_name.view());
        for (auto& lr : lastreads) File_Close(lr->file, lr->name.view());
        lastreads.clear();
        available = false;
      }
    }
    if (available) {
      Show_Progress(Get_Name().view(), 0, 0);
      PString text = "Renumbering : ";
      text += Get_Name().view();
      Log_Line(text.view(), '@');

      // A journal write that fails stops the renaming: a rename it does not
      // record could not be put right after a kill.
      auto journal_failed = [&](uint16_t code) {
        if (code == 0) return false;
        Report_Error(code, journal_name.view());
        result = false;
        return true;
      };
      bool walking = true;
      while (walking && result) {
        const int32_t old = current_number;
        PString old_path;
        if (Message_Path(old, old_path) && File_Exists(old_path.view(), kFileArchive, 0)) {
          for (;;) {
            if (old <= next) break;
            Show_Progress(Get_Name().view(), next, old);
            PString new_path;
            if (!Message_Path(next, new_path)) {  // 206 reported
              result = false;
              break;
            }
            if (journal.Is_Open() && journal_failed(journal.Try(old, next))) break;
            const uint16_t code = Result_Code(Platform_Rename(old_path.view(), new_path.view()));
            const bool recorded = !journal.Is_Open() || !journal_failed(journal.Result(code));
            if (code != 0 && !Renumber_Retry_Code(code)) {
              Report_Error(code, old_path.view());
              result = false;
              break;
            }
            if (code != 0) ++next;
            if (old == saved) saved = next;
            Map_Words(lastreads, next, old, next - 1);
            if (!recorded) break;
            if (code == 0 || old == next) break;
          }
          if (!result) break;
          ++next;
        }
        walking = Next_Message(0);
      }
      if (result) {
        highest_number = next - 1;
        next_free_number = next;
        // Words above the last message name the last message.
        Map_Words(lastreads, next, 0x10000, next - 1);
        if (journal.Is_Open()) journal.End(next);
      } else {
        // The folder is half renumbered: the next new message searches it.
        listed = false;
      }
      Console_Line_End();
      // The words mapped so far are written back also after a failed
      // rename: left as they were they would point past unread mail.
      bool stored = true;
      for (auto& lr : lastreads)
        if (!Store_Lastread(*lr)) stored = false;
      lastreads.clear();
      // A lastread file not written whole keeps the journal, from which the
      // next run writes it again.
      if (const uint16_t code = stored ? journal.Finish() : journal.Close(); code != 0)
        Report_Error(code, journal_name.view());
    }
  }

  current_number = saved;
  map_stale = true;
  map_block = kNoBlock;
  search_attributes = kListNormalFiles;
  return result;
}

}  // namespace zelnor
