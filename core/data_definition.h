// A data definition: a statement that answers item lookups with a key.
//
// DATA, REFERDATA, ANDGROUP and ORGROUP are data definitions. Conditions and
// actions hold a definition and ask it for items; they never see the items'
// list. The lookups are separate from the statement's name lookup (Find),
// which finds the definition itself by name.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/data_item.h"
#include "core/statement.h"

namespace zelnor {

class DataDefinition : public Statement {
 public:
  // The data operations, in this order, after the statement's own.

  // The first item whose Match(mode, key) holds, or nullptr.
  virtual DataItem* Find_Item(uint8_t mode, DataItem& key) { return nullptr; }
  // The next matching item after `after` (an item of this definition).
  virtual DataItem* Find_Next_Item(uint8_t mode, DataItem* after, DataItem& key) { return nullptr; }
  // The first item, or nullptr.
  virtual DataItem* First_Item() { return nullptr; }

  // True for a definition owned by the argument that holds it (inline and
  // run-time data) rather than by the statement tree.
  bool inline_data = false;
};

}  // namespace zelnor
