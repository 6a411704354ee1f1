#include "engine/scan_statement.h"

#include <map>
#include <set>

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

// What a stamped scan decided about the messages it met.
struct MessageRecord {
  // The mark of this run: a little before it started.
  int64_t run_mark_ns = 0;
  // Treated without an error: number -> change time after the treatment.
  std::map<int32_t, int64_t> treated;
  // Met and left for a later run: an error was reported while it was
  // treated, or it may still be being written.
  std::set<int32_t> again;
  std::set<int32_t> seen;
  // The errors reported while messages were read and treated.
  uint32_t message_errors = 0;

  // The mark the next run offers by. After a walk that failed the old mark
  // stays, and what it listed stays unless this run met the message.
  ScanMark Next_Mark(const ScanMark& old, bool walk_failed) const {
    ScanMark next;
    next.after_ns = walk_failed ? old.after_ns : run_mark_ns;
    for (const auto& [number, changed] : old.done)
      if (seen.count(number) == 0 && changed > next.after_ns) next.done[number] = changed;
    if (walk_failed)
      for (int32_t number : old.again)
        if (seen.count(number) == 0) next.again.insert(number);
    for (const auto& [number, changed] : treated)
      if (changed > next.after_ns) next.done[number] = changed;
    next.again.insert(again.begin(), again.end());
    return next;
  }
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

// The mark a run leaves lies this far before its start: the file system
// stamps changes with a clock that may lag a little behind the system's.
constexpr int64_t kMarkMarginNs = int64_t{2} * 1000000000;
constexpr int64_t kStampTextLimit = 16 * 1024 * 1024;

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

// Writes the mark as the stamp file's text and gives it the present time.
// The text goes to a temporary file beside it, which then takes its place:
// a run that breaks off leaves the old stamp whole. A new stamp file gets a
// lower-case name. Failures are reported.
void Write_Stamp(std::string_view path, const ScanMark& mark) {
  FileRec f;
  PString temp_name;
  if (!Temp_File_Create(f, TimestampPath.view(), temp_name, OpenWriteDenyAll)) return;
  PString temp = TimestampPath;
  temp += temp_name;
  const std::string text = Scan_Mark_Text(mark);
  uint16_t code = Block_Write(f, text.data(), static_cast<uint32_t>(text.size()));
  if (code != 0) Report_Error(code, temp.view());
  if (!File_Close(f, temp.view()) || code != 0) {
    File_Delete_Wait(temp.view());
    return;
  }
  const PString target = New_Name_Case(path);
  code = Platform_Rename_Replace(temp.view(), target.view());
  if (code != 0) {
    Report_Error(code, target.view());
    File_Delete_Wait(temp.view());
    return;
  }
  File_Touch(target.view());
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
  // The mark the walk offers by; what this run decides about each message
  // it met goes into the one it leaves for the next.
  ScanMark mark;
  MessageRecord record;
  if (stamped) {
    // A stamp file whose path does not fit would be another file: no scan.
    if (!Path_Join_Reported({TimestampPath.view(), stamp_name.view(), ".TIM"}, stamp_path)) return true;
    since = File_Time(stamp_path.view());
    mark = Read_Stamp(stamp_path.view(), since);
    // Whatever changes from now on lies after the next mark.
    record.run_mark_ns = Platform_Real_Time_Ns() - kMarkMarginNs;
  }
  const uint32_t errors_before = ErrorReports;
  const ScanMark* outer_mark = area->scan_mark;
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
          // again; one treated without an error is recorded as done.
          record.seen.insert(number);
          record.message_errors += ErrorReports - errors_at;
          int64_t changed = 0;
          if (ErrorReports != errors_at || (!read && MessageArea::left_for_later != left))
            record.again.insert(number);
          else if (read && area->Current_Change_Time(changed))
            record.treated[number] = changed;
        }
        Message_Clear(*message);
      } while (area->Next_Message(since));
      PendingLogHeader.clear();
      if (stamped) reference = Packed_Now();
      // Messages written meanwhile (by this scan's own actions or by other
      // programs) are treated in the same run.
      area->Rescan(since);
    } while (area->Next_Message(since));
    if (stamped && reached) {
      // Written also after errors: only the messages they concern come
      // again. An error of the walk itself may have hidden messages: the
      // old mark stays, with the messages this run treated added.
      const bool walk_failed = ErrorReports - errors_before != record.message_errors;
      Write_Stamp(stamp_path.view(), record.Next_Mark(mark, walk_failed));
      reference = Packed_Now();
      // Wait for the next 2-second step, so nothing written from now on
      // shares the stamp's time.
      while (Packed_Now() == reference) Platform_Sleep(50);
    }
  }
  area->Set_Scan_Mark(outer_mark);
  area->End_Scan();
  PendingLogHeader = saved_heading;
  message.reset();
  Console_Line_End();
  return true;
}

}  // namespace zelnor
