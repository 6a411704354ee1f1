// The message areas of netmail folders and text files.
#include "messages/statement_rows.h"

#include "base/keyword_codes.h"
#include "messages/fido_area.h"
#include "messages/text_area.h"

namespace zelnor {

namespace {

const StatementRow kRows[] = {
    Statement_Row<FidoArea, &FidoArea::Fido_Area_Init>(kStmtFIDOAREA),
    Statement_Row<TextArea, &TextArea::Text_Area_Init>(kStmtTEXTAREA),
};

}  // namespace

std::span<const StatementRow> Messages_Statement_Rows() { return kRows; }

}  // namespace zelnor
