#include "engine/block_statement.h"

#include "base/pstring.h"
#include "core/config_reader.h"

namespace zelnor {

bool BlockStatement::Block_Init(uint16_t statement_code, Statement* scope) {
  parameters = nullptr;
  enabled = false;
  if (!Init(statement_code, scope)) return false;
  PString word;
  if (CurrentReader->GetWord(word, 255)) {
    // Named blocks with their parameters and block requests are read by the
    // BLOCK statement itself, which the factory does not build yet; only
    // the unnamed path reaches here.
    Set_Name(word.view());
    return false;
  }
  enabled = true;
  // An unnamed block claims no command-line request.
  CurrentReader->NextStatement();
  return true;
}

bool BlockStatement::Execute(Message& message) {
  if (!enabled) return true;
  return Execute_Children(message);
}

bool BlockStatement::Call(Message& message) { return Execute_Children(message); }

Statement* BlockStatement::Body_Owner() {
  Statement* last = parameters;
  if (last == nullptr) return this;
  while (last->next_sibling != nullptr) last = last->next_sibling;
  return last;
}

}  // namespace zelnor
