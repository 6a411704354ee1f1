// Packets, the Binkley outbound and its maintenance.
#include "outbound/statement_rows.h"

namespace zelnor {

std::span<const StatementRow> Outbound_Statement_Rows() { return {}; }

}  // namespace zelnor
