// Numbers as text, word lists and bit masks.
#pragma once

#include <cstdint>
#include <memory>

#include "base/pstring.h"

namespace zelnor {

PString Int_To_Str(int32_t value);
PString Int_To_Hex(uint32_t value);
// The text brought to exactly `width` characters: zeros in front, or only
// the last `width` digits when it is longer.
PString Int_To_Str_Zero(int32_t value, uint16_t width);
PString Int_To_Hex_Zero(uint32_t value, uint16_t width);
// Int_To_Str with blanks in front up to `width` characters; a longer text
// takes the room it needs.
PString Int_To_Str_Right(int32_t value, uint16_t width);

inline bool Flags_Have(uint16_t flags, uint16_t mask) { return (flags & mask) == mask; }

}  // namespace zelnor
