// Tests only: rows that stand in for the data kinds' table.
#pragma once

#include <span>

#include "data/data_item_factory.h"

namespace zelnor {

// Rows that take the place of the table (empty restores it).
void Data_Kind_Set_Test_Rows(std::span<const DataKindRow> rows);

}  // namespace zelnor
