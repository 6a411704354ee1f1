/*
 * Forwards the area operations to whatever area the inherited reference points at, looking it up
 * again on each call, so a new binding takes effect at once. Scan position, open file and message
 * numbers therefore live in the bound area, not here. With no area bound, operations with a bool
 * result answer false and the setters pass nothing on.
 */
#include "messages/area_alias.h"

#include "base/keyword_codes.h"
#include "core/config_reader.h"

namespace zelnor {

// Init runs before the name is read, so a false result can leave the statement initialised but
// unnamed.
bool AreaAlias::Alias_Init(Statement* scope) {
  if (!Init(kStmtAREA, scope)) return false;
  PString word;
  if (CurrentReader == nullptr || !CurrentReader->GetWord(word, 255)) return false;
  Set_Name(word.view());
  return true;
}

// The cast gives nullptr both for a null reference and for a statement of another type, so one
// null test in each caller covers both.
MessageArea* AreaAlias::Bound() const { return dynamic_cast<MessageArea*>(reference); }

// The result refers to the bound area's string, or to the alias's own parameter name when unbound.
const HeapString& AreaAlias::Get_Name() {
  MessageArea* a = Bound();
  return a ? a->Get_Name() : Statement::Get_Name();
}

// Begin_Scan and End_Scan must run under the same binding: FidoArea, for one, pushes its current
// number here and pops it in End_Scan.
bool AreaAlias::Begin_Scan() {
  MessageArea* a = Bound();
  return a && a->Begin_Scan();
}
void AreaAlias::End_Scan() {
  if (MessageArea* a = Bound()) a->End_Scan();
}
bool AreaAlias::First_Message(uint32_t since) {
  MessageArea* a = Bound();
  return a && a->First_Message(since);
}
// The alias keeps the mark even when unbound, but only an area bound at this moment receives it.
void AreaAlias::Set_Scan_Mark(ScanMark* mark) {
  scan_mark = mark;
  if (MessageArea* a = Bound()) a->Set_Scan_Mark(mark);
}
// When unbound, ns is left unset, so test the result first.
bool AreaAlias::Current_Change_Time(int64_t& ns) {
  MessageArea* a = Bound();
  return a && a->Current_Change_Time(ns);
}
// A reference must be returned, so the alias's own map stands in when unbound.
const std::map<int32_t, int64_t>& AreaAlias::Written_In_Scan() {
  MessageArea* a = Bound();
  return a ? a->Written_In_Scan() : written_in_scan;
}
bool AreaAlias::Rescan(uint32_t since) {
  MessageArea* a = Bound();
  return a && a->Rescan(since);
}
bool AreaAlias::Next_Message(uint32_t since) {
  MessageArea* a = Bound();
  return a && a->Next_Message(since);
}
bool AreaAlias::Open_Message(Message& message) {
  MessageArea* a = Bound();
  return a && a->Open_Message(message);
}
bool AreaAlias::Delete_Message(Message& message) {
  MessageArea* a = Bound();
  return a && a->Delete_Message(message);
}
bool AreaAlias::Close_Message(Message& message) {
  MessageArea* a = Bound();
  return a && a->Close_Message(message);
}
bool AreaAlias::Begin_Write(Message& message) {
  MessageArea* a = Bound();
  return a && a->Begin_Write(message);
}
bool AreaAlias::End_Write_New(Message& message) {
  MessageArea* a = Bound();
  return a && a->End_Write_New(message);
}
bool AreaAlias::End_Write_Update(Message& message) {
  MessageArea* a = Bound();
  return a && a->End_Write_Update(message);
}
bool AreaAlias::Read_Header(Message& message) {
  MessageArea* a = Bound();
  return a && a->Read_Header(message);
}
bool AreaAlias::Read_Textline(PString& line) {
  MessageArea* a = Bound();
  return a && a->Read_Textline(line);
}
bool AreaAlias::Write_Header(Message& message) {
  MessageArea* a = Bound();
  return a && a->Write_Header(message);
}
bool AreaAlias::Write_Textline(std::string_view line) {
  MessageArea* a = Bound();
  return a && a->Write_Textline(line);
}
bool AreaAlias::Local_Mark_Trusted() const {
  MessageArea* a = Bound();
  return a != nullptr && a->Local_Mark_Trusted();
}
bool AreaAlias::Read_Message(Message& message, bool full) {
  MessageArea* a = Bound();
  return a && a->Read_Message(message, full);
}
bool AreaAlias::Write_Message(Message& message) {
  MessageArea* a = Bound();
  return a && a->Write_Message(message);
}
bool AreaAlias::Add_Message(Message& message) {
  MessageArea* a = Bound();
  return a && a->Add_Message(message);
}
bool AreaAlias::Rewrite_Message(Message& message) {
  MessageArea* a = Bound();
  return a && a->Rewrite_Message(message);
}
bool AreaAlias::Renumber() {
  MessageArea* a = Bound();
  return a && a->Renumber();
}
// Unbound gives 0, the number FidoArea also holds after a walk that found nothing.
int32_t AreaAlias::Get_Current_Number() {
  MessageArea* a = Bound();
  return a ? a->Get_Current_Number() : 0;
}
void AreaAlias::Set_Current_Number(int32_t n) {
  if (MessageArea* a = Bound()) a->Set_Current_Number(n);
}
void AreaAlias::Next_Number() {
  if (MessageArea* a = Bound()) a->Next_Number();
}
// The field is refreshed on each call, and cleared when unbound, so no pointer from an earlier
// binding stays in it.
Statement* AreaAlias::Get_System_Data() {
  MessageArea* a = Bound();
  system_data = a ? a->Get_System_Data() : nullptr;
  return system_data;
}
// The alias's own system_data is not touched here; it follows at the next Get_System_Data.
void AreaAlias::Set_System_Data(Statement* data) {
  if (MessageArea* a = Bound()) a->Set_System_Data(data);
}

}  // namespace zelnor
