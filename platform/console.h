// The console (the operator's screen).
//
// The program writes its own texts here as bytes in code page 437. The
// screen's line end is LF. On a UTF-8 locale the code page's line-drawing
// characters (the double rule 0xCD) are written as UTF-8, raw otherwise.
// Text that comes from outside must be cleaned by the caller first (see the
// log module).
#pragma once

#include <string_view>

namespace zelnor {

void Console_Write(std::string_view text);
// A line end on the screen.
void Console_Line_End();
void Console_Flush();

}  // namespace zelnor
