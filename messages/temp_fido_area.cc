/*
 * Keeps a single message in a file whose path is joined from `directory` and `temp_name` at each
 * call, so the Message argument does not choose the file. Open_Message must succeed before
 * Read_Header, which works on the open file and gives false without one.
 */
#include "messages/temp_fido_area.h"

#include "base/error_codes.h"
#include "base/file_access.h"
#include "base/file_ops.h"
#include "base/globals.h"
#include "base/log.h"
#include "base/path_join.h"
#include "messages/msg_header.h"

namespace zelnor {

bool TempFidoArea::Temp_Fido_Area_Init(Statement* scope, uint16_t statement_code, Statement* system) {
  if (!Init(statement_code, scope)) return false;
  listed = true;
  scan_stack.clear();
  open_file.reset();
  directory = HomeDirectory;
  map_stale = true;
  search_attributes = kListNormalFiles;
  system_data = system;
  return true;
}

bool TempFidoArea::Open_Message(Message&) {
  // Closed before anything can fail, so that after a failed open Read_Header cannot read on in the
  // file opened before.
  Close_Open_File();
  PString path;
  if (!Path_Join_Reported({directory.view(), temp_name.view()}, path)) return false;
  PString detail = " - Opening Temporary Message : ";
  detail += path;
  // Tested separately so that a missing file is reported with its own code, apart from one that
  // exists but cannot be opened.
  if (!File_Exists(path.view(), kListNormalFiles, 0)) {
    Report_Error(os2::kFileNotFound, detail.view());
    return false;
  }
  if (!Open_For_Reading(path.view())) {
    Report_Error(kErrorDuringRun, detail.view());
    return false;
  }
  return true;
}

bool TempFidoArea::Delete_Message(Message&) {
  PString path;
  if (!Path_Join_Reported({directory.view(), temp_name.view()}, path)) return false;
  return File_Delete_Wait(path.view());
}

bool TempFidoArea::Read_Header(Message& message) {
  if (!open_file) return false;
  uint8_t bytes[kMsgHeaderSize];
  uint16_t done = 0;
  // A read that succeeds but brings fewer bytes counts as a failure too, since the decoder is
  // given a full header's buffer.
  if (!open_file->Buffered_Read(bytes, kMsgHeaderSize, done) || done < kMsgHeaderSize) {
    Close_Open_File();
    return false;
  }
  MsgHeader header;
  Msg_Header_Decode(bytes, header);
  Msg_Header_To_Message(header, message);
  return true;
}

bool TempFidoArea::End_Write_New(Message&) { return Finish_Temp_File(); }

}  // namespace zelnor
