#include "engine/scan_statement.h"

#include "base/date_time.h"
#include "base/file_info.h"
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
#include "platform/clock.h"
#include "platform/console.h"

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
  if (!stamp_name.empty()) {
    // A stamp file whose path does not fit would be another file: no scan.
    if (!Path_Join_Reported({TimestampPath.view(), stamp_name.view(), ".TIM"}, stamp_path)) return true;
    since = File_Time(stamp_path.view());
  }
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
  if (!area->First_Message(since)) {
    Console_Write("\b\b\bNothing to Do ");
  } else {
    uint32_t reference = 0;
    do {
      do {
        reached = true;
        Console_Write("\b\b\b\b\b\b\b\b");
        Console_Write(Int_To_Str_Right(area->Get_Current_Number(), 8).view());
        if (area->Read_Message(*message, true)) Treat_Message(*message);
        Message_Clear(*message);
      } while (area->Next_Message(since));
      PendingLogHeader.clear();
      if (!stamp_name.empty()) {
        File_Touch(stamp_path.view());
        reference = Packed_Now();
      }
      // Messages written meanwhile (by this scan's own actions or by other
      // programs) are treated in the same run.
      area->Rescan(since);
    } while (area->Next_Message(since));
    if (!stamp_name.empty() && reached) {
      // The next scan takes only files newer than the stamp: wait for the
      // next 2-second step, so nothing written from now on shares it.
      while (Packed_Now() == reference) Platform_Sleep(50);
    }
  }
  area->End_Scan();
  PendingLogHeader = saved_heading;
  message.reset();
  Console_Line_End();
  return true;
}

}  // namespace zelnor
