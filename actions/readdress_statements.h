// READDRESSTO and READDRESSFROM: the destination (or origin) of the message
// is looked up in a READDRESSLIST, READDRESSNAME or RENAME list; the item
// that answers gives a new address and, for RENAME, a new name. The message
// is changed in place with a notice on top of its text (a template file, or
// the built-in "readdressed to you" / "origin readdressed" text) and marked
// CHANGED, so that its scan writes it back.
#pragma once

#include <cstdint>

#include "base/heap_string.h"
#include "core/statement.h"

namespace zelnor {

class ReaddressStatement : public ActionStatement {
 public:
  // Readdress_Init: <data> [template].
  bool Readdress_Init(uint16_t statement_code, Statement* scope);
  void Done() override;

  // The completed template file name; empty when the line names none.
  HeapString template_name = New_Str("");
};

class ReaddressToStatement : public ReaddressStatement {
 public:
  // Readdressto_Execute: always true.
  bool Execute(Message& message) override;
};

class ReaddressFromStatement : public ReaddressStatement {
 public:
  // Readdressfrom_Execute: as READDRESSTO for the origin; route_to stays and
  // the message gets a new MSGID. Always true.
  bool Execute(Message& message) override;
};

}  // namespace zelnor
