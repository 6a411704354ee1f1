// VARIABLE: a named value that templates read (%NAME%) and SETVARIABLE
// changes while the program runs.
#pragma once

#include <bitset>
#include <cstdint>
#include <string_view>

#include "base/pstring.h"
#include "core/statement.h"
#include "templates/template_expansion.h"

namespace zelnor {

class VariableStatement : public Statement {
 public:
  // Variable_Init: one word (at most 255 characters) is the name, the raw
  // rest of the line the value (case as written, %NAME% expanded); then
  // NextStatement. False, reporting nothing, when no name follows.
  bool Variable_Init(uint16_t statement_code, Statement* scope);

  // Variable_Set: the value, cut at 255 characters.
  void Set(std::string_view text) {
    value = text;
    value_marks.reset();
  }
  // The value a SETVARIABLE made at run time: final, so templates insert it
  // as it stands (with the marks of the characters that came from a
  // message) and never expand it again.
  void Set_Final(const MarkedText& text) {
    value = text.text;
    value_marks = text.from_message;
    value_is_final = true;
  }
  // Variable_Get: the value, read in place.
  const PString& Get() const { return value; }

  PString value;
  // The value as written in the configuration is itself a template;
  // a value set at run time is not.
  bool value_is_final = false;
  std::bitset<PString::kMax> value_marks;
};

}  // namespace zelnor
