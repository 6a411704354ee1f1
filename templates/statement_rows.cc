// VARIABLE, whose values the templates read.
#include "templates/statement_rows.h"

#include "base/keyword_codes.h"
#include "templates/variable_statement.h"

namespace zelnor {

namespace {

const StatementRow kRows[] = {
    Statement_Row<VariableStatement, &VariableStatement::Variable_Init>(kStmtVARIABLE),
};

}  // namespace

std::span<const StatementRow> Templates_Statement_Rows() { return kRows; }

}  // namespace zelnor
