// The message actions and file statements.
#include "actions/statement_rows.h"

#include "actions/logstring_statement.h"
#include "base/keyword_codes.h"

namespace zelnor {

namespace {

const StatementRow kRows[] = {
    Statement_Row<LogStringStatement, &LogStringStatement::Logstring_Init>(kStmtLOGSTRING),
};

}  // namespace

std::span<const StatementRow> Actions_Statement_Rows() { return kRows; }

}  // namespace zelnor
