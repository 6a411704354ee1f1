#include "engine/scan_statement.h"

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
    Block_Read(f, text.data(), static_cast<uint32_t>(size), done);
    if (IO_Result() == 0) {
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
  Block_Write(f, text.data(), static_cast<uint32_t>(text.size()));
  uint16_t code = IO_Result();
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
  MessageArea* source = message.SourceArea != nullptr ? message.SourceArea : area;
  bool ok = true;
  for (int pass = 0;;) {
    PString heading = Int_To_Str(source->Get_Current_Number());
    heading += pass == 0 ? " " : " repeat ";
    heading += Message_Describe(message);
    PendingLogHeader = heading;
    ok = true;
    if (message.Attributes.has(kAttrREPEATSCAN)) {
      if (Statement* reload = Make_Reload(this)) {
        ok = reload->Execute(message);
        reload->Done();
        delete reload;
      } else {
        Report_Error(1000, Keyword_Name(kStmtRELOAD, kKindStatement));
        ok = false;
      }
    }
    message.Attributes.remove(kAttrREPEATSCAN);
    if (ok) ok = Execute_Children(message);
    ++pass;
    if (!message.Attributes.has(kAttrREPEATSCAN) || message.Killed || !ok || pass >= 3) break;
  }
  if (!ok) return;
  if (message.Killed)
    area->Delete_Message(message);
  else if (message.Attributes.has(kAttrCHANGED))
    area->Rewrite_Message(message);
}

bool ScanStatement::Execute(Message&) {
  const PString saved_heading = PendingLogHeader;
  auto message = std::make_unique<Message>();
  PString stamp_path;
  const bool stamped = !stamp_name.empty();
  // The mark the walk offers by, and the one this run leaves for the next.
  ScanMark mark, next_mark;
  if (stamped) {
    // A stamp file whose path does not fit would be another file: no scan.
    if (!Path_Join_Reported({TimestampPath.view(), stamp_name.view(), ".TIM"}, stamp_path)) return true;
    since = File_Time(stamp_path.view());
    mark = Read_Stamp(stamp_path.view(), since);
    // Whatever changes from now on lies after the next mark; what this run
    // treats after it is listed, and so are the treated messages of the
    // last runs that still lie after it.
    next_mark.after_ns = Platform_Real_Time_Ns() - kMarkMarginNs;
    for (const auto& [number, changed] : mark.done)
      if (changed > next_mark.after_ns) next_mark.done[number] = changed;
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
        if (area->Read_Message(*message, true)) {
          Treat_Message(*message);
          int64_t changed = 0;
          if (stamped && area->Current_Change_Time(changed) && changed > next_mark.after_ns)
            next_mark.done[number] = changed;
        } else if (stamped && MessageArea::left_for_later != left) {
          next_mark.again.insert(number);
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
      // A run that could not write or delete what it treated keeps the old
      // mark: its messages come again.
      if (ErrorReports == errors_before) {
        Write_Stamp(stamp_path.view(), next_mark);
        reference = Packed_Now();
      }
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
