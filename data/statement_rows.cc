// Data definitions and their items.
#include "data/statement_rows.h"

#include "base/keyword_codes.h"
#include "data/data_statement.h"

namespace zelnor {

namespace {

// ANDGROUP and ORGROUP share their constructor.
template <class T>
constexpr StatementRow Group_Row(uint16_t code) {
  return {code, []() -> Statement* { return new T; },
          [](Statement& self, uint16_t c, Statement* scope) {
            return static_cast<T&>(self).Data_Group_Init(c, scope);
          }};
}

const StatementRow kRows[] = {
    Statement_Row<DataStatement, &DataStatement::Data_Init>(kStmtDATA),
    Statement_Row<ReferDataStatement, &ReferDataStatement::Referdata_Init>(kStmtREFERDATA),
    Group_Row<AndGroupStatement>(kStmtANDGROUP),
    Group_Row<OrGroupStatement>(kStmtORGROUP),
};

}  // namespace

std::span<const StatementRow> Data_Statement_Rows() { return kRows; }

}  // namespace zelnor
