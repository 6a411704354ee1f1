// AreaAlias: the stand-in for an area that a BLOCK parameter of kind AREA
// receives at run time.
//
// BLOCK and CALL bind an area to it (Set_Reference) before the block's body
// runs and unbind it afterwards; every area operation and Get_Name go to the
// bound area, which the alias does not own. Read_Message through the alias
// runs with the bound area as the area, so the message names the bound area
// as its source_area.
#pragma once

#include <cstdint>
#include <string_view>

#include "messages/message_area.h"

namespace zelnor {

class AreaAlias : public MessageArea {
 public:
  // The base constructor with the code of AREA (159) and the parameter's
  // name, read as the next word of the line; false when none follows.
  bool Alias_Init(Statement* scope);

  const HeapString& Get_Name() override;

  bool Begin_Scan() override;
  void End_Scan() override;
  bool First_Message(uint32_t since) override;
  bool Rescan(uint32_t since) override;
  bool Next_Message(uint32_t since) override;
  bool Open_Message(Message& message) override;
  bool Delete_Message(Message& message) override;
  bool Close_Message(Message& message) override;
  bool Begin_Write(Message& message) override;
  bool End_Write_New(Message& message) override;
  bool End_Write_Update(Message& message) override;
  bool Read_Header(Message& message) override;
  bool Read_Textline(PString& line) override;
  bool Write_Header(Message& message) override;
  bool Write_Textline(std::string_view line) override;
  bool Read_Message(Message& message, bool full) override;
  bool Write_Message(Message& message) override;
  bool Add_Message(Message& message) override;
  bool Rewrite_Message(Message& message) override;
  bool Renumber() override;
  void Set_Scan_Mark(ScanMark* mark) override;
  bool Current_Change_Time(int64_t& ns) override;
  const std::map<int32_t, int64_t>& Written_In_Scan() override;
  int32_t Get_Current_Number() override;
  void Set_Current_Number(int32_t n) override;
  void Next_Number() override;
  // Also copies the bound area's SYSTEM data into the alias's own field.
  Statement* Get_System_Data() override;
  void Set_System_Data(Statement* data) override;
  bool Local_Mark_Trusted() const override;

  // The bound area, or nullptr when none is bound (or the bound statement
  // is no area). Unbound, the operations answer as an area that can do
  // nothing.
  MessageArea* Bound() const;
};

}  // namespace zelnor
