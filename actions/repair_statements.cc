/*
 * Two statements that each hand the message to a repair routine and, when it reports a change, log
 * one line and add CHANGED. Execute returns true whether or not there was anything to repair.
 */
#include "actions/repair_statements.h"

#include "base/keyword_codes.h"
#include "base/log.h"
#include "core/config_reader.h"
#include "core/message.h"
#include "messages/message_stamps.h"

namespace zelnor {

namespace {

// Shared start of both statements. The reader moves on only after Init has succeeded, and a
// statement built without a reader skips that step.
bool Keyword_Alone(Statement& self, uint16_t statement_code, Statement* scope) {
  if (!self.Init(statement_code, scope)) return false;
  if (CurrentReader != nullptr) CurrentReader->NextStatement();
  return true;
}

}  // namespace

bool TossScanFixStatement::Plain_Init(uint16_t statement_code, Statement* scope) {
  return Keyword_Alone(*this, statement_code, scope);
}

bool TossScanFixStatement::Execute(Message& message) {
  if (Message_Add_Linefeeds(message)) {
    Log_Line("   TosscanFix message changed", '/');
    message.attributes.add(kAttrCHANGED);
  }
  return true;
}

bool IMailFixStatement::Plain_Init(uint16_t statement_code, Statement* scope) {
  return Keyword_Alone(*this, statement_code, scope);
}

bool IMailFixStatement::Execute(Message& message) {
  if (Message_Check_Areafix(message)) {
    Log_Line("   Imailfix message invalidated", '/');
    message.attributes.add(kAttrCHANGED);
  }
  return true;
}

}  // namespace zelnor
