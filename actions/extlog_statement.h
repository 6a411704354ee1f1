// EXTLOG: a block of log lines describing the message: its addresses and
// names, its route, flavour and attributes, subject, date, and the
// statement's own text expanded for it.
#pragma once

#include <cstdint>

#include "core/statement.h"

namespace zelnor {

class ExtLogStatement : public TextStatement {
 public:
  // The raw rest of the line is the text; it may be empty.
  bool Extlog_Init(uint16_t statement_code, Statement* scope) { return Text_Init(statement_code, scope); }
  // Extlog_Execute. Always true.
  bool Execute(Message& message) override;
};

}  // namespace zelnor
