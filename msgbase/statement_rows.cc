// Message-base areas.
#include "msgbase/statement_rows.h"

#include "base/keyword_codes.h"
#include "msgbase/mk_area.h"

namespace zelnor {

namespace {

const StatementRow kRows[] = {
    Statement_Row<MkArea, &MkArea::Mkarea_Init>(kStmtMKAREA),
};

}  // namespace

// The span refers to the constant table above, which has static storage, so callers may keep it.
std::span<const StatementRow> Msgbase_Statement_Rows() { return kRows; }

}  // namespace zelnor
