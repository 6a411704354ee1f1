// CHANGEDEST <binkarea> <data>: hands the packets (?ut) and flow files
// (?lo) of the nodes a READDRESSLIST, READDRESSNAME or RENAME item names to
// the item's target node (each given part of the target replaces the
// node's), appending to the target's file of the same name when it has
// one. Each file under the locks of both nodes, the found node's first.
#pragma once

#include "core/data_definition.h"
#include "core/statement.h"
#include "outbound/bink_area.h"

namespace zelnor {

class ChangeDestStatement : public ActionStatement {
 public:
  bool ChangeDest_Init(uint16_t statement_code, Statement* scope);
  bool Execute(Message& message) override;

  BinkArea* outbound_area = nullptr;    // not owned
  DataDefinition* node_data = nullptr;  // not owned

 private:
  void Change_Files(const NetAddress& pattern, const NetAddress& target, bool packets);
};

}  // namespace zelnor
