// Message-base areas.
#include "msgbase/statement_rows.h"

namespace zelnor {

std::span<const StatementRow> Msgbase_Statement_Rows() { return {}; }

}  // namespace zelnor
