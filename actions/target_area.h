// The target area named on the line of COPYAREA and MOVE.
#pragma once

#include <cstdint>

#include "core/statement.h"

namespace zelnor {

class MessageArea;

// Reads the area name (one word, at most 255 characters) from the current
// reader and finds it along the scope chain of `self` among FIDOAREA,
// PKTAREA, TEXTAREA, BINKAREA, MKAREA and AREA parameters. No word: error
// 342 with the keyword and false. No such area: error 343 with the name,
// `target` stays nullptr and the answer is true (the error stops the
// reading). Found: the line is ended.
bool Read_Target_Area(Statement& self, uint16_t statement_code, MessageArea*& target);

}  // namespace zelnor
