// UUCHECK: flags (TRIGGERED) a message whose text looks like UU- or
// XX-encoded data: runs of equally long lines of printable characters.
#pragma once

#include <cstdint>

#include "core/statement.h"

namespace zelnor {

class UuCheckStatement : public Statement {
 public:
  // Uucheck_Init: `UUCHECK [<minimum text length> [<minimum encoded
  // length>]]`; any other word on the line and the statement is not built.
  bool Uucheck_Init(uint16_t statement_code, Statement* scope);
  // Uucheck_Execute: TRIGGERED is cleared, then set (and logged, ^) when the
  // text is longer than the first limit and its encoded lines are longer
  // together than the second. CHANGED is not added. Always true.
  bool Execute(Message& message) override;

  uint16_t minimum_text = 0;
  uint16_t minimum_encoded = 2048;
};

}  // namespace zelnor
