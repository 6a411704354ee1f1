#include "engine/scan_statement.h"

#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/date_time.h"
#include "base/file_access.h"
#include "base/file_info.h"
#include "base/file_ops.h"
#include "base/globals.h"
#include "base/keyword_codes.h"
#include "base/keywords.h"
#include "base/log.h"
#include "base/numbers.h"
#include "base/path_join.h"
#include "core/config_reader.h"
#include "core/message.h"
#include "core/statement_factory.h"
#include "messages/message_area.h"
#include "messages/message_stamps.h"
#include "messages/scan_mark.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/dos_time.h"
#include "platform/file_io.h"
#include "platform/file_stat.h"
#include "platform/path_ops.h"
#include "platform/result_codes.h"

namespace zelnor {

namespace {

// The body runs at most this often for one message (REPEATSCAN).
constexpr int kMaxPasses = 3;
constexpr uint16_t kScannableAreas[] = {kStmtFIDOAREA, kStmtPKTAREA, kStmtBINKAREA,
                                        kStmtMKAREA,   kStmtAREA,    0};

// The message actions build RELOAD; the scan finds the class through the
// factory, which lies below both.
Statement* Make_Internal_Reload(Statement* scope) {
  std::optional<FactoryEntry> row = Factory_Entry(kStmtRELOAD);
  if (!row || row->make == nullptr) return nullptr;
  Statement* reload = row->make();
  if (reload == nullptr) return nullptr;
  if (!row->construct(*reload, 0, scope)) {
    delete reload;
    return nullptr;
  }
  return reload;
}

// The mark a run leaves lies this far before its start: a stamp a little
// ahead of the clock is the clock's own unevenness, not a clock put back.
constexpr int64_t kMarkMarginNs = int64_t{2} * 1000000000;
// A stamp file or journal of more is not read (a done list of about two
// million messages).
constexpr int64_t kStampTextLimit = 64 * 1024 * 1024;

// What a stamped scan decided about the messages it met.
struct MessageRecord {
  // The mark of this run: a little before it started.
  int64_t run_mark_ns = 0;
  // Treated without an error: number and change time after the treatment,
  // in the order treated.
  std::vector<DoneEntry> treated;
  // Met and left for a later run: an error was reported while it was
  // treated, or it may still be being written.
  std::set<int32_t> again;
  std::set<int32_t> seen;
  // The errors reported while messages were read and treated.
  uint32_t message_errors = 0;

  // The stamp the next run offers by: every message still there that the
  // scans dealt with (what the walk passed over as done, what this run
  // treated and what it wrote into the area). After a walk that failed, what
  // the old stamp listed stays unless this run met the message.
  ScanMark Next_Mark(const ScanMark& old, const std::map<int32_t, int64_t>& written, bool walk_failed) const {
    ScanMark next;
    next.complete = true;
    next.after_ns = run_mark_ns;
    if (walk_failed && !old.complete) {
      // The walk may not have listed what the old mark hid: it stays hidden.
      next.complete = false;
      next.after_ns = old.after_ns;
    }
    std::vector<DoneEntry> entries;
    entries.reserve(old.done.size() + old.kept.size() + treated.size() + written.size());
    for (std::size_t i = 0; i < old.done.size(); ++i)
      if ((walk_failed || (i < old.hit.size() && old.hit[i])) && seen.count(old.done[i].first) == 0)
        entries.push_back(old.done[i]);
    for (const DoneEntry& e : old.kept)
      if (seen.count(e.first) == 0) entries.push_back(e);
    for (const auto& [number, changed] : written)
      if (changed != 0) entries.emplace_back(number, changed);
    entries.insert(entries.end(), treated.begin(), treated.end());
    next.Add_Done(entries);
    if (walk_failed)
      for (int32_t number : old.again)
        if (seen.count(number) == 0) next.again.insert(number);
    next.again.insert(again.begin(), again.end());
    return next;
  }
};

// The journal beside a stamp file: what a run has dealt with so far, one
// line a message, written as it goes, so that a run that is killed repeats
// at most the message under way.
class ScanJournal {
 public:
  ~ScanJournal() { Close(); }

