// KILL: marks the current message finished; the rest of the body skips it
// and the scan deletes it.
#pragma once

#include <cstdint>

#include "core/statement.h"

namespace zelnor {

class KillStatement : public Statement {
 public:
  // Plain_Action_Init: nothing follows the keyword.
  bool Plain_Action_Init(uint16_t statement_code, Statement* scope);

  // Kill_Execute: logged (&) and Killed; always true.
  bool Execute(Message& message) override;
};

}  // namespace zelnor
