// DOBINKOUTBOUND <binkarea>: folds the interim files of the area's work
// directory into the outbound, each under its node's lock: packets (.?ip)
// into the node's ?ut of the same letter, flow files (.?if) into its ?lo,
// request files (.?ir) into its req; passes repeat while one folds
// something. A node in a session keeps its interim files for a later run.
#pragma once

#include "core/statement.h"
#include "outbound/bink_area.h"

namespace zelnor {

class DoBinkOutboundStatement : public Statement {
 public:
  bool DoBinkOutbound_Init(uint16_t statement_code, Statement* scope);
  bool Execute(Message& message) override;

  BinkArea* outbound_area = nullptr;  // not owned

 private:
  // One pass; true when anything was folded.
  bool Fold_Pass();
};

}  // namespace zelnor
