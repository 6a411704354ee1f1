// VARIABLE: a named value that templates read (%NAME%) and SETVARIABLE
// changes while the program runs.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/pstring.h"
#include "core/statement.h"

namespace zelnor {

class VariableStatement : public Statement {
 public:
  // Variable_Init: one word (at most 255 characters) is the name, the raw
  // rest of the line the value (case as written, %NAME% expanded); then
  // NextStatement. False, reporting nothing, when no name follows.
  bool Variable_Init(uint16_t statement_code, Statement* scope);

  // Variable_Set: the value, cut at 255 characters.
  void Set(std::string_view text) { value = text; }
  // Variable_Get: the value, read in place.
  const PString& Get() const { return value; }

  PString value;
};

}  // namespace zelnor
