// The root block, BLOCK, CALL, SCAN, the settings, SETVARIABLE and
// ACTIVENODELISTS.
#include "engine/statement_rows.h"

#include "base/keyword_codes.h"
#include "engine/activenodelists_statement.h"
#include "engine/block_statement.h"
#include "engine/call_statement.h"
#include "engine/scan_statement.h"
#include "engine/select_statement.h"
#include "engine/settings_statements.h"
#include "engine/setvariable_statement.h"

namespace zelnor {

namespace {

// One row for each code, naming the class, its constructor and the code; no row states a
// StatementKind. The root and BLOCK share BlockStatement and Block_Init, so only the code handed
// to the constructor tells them apart. The four SELECT and the four WHILE keywords each have a
// class of their own, although the constructor is called Select_Init in all eight. A new row needs
// the class and the constructor to belong together, and a code that no other row here uses.
const StatementRow kRows[] = {
    Statement_Row<LogFileStatement, &LogFileStatement::Logfile_Init>(kStmtLOGFILE),
    Statement_Row<MainAddressStatement, &MainAddressStatement::Mainaddress_Init>(kStmtMAINADDRESS),
    Statement_Row<TimeZoneStatement, &TimeZoneStatement::Timezone_Setting_Init>(kStmtTIMEZONE),
    Statement_Row<SharingStatement, &SharingStatement::Sharing_Init>(kStmtSHARING),
    Statement_Row<BinkleyStatement, &BinkleyStatement::Binkley_Init>(kStmtBINKLEY),
    Statement_Row<TemplatePathStatement, &TemplatePathStatement::Templatepath_Init>(kStmtTEMPLATEPATH),
    Statement_Row<TimestampPathStatement, &TimestampPathStatement::Timestamppath_Init>(kStmtTIMESTAMPPATH),
    Statement_Row<IncludePathStatement, &IncludePathStatement::Includepath_Init>(kStmtINCLUDEPATH),
    Statement_Row<BlockStatement, &BlockStatement::Block_Init>(kStmtRoot),
    Statement_Row<ScanStatement, &ScanStatement::Scan_Init>(kStmtSCAN),
    Statement_Row<SelectToStatement, &SelectToStatement::Select_Init>(kStmtSELECTTO),
    Statement_Row<SelectFromStatement, &SelectFromStatement::Select_Init>(kStmtSELECTFROM),
    Statement_Row<SelectStatement, &SelectStatement::Select_Init>(kStmtSELECT),
    Statement_Row<SelectRouteStatement, &SelectRouteStatement::Select_Init>(kStmtSELECTROUTE),
    Statement_Row<WhileToStatement, &WhileToStatement::Select_Init>(kStmtWHILETO),
    Statement_Row<WhileFromStatement, &WhileFromStatement::Select_Init>(kStmtWHILEFROM),
    Statement_Row<WhileStatement, &WhileStatement::Select_Init>(kStmtWHILE),
    Statement_Row<WhileRouteStatement, &WhileRouteStatement::Select_Init>(kStmtWHILEROUTE),
    Statement_Row<BlockStatement, &BlockStatement::Block_Init>(kStmtBLOCK),
    Statement_Row<CallStatement, &CallStatement::Call_Init>(kStmtCALL),
    Statement_Row<SetVariableStatement, &SetVariableStatement::Setvariable_Init>(kStmtSETVARIABLE),
    Statement_Row<ActiveNodelistsStatement, &ActiveNodelistsStatement::Activenodelists_Init>(
        kStmtACTIVENODELISTS),
};

}  // namespace

// The span views kRows in place and copies nothing. The array lasts as long as the program, so a
// caller may keep the span; its rows are const and cannot be changed through it.
std::span<const StatementRow> Engine_Statement_Rows() { return kRows; }

}  // namespace zelnor
