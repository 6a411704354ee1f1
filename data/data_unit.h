// The data module's start-up, and the data BLOCK parameters and request
// values are made of.
#pragma once

#include <cstdint>
#include <string_view>

namespace zelnor {

class Statement;

// Connects the layers below to the data definitions (SYSTEM items for the
// Via line) and the nodelist words of address lists to the nodelists.
void Data_Unit_Init();

// The typed BLOCK parameter for the data keyword `code`, named by the next
// word of the line: a REFERDATA whose Find, item searches, Find_Zone_Item
// and Get_Name go to the definition bound to it with Set_Reference; nullptr,
// reporting nothing, when no name follows.
Statement* Make_Data_Parameter(uint16_t code, Statement* scope);

// The value of a block request's `@` word: an inline definition built from
// one text (a data kind and one item of it), owned by the caller, who
// destroys it with Done and delete. Code 0 when the first word is no data
// kind; nullptr when the item could not be read (it is logged).
Statement* Make_Request_Value(std::string_view text, Statement* scope);

}  // namespace zelnor
