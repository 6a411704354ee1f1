// SETVARIABLE: gives a VARIABLE a new value while the program runs.
#pragma once

#include <cstdint>

#include "core/statement.h"

namespace zelnor {

class VariableStatement;

class SetVariableStatement : public Statement {
 public:
  // Setvariable_Init: `SETVARIABLE <variable> <text>`; the VARIABLE must be
  // defined before, in the same list or an enclosing one. A missing name
  // (345) or variable (346) is reported and stops the reading.
  bool Setvariable_Init(uint16_t statement_code, Statement* scope);
  // The text expanded for the message becomes the variable's value, final:
  // templates insert it as it stands. Always true.
  bool Execute(Message& message) override;
  void Done() override;

  // Not owned.
  VariableStatement* variable = nullptr;
  // The raw rest of the line; empty when nothing follows the name.
  HeapString text;
};

}  // namespace zelnor