  // Reads the journal a killed run left at `path` into mark's done list.
  void Load(std::string_view journal_path, ScanMark& mark) {
    path = journal_path;
    int in = -1;
    if (Platform_Open(path.view(), OpenReadDenyNone | kOpenPlainOnly, OpenAction::kOpenExisting, in) != 0)
      return;
    int64_t size = 0;
    std::string text;
    if (Platform_File_Size(in, size) == 0 && size > 0 && size <= kStampTextLimit) {
      text.resize(static_cast<std::size_t>(size));
      uint32_t done = 0;
      if (Platform_Read(in, text.data(), static_cast<uint32_t>(size), done) != 0) done = 0;
      text.resize(done);
    }
    Platform_Close(in);
    found = true;
    left_valid = text.substr(0, kScanJournalHeading.size()) == kScanJournalHeading;
    mark.Add_Done(Scan_Journal_Parse(text));
  }

  // Appends one message; the journal is made at the first. A failure is
  // reported once, and the run goes on without a journal.
  void Append(int32_t number, int64_t changed_ns) {
    if (failed) return;
    if (fd < 0 && !Open()) return;
    Write(Scan_Journal_Line(number, changed_ns));
  }

  // Removes the journal once the stamp file holds what it said.
  void Remove() {
    Close();
    if (made || found) Platform_Delete(path.view());
  }

  void Close() {
    if (fd >= 0) Platform_Close(fd);
    fd = -1;
  }

 private:
  bool Open() {
    // Made new with 0666 less the umask, as every new file; one that another
    // copy made meanwhile is written on.
    const PString name = New_Name_Case(path.view());
    uint16_t code =
        Platform_Open(name.view(), OpenWriteDenyNone | kOpenPlainOnly, OpenAction::kCreateNew, fd);
    if (code == os2::kFileExists)
      code = Platform_Open(name.view(), OpenWriteDenyNone | kOpenPlainOnly, OpenAction::kOpenExisting, fd);
    int64_t end = 0;
    if (code == 0) code = Platform_Seek(fd, 0, SEEK_END, end);
    // A journal that was there and is not one (damaged) starts anew.
    if (code == 0 && end > 0 && found && !left_valid) {
      code = Platform_Truncate(fd, 0);
      if (code == 0) code = Platform_Seek(fd, 0, SEEK_SET, end);
      end = 0;
    }
    made = true;
    if (code == 0 && end == 0) return Write(std::string(kScanJournalHeading));
    if (code != 0) Fail(code);
    return code == 0;
  }

  bool Write(const std::string& text) {
    uint32_t done = 0;
    uint16_t code = Platform_Write(fd, text.data(), static_cast<uint32_t>(text.size()), done);
    if (code == 0 && done != text.size()) code = os2::kDiskFull;
    if (code != 0) Fail(code);
    return code == 0;
  }

  void Fail(uint16_t code) {
    Report_Error(code, path.view());
    failed = true;
    Close();
  }

