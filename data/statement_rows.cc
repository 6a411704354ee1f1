// Data definitions and their items.
#include "data/statement_rows.h"

namespace zelnor {

std::span<const StatementRow> Data_Statement_Rows() { return {}; }

}  // namespace zelnor
