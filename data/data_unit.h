// The data module's start-up: connects the layers below to the data
// definitions (SYSTEM items for the Via line, inline `@KIND` data for data
// references, typed BLOCK parameters).
#pragma once

namespace zelnor {

void Data_Unit_Init();

}  // namespace zelnor
