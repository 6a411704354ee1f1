/*
 * Both initialisers run the plain Init first and then take their text from the shared
 * CurrentReader.
 */
#include "base/pstring.h"
#include "core/config_reader.h"
#include "core/statement.h"

// The constructors that read the rest of their statement line.

namespace zelnor {

bool Statement::Init_Named(uint16_t statement_code, Statement* scope) {
  if (!Init(statement_code, scope)) return false;
  PString word;
  if (!CurrentReader->GetWord(word, 255)) return false;
  Set_Name(word.view());
  return true;
}

// Unlike Init_Named, this uses up the line and moves the reader on to the next statement.
bool TextStatement::Text_Init(uint16_t statement_code, Statement* scope) {
  if (!Init(statement_code, scope)) return false;
  PString rest;
  CurrentReader->GetRemainder(rest);
  text = New_Str(rest.view());
  CurrentReader->NextStatement();
  return true;
}

}  // namespace zelnor
