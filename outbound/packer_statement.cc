/*
 * Reads a named command from the configuration line and keeps it as heap text until Done.
 */
#include "outbound/packer_statement.h"

#include "core/config_reader.h"

namespace zelnor {

bool PackerStatement::Packer_Init(uint16_t statement_code, Statement* scope) {
  if (!Init(statement_code, scope)) return false;
  PString name;
  if (CurrentReader->GetWord(name, 255)) {
    Set_Name(name.view());
    PString command;
    if (CurrentReader->GetRemainder(command) && !command.empty()) packer_command = New_Str(command.view());
  }
  // Reached with or without a name, so the reader moves on either way.
  CurrentReader->NextStatement();
  return true;
}

void PackerStatement::Done() {
  packer_command = HeapString();
  Statement::Done();
}

}  // namespace zelnor
