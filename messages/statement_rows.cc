// The message areas of netmail folders.
#include "messages/statement_rows.h"

#include "base/keyword_codes.h"
#include "messages/fido_area.h"

namespace zelnor {

namespace {

const StatementRow kRows[] = {
    Statement_Row<FidoArea, &FidoArea::Fido_Area_Init>(kStmtFIDOAREA),
};

}  // namespace

std::span<const StatementRow> Messages_Statement_Rows() { return kRows; }

}  // namespace zelnor
