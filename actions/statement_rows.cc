// The message actions and file statements.
#include "actions/statement_rows.h"

namespace zelnor {

std::span<const StatementRow> Actions_Statement_Rows() { return {}; }

}  // namespace zelnor
