// The message actions and file statements.
#include "actions/statement_rows.h"

#include "actions/checkdomain_statement.h"
#include "actions/copy_area_statement.h"
#include "actions/kill_statement.h"
#include "actions/logstring_statement.h"
#include "actions/move_statement.h"
#include "actions/reload_statement.h"
#include "actions/renumber_statement.h"
#include "actions/repair_statements.h"
#include "actions/split_statement.h"
#include "base/keyword_codes.h"

namespace zelnor {

namespace {

const StatementRow kRows[] = {
    Statement_Row<CopyAreaStatement, &CopyAreaStatement::Copyarea_Init>(kStmtCOPYAREA),
    Statement_Row<MoveStatement, &MoveStatement::Move_Init>(kStmtMOVE),
    Statement_Row<KillStatement, &KillStatement::Plain_Action_Init>(kStmtKILL),
    Statement_Row<ReloadStatement, &ReloadStatement::Reload_Init>(kStmtRELOAD),
    Statement_Row<SplitStatement, &SplitStatement::Split_Init>(kStmtSPLIT),
    Statement_Row<LogStringStatement, &LogStringStatement::Logstring_Init>(kStmtLOGSTRING),
    Statement_Row<TossScanFixStatement, &TossScanFixStatement::Plain_Init>(kStmtTOSSCANFIX),
    Statement_Row<IMailFixStatement, &IMailFixStatement::Plain_Init>(kStmtIMAILFIX),
    Statement_Row<CheckDomainStatement, &CheckDomainStatement::Checkdomain_Init>(kStmtCHECKDOMAIN),
    Statement_Row<RenumberStatement, &RenumberStatement::Renumber_Init>(kStmtRENUMBER),
};

}  // namespace

std::span<const StatementRow> Actions_Statement_Rows() { return kRows; }

}  // namespace zelnor
