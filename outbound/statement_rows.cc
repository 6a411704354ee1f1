// Packets, the Binkley outbound and its maintenance.
#include "outbound/statement_rows.h"

#include "base/keyword_codes.h"
#include "outbound/pkt_area.h"

namespace zelnor {

namespace {

const StatementRow kRows[] = {
    Statement_Row<PktArea, &PktArea::PktArea_Init>(kStmtPKTAREA),
};

}  // namespace

std::span<const StatementRow> Outbound_Statement_Rows() { return kRows; }

}  // namespace zelnor
