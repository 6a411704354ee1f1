// Stand-in makers for the area kinds not built yet; each kind's own file
// replaces its pair (and this file goes when none is left).
#include "messages/area_kinds.h"

namespace zelnor {

Statement* New_Text_Area() { return nullptr; }
bool Text_Area_Init(Statement&, uint16_t, Statement*) { return false; }

}  // namespace zelnor
