// Data references: the words with which statements name the data they work
// with, and the list of kinds a condition may name.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/types.h"
#include "core/data_definition.h"

namespace zelnor {

class Statement;

// Builds an inline definition of one item of the kind from the rest of the
// current line and puts it on data_list. nullptr when it cannot be built;
// `reported` then tells that the refusal has been reported already (a kind
// no class builds).
DataDefinition* Build_Inline_Data(std::string_view kind_name, uint16_t kind_code, Statement* scope,
                                  bool& reported);

// DATA, REFERDATA, ANDGROUP, ORGROUP and every data kind but FILEAREAS,
// ended by 0: what a condition's reference may name.
CodeList Condition_Codes();

// The prefixes of one data reference.
struct DataReferenceFlags {
  bool negate = false;    // `!`
  bool and_term = false;  // `&` (an OR term otherwise)
  bool option = false;    // `~`: mode 1 for the item search
  bool last = true;       // nothing was left on the line, or the word was `@KIND`
};

// Parse_Data_Reference: reads one word with its prefixes `&`/`#`, `!`, `~`
// (in that order only) and `@`, and resolves it along the scope chain among
// the allowed codes, or builds the inline definition it names. False at
// the end of the line (nothing reported) and after error 346 with the word
// as written.
bool Parse_Data_Reference(CodeList allowed, Statement*& data, DataReferenceFlags& flags, Statement* scope);

}  // namespace zelnor
