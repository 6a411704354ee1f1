// The attribute words the log shows for a set: a blank and the name of each
// code the set holds, in rising order.
#pragma once

#include <cstdint>

#include "base/pstring.h"
#include "base/types.h"

namespace zelnor {

// Every code from 1 to 60 that the set holds.
PString Attribute_Names(const AttributeSet& set);
// Only the flavour codes CRASH, HOLD, DIR, IMM and NORMAL.
PString Flavour_Names(const AttributeSet& set);
// True for CRASH, HOLD, DIR, IMM and NORMAL.
bool Is_Flavour_Code(uint16_t code);

// Adds every code of `from` to `into`; removes every code of `from` from
// `into`.
void Attributes_Add(AttributeSet& into, const AttributeSet& from);
void Attributes_Remove(AttributeSet& into, const AttributeSet& from);

}  // namespace zelnor
