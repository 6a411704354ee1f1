// TOSSCANFIX and IMAILFIX: repairs of messages another tosser wrote badly.
#pragma once

#include <cstdint>

#include "core/statement.h"

namespace zelnor {

// TOSSCANFIX: blanks the tear lines, puts an LF behind every CR that lacks
// one and marks the message ADDLF, so that its Via line gets CR LF too.
class TossScanFixStatement : public Statement {
 public:
  // Nothing follows the keyword.
  bool Plain_Init(uint16_t statement_code, Statement* scope);
  // Tosscanfix_Execute: logs `/` "   TosscanFix message changed", adds
  // CHANGED; always true.
  bool Execute(Message& message) override;
};

// IMAILFIX: a message whose body (before the tear line) holds a piece too
// long for an area-manager request goes to "Wrong_AreaFix".
class IMailFixStatement : public Statement {
 public:
  bool Plain_Init(uint16_t statement_code, Statement* scope);
  // Imailfix_Execute: when the message was marked, logs `/` "   Imailfix
  // message invalidated" and adds CHANGED; always true.
  bool Execute(Message& message) override;
};

}  // namespace zelnor
