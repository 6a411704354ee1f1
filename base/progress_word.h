// The short word an action shows at the cursor while it works on a message
// (" Copying", " Moving", ...), and its erasure: as many backspaces, blanks
// and backspaces again. Nothing of it goes to the log.
#pragma once

#include <string_view>

namespace zelnor {

void Show_Progress_Word(std::string_view word);
void Erase_Progress_Word(std::string_view word);

}  // namespace zelnor
