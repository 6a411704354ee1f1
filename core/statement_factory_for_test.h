// Tests only: the statement factory's joined table, and rows that stand in
// for its rows.
#pragma once

#include <span>
#include <vector>

#include "core/statement_factory.h"

namespace zelnor {

// Every row of the joined table, one per keyword of the language.
std::vector<FactoryEntry> Factory_Table();

// Rows that take the place of the table's rows of the same code (an empty
// span restores the table). The rows must outlive their use.
void Factory_Set_Test_Rows(std::span<const FactoryEntry> rows);

}  // namespace zelnor
