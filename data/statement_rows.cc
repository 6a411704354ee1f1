// Data definitions and their items.
#include "data/statement_rows.h"

#include "base/keyword_codes.h"
#include "data/data_statement.h"

namespace zelnor {

namespace {

// Ties each statement code to its class and init method; a kind without a row here is missing from
// what Data_Statement_Rows returns.
const StatementRow kRows[] = {
    Statement_Row<DataStatement, &DataStatement::Data_Init>(kStmtDATA),
    Statement_Row<ReferDataStatement, &ReferDataStatement::Referdata_Init>(kStmtREFERDATA),
    Statement_Row<AndGroupStatement, &AndGroupStatement::Data_Group_Init>(kStmtANDGROUP),
    Statement_Row<OrGroupStatement, &OrGroupStatement::Data_Group_Init>(kStmtORGROUP),
};

}  // namespace

// The span views a static table and stays valid throughout the run.
std::span<const StatementRow> Data_Statement_Rows() { return kRows; }

}  // namespace zelnor
