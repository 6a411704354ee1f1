// RELOAD: writes the current message to a temporary netmail folder in the
// home directory and reads it back, so that whatever the statements before
// it put into the text (kludge lines included) is parsed again.
//
// SCAN builds an instance of its own with code 0 for its repeat passes
// (REPEATSCAN); it finds the class through the factory row of RELOAD.
#pragma once

#include <cstdint>

#include "core/statement.h"

namespace zelnor {

class ReloadStatement : public Statement {
 public:
  // Reload_Init: nothing follows the keyword. Code 0 is the scan's own
  // instance, which reads nothing from the configuration.
  bool Reload_Init(uint16_t statement_code, Statement* scope);

  // Reload_Execute: the message goes out through a TempFidoArea with the
  // SYSTEM data of its source_area and comes back read afresh (logged @),
  // keeping USER1-3, CHANGED, REPEATSCAN, ADDLF, DUMMYATTACH, IGNOREATTACH
  // and its source_area. A failed write or read is error 513 and false;
  // after a failed read the message stays cleared. No temporary file is
  // left behind in any case.
  bool Execute(Message& message) override;
};

}  // namespace zelnor
