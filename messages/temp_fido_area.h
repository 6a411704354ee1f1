// A netmail folder of one message under a temporary name in the home
// directory: RELOAD writes the current message out with Add_Message, reads
// it back with Read_Message and removes it with Delete_Message.
#pragma once

#include <cstdint>

#include "messages/fido_area.h"

namespace zelnor {

class TempFidoArea : public FidoArea {
 public:
  // Temp_Fido_Area_Init: the statement base, the home directory as folder,
  // no folder search ever (Listed), and the given SYSTEM data. Reads nothing
  // from the configuration.
  bool Temp_Fido_Area_Init(Statement* scope, uint16_t statement_code, Statement* system);

  // Opens "<home>ZLNRTMP.<n>". Missing: error 2; not openable: error 513,
  // both with " - Opening Temporary Message : " and the name.
  bool Open_Message(Message& message) override;
  // Its file is read back by its temporary name.
  bool New_Without_Name() const override { return false; }
  // Deletes the temporary file.
  bool Delete_Message(Message& message) override;
  // The header of the temporary file. A short or unreadable header closes
  // the file and answers false; the file is left for the caller to remove
  // (a folder's numbered-file handling does not apply here).
  bool Read_Header(Message& message) override;
  // Closes the temporary file and leaves it under its temporary name; no
  // log line.
  bool End_Write_New(Message& message) override;
  // The file holds the message as it is, Local attribute included; whether
  // the message was made here is never taken from it.
  bool Local_Mark_Trusted() const override { return false; }
  bool Keeps_Local_Of_Mail_From_Elsewhere() const override { return true; }
};

}  // namespace zelnor
