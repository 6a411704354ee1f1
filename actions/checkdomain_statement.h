// CHECKDOMAIN <SYSTEM data>: sets FLAG when the message's origin and
// destination zones belong to one domain, for later statements to test.
#pragma once

#include <cstdint>

#include "core/statement.h"

namespace zelnor {

class CheckDomainStatement : public ActionStatement {
 public:
  // Checkdomain_Init: the SYSTEM list (a DATA or REFERDATA of kind SYSTEM,
  // a parameter of that kind, or inline @SYSTEM data). A name that finds
  // nothing: error 346 with the word, then 346 with the keyword; false.
  bool Checkdomain_Init(uint16_t statement_code, Statement* scope);

  // Checkdomain_Execute: clears FLAG; sets it when both zones are equal, or
  // when one item's zone list holds both. CHANGED is not touched. True.
  bool Execute(Message& message) override;
};

}  // namespace zelnor
