/*
 * Reads a variable's name, then its value, from the shared CurrentReader, after resetting the old
 * value.
 */
#include "templates/variable_statement.h"

#include "core/config_reader.h"

namespace zelnor {

bool VariableStatement::Variable_Init(uint16_t statement_code, Statement* scope) {
  if (!Init(statement_code, scope)) return false;
  value.clear();
  value_is_final = false;
  value_marks.reset();
  PString word;
  // A missing name returns before NextStatement, so the reader isn't advanced here.
  if (!CurrentReader->GetWord(word, 255)) return false;
  Set_Name(word.view());
  CurrentReader->GetRemainder(value);
  CurrentReader->NextStatement();
  return true;
}

}  // namespace zelnor
