// Packets, the Binkley outbound and its maintenance.
#include "outbound/statement_rows.h"

#include "base/keyword_codes.h"
#include "outbound/clean_outbound_statement.h"
#include "outbound/fattach_statement.h"
#include "outbound/packer_statement.h"
#include "outbound/packpkt_statement.h"
#include "outbound/pkt_area.h"
#include "outbound/sortflo_statement.h"

namespace zelnor {

namespace {

const StatementRow kRows[] = {
    Statement_Row<PktArea, &PktArea::PktArea_Init>(kStmtPKTAREA),
    Statement_Row<PackerStatement, &PackerStatement::Packer_Init>(kStmtPACKER),
    Statement_Row<PackPktStatement, &PackPktStatement::Packpkt_Init>(kStmtPACKPKT),
    Statement_Row<FAttachStatement, &FAttachStatement::Fattach_Init>(kStmtFATTACH),
    Statement_Row<CleanOutboundStatement, &CleanOutboundStatement::Cleanoutbound_Init>(kStmtCLEANOUTBOUND),
    Statement_Row<SortFloStatement, &SortFloStatement::Sortflo_Init>(kStmtSORTFLO),
};

}  // namespace

std::span<const StatementRow> Outbound_Statement_Rows() { return kRows; }

}  // namespace zelnor
