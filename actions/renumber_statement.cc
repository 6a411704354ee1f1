#include "actions/renumber_statement.h"

#include "actions/target_area.h"
#include "core/config_reader.h"
#include "messages/message_area.h"

namespace zelnor {

bool RenumberStatement::Renumber_Init(uint16_t statement_code, Statement* scope) {
  if (!Init(statement_code, scope)) return false;
  if (!Read_Target_Area(*this, statement_code, area)) return false;
  // An area that was not found leaves the line unread (the error stops the
  // reading); ending it here keeps the statement, as the reading expects.
  if (area == nullptr && CurrentReader != nullptr) CurrentReader->NextStatement();
  return true;
}

bool RenumberStatement::Execute(Message&) { return area != nullptr && area->Renumber(); }

}  // namespace zelnor
