// CHANGEFLAVOUR <binkarea> <data>: gives the packets (?ut) and flow files
// (?lo) of the nodes an ADDRESSATTR or ROUTING item names another flavour
// letter: the item's attributes choose the target (DIR over HOLD over IMM
// over CRASH over NORMAL, normal when none), its negated attributes the
// letters changed (in the order D, C, I, H, O). A file whose new name is
// taken is appended to that file instead. Each file under its node's lock.
#pragma once

#include <string>

#include "base/types.h"
#include "core/data_definition.h"
#include "core/statement.h"
#include "outbound/bink_area.h"

namespace zelnor {

// The target letter ('o', 'c', 'i', 'h', 'd') of an item's attributes.
char Change_Flavour_Target(const AttributeSet* attributes);
// The source letters of its negated attributes, in the order they change.
std::string Change_Flavour_Sources(const AttributeSet* negated);

class ChangeFlavourStatement : public ActionStatement {
 public:
  bool ChangeFlavour_Init(uint16_t statement_code, Statement* scope);
  bool Execute(Message& message) override;

  BinkArea* outbound_area = nullptr;    // not owned
  DataDefinition* node_data = nullptr;  // not owned

 private:
  // The files of the pattern with the source letter get the target letter
  // (packet letters; flow files use f for o).
  void Change_Letter(const NetAddress& pattern, char source, char target, bool packets);
};

}  // namespace zelnor
