// MOVE <area>: stores the current message in another area and marks it
// finished, so that the scan deletes it from where it was read.
#pragma once

#include <cstdint>

#include "core/statement.h"

namespace zelnor {

class MessageArea;

class MoveStatement : public Statement {
 public:
  // Move_Init: the target area (actions/target_area.h).
  bool Move_Init(uint16_t statement_code, Statement* scope);

  // Move_Execute: stored: logged (&) and Killed. Not stored: false, and the
  // message is neither marked nor deleted.
  bool Execute(Message& message) override;

  // Not owned: areas belong to the tree.
  MessageArea* target = nullptr;
};

}  // namespace zelnor
