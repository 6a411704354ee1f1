// SETROUTING and SETFLAVOUR: the address a message is routed to, and the
// flavour the outbound takes from attributes_as_read.
#pragma once

#include <cstdint>

#include "core/data_definition.h"
#include "core/statement.h"

namespace zelnor {

// `SETROUTING <ROUTING data>`.
class SetRoutingStatement : public ActionStatement {
 public:
  // Setrouting_Init: one data reference to ROUTING data; without one,
  // error 346 with the keyword and the statement is not built.
  bool Setrouting_Init(uint16_t statement_code, Statement* scope);
  // Setrouting_Execute: route_to := the destination with the route target
  // of the first item matching the destination merged over it; a change is
  // logged (/) and marks the message CHANGED. Always true.
  bool Execute(Message& message) override;
};

// `SETFLAVOUR [<ATTRIBUTE, ADDRESSATTR or ROUTING data>]`.
class SetFlavourStatement : public ActionStatement {
 public:
  // Setflavour_Init: an optional data reference.
  bool Setflavour_Init(uint16_t statement_code, Statement* scope);
  // Setflavour_Execute: without data attributes_as_read := attributes; an
  // ATTRIBUTE list applies every item, an address-keyed list the first
  // item matching the destination. A change is logged (/); CHANGED is never
  // added. Always true.
  bool Execute(Message& message) override;
};

}  // namespace zelnor
