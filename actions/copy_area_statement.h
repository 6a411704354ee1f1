// COPYAREA <area> ... #END# COPYAREA: stores a copy of the current message in
// another area after its body has run on the copy.
#pragma once

#include <cstdint>

#include "core/statement.h"

namespace zelnor {

class MessageArea;

class CopyAreaStatement : public Statement {
 public:
  // Copyarea_Init: the target area (actions/target_area.h).
  bool Copyarea_Init(uint16_t statement_code, Statement* scope);

  // Copyarea_Execute: the copy is derived from the message (it shares the
  // header texts and the text until the body changes them) and the body
  // runs on it. A copy the body did not kill is stored in the target and
  // logged (%); a copy it killed is not stored and the answer stays true.
  // False when the body or the storing failed.
  bool Execute(Message& message) override;

  // Not owned: areas belong to the tree.
  MessageArea* target = nullptr;
};

}  // namespace zelnor
