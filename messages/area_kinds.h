// The area kinds the configuration defines with their own keywords, as the
// statement factory builds them: `New_*` makes an object with only its
// trivial constructor run, `*_Init` is the area's constructor (code, scope).
// A kind that is not part of the program yet answers nullptr from `New_*`,
// and the factory refuses its keyword.
#pragma once

#include <cstdint>

namespace zelnor {

class Statement;

// FIDOAREA: a netmail folder of numbered *.MSG files.
Statement* New_Fido_Area();
bool Fido_Area_Init(Statement& self, uint16_t code, Statement* scope);

// TEXTAREA: an output file messages are appended to.
Statement* New_Text_Area();
bool Text_Area_Init(Statement& self, uint16_t code, Statement* scope);

}  // namespace zelnor
