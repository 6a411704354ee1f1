// What the engine needs of the data definitions, which are built above it.
//
// BLOCK, CALL and ACTIVENODELISTS meet DATA definitions through these
// services; the data module installs its own at start-up. Until it does,
// a block's data parameter is the engine's plain forwarding parameter, an
// `@` value of a block request cannot be built, and definitions have no
// items.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/statement.h"

namespace zelnor {

class DataItem;

struct DataDefinitionServices {
  // Referdata_Init_Parameter: a new, unbound parameter object for a block
  // parameter declared with the data keyword `code`, named by the next word
  // of the line; nullptr, reporting nothing, when no name follows. Its Find,
  // item searches, Find_Zone_Item and Get_Name go to the definition bound
  // to it with Set_Reference.
  Statement* (*make_parameter)(uint16_t code, Statement* scope);
  // Data_Add_Line: an inline definition built from one text (a data kind
  // and one item of it), owned by the caller, who destroys it with Done and
  // delete. Code 0 when the first word is no data kind; nullptr when the
  // item could not be read (the service logs it).
  Statement* (*add_line)(std::string_view text, Statement* scope);
  // The first item of a definition, nullptr when it has none; the others
  // follow through Data_Item_Next.
  DataItem* (*first_item)(Statement* definition);
};

extern DataDefinitionServices DataServices;

// The engine's data parameter: found under its own name, it forwards
// Get_Name and Find_Zone_Item to the bound definition; unbound it answers
// its own name and no item.
class BlockDataParameter : public Statement {
 public:
  // The base constructor with the keyword's code; the next word is the
  // name. False when none follows.
  bool Parameter_Init(uint16_t statement_code, Statement* scope);
  const HeapString& Get_Name() override;
  DataItem* Find_Zone_Item(uint16_t zone) override;
};

}  // namespace zelnor
