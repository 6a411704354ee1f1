// LOGSTRING: one log line per run of the statement, the text of the line
// expanded for the message.
#pragma once

#include <cstdint>

#include "core/statement.h"

namespace zelnor {

class LogStringStatement : public TextStatement {
 public:
  // The raw rest of the line is the text (Text_Statement_Init).
  bool Logstring_Init(uint16_t statement_code, Statement* scope) { return Text_Init(statement_code, scope); }
  // Logstring_Execute: logs "   " and the expanded text with marker M.
  bool Execute(Message& message) override;
};

}  // namespace zelnor
