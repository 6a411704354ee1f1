// RENUMBER <area>: renumbers a netmail folder from 1, keeping its readers'
// places (FidoArea::Renumber). Every other area kind answers false, which
// ends the list that holds the statement.
#pragma once

#include <cstdint>

#include "core/statement.h"

namespace zelnor {

class MessageArea;

class RenumberStatement : public Statement {
 public:
  // Renumber_Init: the area word (any area kind or AREA parameter). No word:
  // error 342 with the keyword, false. An area not found: error 343 with the
  // word; the statement is kept without area.
  bool Renumber_Init(uint16_t statement_code, Statement* scope);

  // Renumber_Execute: the area's Renumber; false without an area.
  bool Execute(Message& message) override;

  // Not owned.
  MessageArea* area = nullptr;
};

}  // namespace zelnor