  PString path;
  int fd = -1;
  // A journal was there at the start; it was one.
  bool found = false;
  bool left_valid = false;
  bool made = false;
  bool failed = false;
};

// Takes back, newest first, what was stored in place of a message that
// stays where it was.
void Take_Back_Stored(Message& message) {
  for (auto it = message.stored_elsewhere.rbegin(); it != message.stored_elsewhere.rend(); ++it)
    if (it->area != nullptr) it->area->Take_Back(*it);
  message.stored_elsewhere.clear();
}

uint32_t Packed_Now() {
  DateTimeRec now;
  DateTime_Now(now);
  return DateTime_Pack(now);
}

// The mark of the stamp file: its text, or for a stamp file without one its
// time stamp `since` (files changed from the next 2-second step on). No
// stamp file (since 0): every message.
ScanMark Read_Stamp(std::string_view path, uint32_t since) {
  ScanMark mark;
  if (since == 0) return mark;
  mark.after_ns = (static_cast<int64_t>(Dos_Time_To_Unix(since)) + 2) * 1000000000 - 1;
  FileRec f;
  bool not_plain = false;
  if (!File_Open_Wait(f, path, OpenReadDenyNone | kOpenPlainOnly, &not_plain)) return mark;
  int64_t size = File_Size(f);
  if (size > 0 && size <= kStampTextLimit) {
    std::string text(static_cast<std::size_t>(size), '\0');
    uint32_t done = 0;
    if (Block_Read(f, text.data(), static_cast<uint32_t>(size), done) == 0) {
      text.resize(done);
      Scan_Mark_Parse(text, mark);
    }
  }
  File_Close(f, path);
  return mark;
}

// Writes the mark as the stamp file's text and gives it the present time;
// false when the text could not be put in place.
// The text goes to a temporary file beside it, which then takes its place:
// a run that breaks off leaves the old stamp whole. A new stamp file gets a
// lower-case name. Failures are reported.
bool Write_Stamp(std::string_view path, const ScanMark& mark) {
  FileRec f;
  PString temp_name;
  if (!Temp_File_Create(f, TimestampPath.view(), temp_name, OpenWriteDenyAll)) return false;
  PString temp = TimestampPath;
  temp += temp_name;
  const std::string text = Scan_Mark_Text(mark);
  uint16_t code = Block_Write(f, text.data(), static_cast<uint32_t>(text.size()));
  if (code != 0) Report_Error(code, temp.view());
  if (!File_Close(f, temp.view()) || code != 0) {
    File_Delete_Wait(temp.view());
    return false;
  }
  const PString target = New_Name_Case(path);
  code = Platform_Rename_Replace(temp.view(), target.view());
  if (code != 0) {
    Report_Error(code, target.view());
    File_Delete_Wait(temp.view());
    return false;
  }
  File_Touch(target.view());
  return true;
}

}  // namespace

Statement* (*ScanStatement::Make_Reload)(Statement* scope) = &Make_Internal_Reload;

bool ScanStatement::Scan_Init(uint16_t statement_code, Statement* scope) {
  stamp_name.clear();
  since = 0;
  if (!Init(statement_code, scope)) return false;
  area = nullptr;
  PString word;
  if (CurrentReader == nullptr || !CurrentReader->GetWord(word, 255)) {
    Report_Error(342, Keyword_Name(statement_code, kKindStatement));
    return false;
  }
  Statement* found = nullptr;
  if (!Find(found, word.view(), kScannableAreas)) {
    Report_Error(343, word.view());
    return false;
  }
  area = static_cast<MessageArea*>(found);
  // A longer stamp name is not cut: its rest stays on the line and the
  // reader refuses it, so two names never share one stamp file.
  CurrentReader->GetWord(stamp_name, 8);
  if (!Is_Bare_Name(stamp_name.view())) {
    Report_Error(366, stamp_name.view());
    return true;
  }
  CurrentReader->NextStatement();
  return true;
}

void ScanStatement::Treat_Message(Message& message) {
  MessageArea* source = message.source_area != nullptr ? message.source_area : area;
  bool ok = true;
  for (int pass = 0;;) {
    PString heading = Int_To_Str(source->Get_Current_Number());
    heading += pass == 0 ? " " : " repeat ";
    heading += Message_Describe(message);
    PendingLogHeader = heading;
    ok = true;
    if (message.attributes.has(kAttrREPEATSCAN)) {
      if (Statement* reload = Make_Reload(this)) {
        ok = reload->Execute(message);
        reload->Done();
        delete reload;
      } else {
        Report_Error(1000, Keyword_Name(kStmtRELOAD, kKindStatement));
        ok = false;
      }
    }
    message.attributes.remove(kAttrREPEATSCAN);
    // A bounce ends a pass that another may follow; the last pass runs whole.
    message.scan_pass = pass + 1 < kMaxPasses ? Message::ScanPass::kRepeatable : Message::ScanPass::kNone;
    if (ok) ok = Execute_Children(message);
    message.scan_pass = Message::ScanPass::kNone;
    ++pass;
    if (!message.attributes.has(kAttrREPEATSCAN) || message.killed || !ok || pass >= kMaxPasses) break;
  }
  if (!ok) {
    // The message stays: what was stored to replace it goes.
    if (message.killed) Take_Back_Stored(message);
    return;
  }
  if (message.killed) {
    // A move is all or nothing: a message that cannot be removed takes
    // back what was stored in its place (the delete reported why).
    if (!area->Delete_Message(message)) Take_Back_Stored(message);
  } else if (message.attributes.has(kAttrCHANGED))
    area->Rewrite_Message(message);
}

bool ScanStatement::Execute(Message&) {
  const PString saved_heading = PendingLogHeader;
  auto message = std::make_unique<Message>();
  PString stamp_path;
  const bool stamped = !stamp_name.empty();
  // The stamp the walk offers by; what this run decides about each message
  // it met goes into the one it leaves for the next, and into the journal
  // as it goes.
  ScanMark mark;
  MessageRecord record;
  ScanJournal journal;
  if (stamped) {
    // A stamp file whose path does not fit would be another file: no scan.
    if (!Path_Join_Reported({TimestampPath.view(), stamp_name.view(), ".TIM"}, stamp_path)) return true;
    PString journal_path;
    if (!Path_Join_Reported({TimestampPath.view(), stamp_name.view(), ".TIJ"}, journal_path)) return true;
    since = File_Time(stamp_path.view());
    mark = Read_Stamp(stamp_path.view(), since);
    journal.Load(journal_path.view(), mark);
    const int64_t now_ns = Clock_Now_Ns();
    // Whatever changes from now on lies after the next mark.
    record.run_mark_ns = now_ns - kMarkMarginNs;
    // A stamp ahead of the clock says the clock was put back since it was
    // written: its time hides nothing, the done list decides (areas that
    // offer by time offer everything).
    if ((mark.after_ns != INT64_MIN && mark.after_ns > now_ns) || (since != 0 && since > Packed_Now())) {
      PString text = "Clock put back, stamp lies ahead of it : ";
      text += stamp_path;
      Log_Line(text.view(), '!');
      mark.complete = true;
      since = 0;
    }
  }
  const uint32_t errors_before = ErrorReports;
  ScanMark* outer_mark = area->scan_mark;
  const HeapString& area_name = area->Get_Name();
  if (!area->Begin_Scan()) {
    PString detail(Keyword_Name(code, kKindStatement));
    detail += ' ';
    detail += area_name.view();
    Report_Error(1000, detail.view());
    return true;
  }

  Console_Line_End();
  PString text = "Scanning ";
  text += area_name.view();
  Console_Write(Screen_Safe_Text((text + " :         ").view()));
  Log_Line(text.view(), '@');

  bool reached = false;
  // What the journal holds of the messages written into the area.
  std::map<int32_t, int64_t> written_journaled;
  area->Set_Scan_Mark(stamped ? &mark : nullptr);
  if (!area->First_Message(since)) {
    Console_Write("\b\b\bNothing to Do ");
  } else {
    uint32_t reference = 0;
    do {
      do {
        reached = true;
        Console_Write("\b\b\b\b\b\b\b\b");
        Console_Write(Int_To_Str_Right(area->Get_Current_Number(), 8).view());
        const int32_t number = area->Get_Current_Number();
        const uint32_t left = MessageArea::left_for_later;
        const uint32_t errors_at = ErrorReports;
        const bool read = area->Read_Message(*message, true);
        if (read) Treat_Message(*message);
        if (stamped) {
          // A message during whose treatment an error was reported comes
          // again; one treated without an error is recorded as done, in the
          // journal at once.
          record.seen.insert(number);
          record.message_errors += ErrorReports - errors_at;
          const uint32_t journal_errors_at = ErrorReports;
          int64_t changed = 0;
          if (ErrorReports != errors_at || (!read && MessageArea::left_for_later != left)) {
            record.again.insert(number);
          } else if (read && area->Current_Change_Time(changed)) {
            record.treated.emplace_back(number, changed);
            journal.Append(number, changed);
          }
          const std::map<int32_t, int64_t>& written = area->Written_In_Scan();
          if (written.size() != written_journaled.size()) {
            for (const auto& [n, at] : written) {
              if (at == 0 || !written_journaled.emplace(n, at).second) continue;
              journal.Append(n, at);
            }
          }
          // A journal that cannot be written costs repeats after a kill,
          // nothing else.
          record.message_errors += ErrorReports - journal_errors_at;
        }
        Message_Clear(*message);
      } while (area->Next_Message(since));
      PendingLogHeader.clear();
      if (stamped) reference = Packed_Now();
      // Messages other programs wrote meanwhile are treated in the same
      // run; those this scan wrote into the area are not met again.
      area->Rescan(since);
    } while (area->Next_Message(since));
    if (stamped && reached) {
      // Written also after errors: only the messages they concern come
      // again. An error of the walk itself may have hidden messages: what
      // the old stamp listed stays, with the messages this run treated added.
      const bool walk_failed = ErrorReports - errors_before != record.message_errors;
      if (Write_Stamp(stamp_path.view(), record.Next_Mark(mark, area->Written_In_Scan(), walk_failed)))
        journal.Remove();
      reference = Packed_Now();
      // Wait for the next 2-second step, so nothing written from now on
      // shares the stamp's time.
      while (Packed_Now() == reference) Platform_Sleep(50);
    }
  }
  journal.Close();
  area->Set_Scan_Mark(outer_mark);
  area->End_Scan();
  PendingLogHeader = saved_heading;
  message.reset();
  Console_Line_End();
  return true;
}

}  // namespace zelnor
