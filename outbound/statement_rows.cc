// Packets, the Binkley outbound and its maintenance.
#include "outbound/statement_rows.h"

#include "base/keyword_codes.h"
#include "outbound/bink_area.h"
#include "outbound/change_dest.h"
#include "outbound/change_flavour.h"
#include "outbound/clean_outbound_statement.h"
#include "outbound/do_bink_outbound.h"
#include "outbound/fattach_statement.h"
#include "outbound/move_bink_mail.h"
#include "outbound/packer_statement.h"
#include "outbound/packpkt_statement.h"
#include "outbound/pkt_area.h"
#include "outbound/semaphore_items.h"
#include "outbound/sortflo_statement.h"

namespace zelnor {

namespace {

// A row names its class and that class's Init method as template arguments, so a misspelt or
// missing method stops the build instead of failing at run time; the statement code is the
// ordinary argument. A new outbound statement needs its header included above and a row here, or
// the list handed out below lacks it.
const StatementRow kRows[] = {
    Statement_Row<PktArea, &PktArea::PktArea_Init>(kStmtPKTAREA),
    Statement_Row<PackerStatement, &PackerStatement::Packer_Init>(kStmtPACKER),
    Statement_Row<PackPktStatement, &PackPktStatement::Packpkt_Init>(kStmtPACKPKT),
    Statement_Row<FAttachStatement, &FAttachStatement::Fattach_Init>(kStmtFATTACH),
    Statement_Row<CleanOutboundStatement, &CleanOutboundStatement::Cleanoutbound_Init>(kStmtCLEANOUTBOUND),
    Statement_Row<SortFloStatement, &SortFloStatement::Sortflo_Init>(kStmtSORTFLO),
    Statement_Row<BinkArea, &BinkArea::BinkArea_Init>(kStmtBINKAREA),
    Statement_Row<DoBinkOutboundStatement, &DoBinkOutboundStatement::DoBinkOutbound_Init>(
        kStmtDOBINKOUTBOUND),
    Statement_Row<MoveBinkMailStatement, &MoveBinkMailStatement::MoveBinkMail_Init>(kStmtMOVEBINKMAIL),
    Statement_Row<ChangeFlavourStatement, &ChangeFlavourStatement::ChangeFlavour_Init>(kStmtCHANGEFLAVOUR),
    Statement_Row<ChangeDestStatement, &ChangeDestStatement::ChangeDest_Init>(kStmtCHANGEDEST),
};

// Flags on disk are the operator's to name: never from a message.
const DataKindRow kDataKinds[] = {
    Data_Kind_Row<FdSemaphorItem, &FdSemaphorItem::FdSemaphor_Item_Init>(kStmtFDSEMAPHOR, kConfigurationOnly),
    Data_Kind_Row<BinkSemaphorItem, &BinkSemaphorItem::BinkSemaphor_Item_Init>(kStmtBINKSEMAPHOR,
                                                                               kConfigurationOnly),
};

}  // namespace

// The span points at the table itself and copies no rows. The table has static storage, so the
// span stays usable after the call, and its length comes from the array, so a new row needs no
// count changed.
std::span<const StatementRow> Outbound_Statement_Rows() { return kRows; }

// A view of static storage, like the one above. Both of its rows carry kConfigurationOnly, so a
// kind added here has to make that choice too.
std::span<const DataKindRow> Outbound_Data_Kind_Rows() { return kDataKinds; }

}  // namespace zelnor
