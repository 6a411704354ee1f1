// The factory table: for every statement code the kind and the class whose
// object is made. One row a keyword; a class not part of the program yet
// has no maker, and the factory refuses its keyword (error 340) instead of
// building a statement that would do nothing when run.

#include <algorithm>
#include <vector>

#include "base/keyword_codes.h"
#include "engine/block_statement.h"
#include "engine/scan_statement.h"
#include "engine/settings_statements.h"
#include "engine/statement_factory.h"
#include "engine/variable_statement.h"
#include "messages/area_kinds.h"

namespace zelnor {

namespace {

// Turns the class into a plain function address that fits FactoryEntry::make. The object is on the
// heap and belongs to the caller; no configuration text has been read yet.
template <class T>
Statement* Make() {
  return new T;
}

template <class T, bool (T::*Init)(uint16_t, Statement*)>
bool Construct(Statement& self, uint16_t code, Statement* scope) {
  // The cast is unchecked: `self` must be an object that Make<T> of the same row built. Init is a
  // template argument because a member pointer would not fit the table's plain function pointer.
  return (static_cast<T&>(self).*Init)(code, scope);
}

template <class T, bool (T::*Init)(uint16_t, Statement*)>
constexpr FactoryEntry Row(uint16_t code, StatementKind kind = kKindPlain) {
  // Both pointers come from the same T, which is what keeps the cast in Construct valid.
  return {code, kind, &Make<T>, &Construct<T, Init>};
}

// A statement whose class is not built yet.
constexpr FactoryEntry Pending(uint16_t code, StatementKind kind = kKindPlain) {
  // The row is still found by Factory_Entry and its code still enters the allowed lists, so the
  // keyword is recognised. A caller must test `make` for nullptr before calling it.
  return {code, kind, nullptr, nullptr};
}

// The allowed lists are derived from this table: a new row is accepted both at the top level and
// in bodies unless its code is also added to kMessageActions or kTopLevelOnly. Keep codes unique,
// since a lookup stops at the first match and a second row would never be reached.
const FactoryEntry kTable[] = {
    // Variables.
    Row<VariableStatement, &VariableStatement::Variable_Init>(kStmtVARIABLE),
    // Settings.
    Row<LogFileStatement, &LogFileStatement::Logfile_Init>(kStmtLOGFILE),
    Row<MainAddressStatement, &MainAddressStatement::Mainaddress_Init>(kStmtMAINADDRESS),
    Row<TimeZoneStatement, &TimeZoneStatement::Timezone_Setting_Init>(kStmtTIMEZONE),
    Row<SharingStatement, &SharingStatement::Sharing_Init>(kStmtSHARING),
    Row<BinkleyStatement, &BinkleyStatement::Binkley_Init>(kStmtBINKLEY),
    Row<TemplatePathStatement, &TemplatePathStatement::Templatepath_Init>(kStmtTEMPLATEPATH),
    Row<TimestampPathStatement, &TimestampPathStatement::Timestamppath_Init>(kStmtTIMESTAMPPATH),
    Row<IncludePathStatement, &IncludePathStatement::Includepath_Init>(kStmtINCLUDEPATH),
    // Blocks: the root is an unnamed block.
    Row<BlockStatement, &BlockStatement::Block_Init>(kStmtRoot),
    Pending(kStmtBLOCK),
    Pending(kStmtCALL),
    Pending(kStmtSETVARIABLE),
    Pending(kStmtACTIVENODELISTS),
    // The message loop and the conditions.
    Row<ScanStatement, &ScanStatement::Scan_Init>(kStmtSCAN, kKindBody),
    Pending(kStmtSELECTTO, kKindBranch),
    Pending(kStmtSELECTFROM, kKindBranch),
    Pending(kStmtSELECT, kKindBranch),
    Pending(kStmtSELECTROUTE, kKindBranch),
    Pending(kStmtWHILETO, kKindBranch),
    Pending(kStmtWHILEFROM, kKindBranch),
    Pending(kStmtWHILE, kKindBranch),
    Pending(kStmtWHILEROUTE, kKindBranch),
    // Areas.
    {kStmtFIDOAREA, kKindPlain, &New_Fido_Area, &Fido_Area_Init},
    {kStmtTEXTAREA, kKindPlain, &New_Text_Area, &Text_Area_Init},
    Pending(kStmtPKTAREA),
    Pending(kStmtBINKAREA),
    Pending(kStmtMKAREA),
    // Data definitions.
    Pending(kStmtDATA, kKindDataLines),
    Pending(kStmtANDGROUP, kKindBody),
    Pending(kStmtORGROUP, kKindBody),
    Pending(kStmtREFERDATA),
    // Message actions and file statements.
    Pending(kStmtCOPYAREA, kKindBody),
    Pending(kStmtMOVE),
    Pending(kStmtKILL),
    Pending(kStmtSETATTRIBUTE),
    Pending(kStmtFORWARD),
    Pending(kStmtBOUNCE),
    Pending(kStmtADDHEADER),
    Pending(kStmtCHECKPATH, kKindBody),
    Pending(kStmtCOPYGROUP, kKindBody),
    Pending(kStmtEXEC),
    Pending(kStmtEXECONCE),
    Pending(kStmtPOINTFROM),
    Pending(kStmtPOINTTO),
    Pending(kStmtADDINTL),
    Pending(kStmtREADDRESSTO),
    Pending(kStmtREADDRESSFROM),
    Pending(kStmtEXTLOG),
    Pending(kStmtCREATERETURN, kKindBody),
    Pending(kStmtCREATEGROUP, kKindBody),
    Pending(kStmtCHANGESUBJECT),
    Pending(kStmtTOUCH),
    Pending(kStmtCREATEMAIL, kKindBranch),
    Pending(kStmtCHANGEFROM),
    Pending(kStmtCHANGETO),
    Pending(kStmtCHANGEATTR),
    Pending(kStmtTOSSCANFIX),
    Pending(kStmtIMAILFIX),
    Pending(kStmtCREATEFORWARD, kKindBody),
    Pending(kStmtLOGSTRING),
    Pending(kStmtZONEGATE),
    Pending(kStmtFILEMOVE, kKindDataLines),
    Pending(kStmtCOPYATTACH),
    Pending(kStmtCLEARATTRIBUTE),
    Pending(kStmtREMINDER, kKindBody),
    Pending(kStmtDELTRUNCATTACH),
    Pending(kStmtSPLIT, kKindBranch),
    Pending(kStmtWRITESTRING),
    Pending(kStmtTOUCHONCE),
    Pending(kStmtSETMESSAGETIME),
    Pending(kStmtSETECHOORIGIN),
    Pending(kStmtSETSUBJECT),
    Pending(kStmtUUCHECK),
    Pending(kStmtSETROUTING),
    Pending(kStmtSETFLAVOUR),
    Pending(kStmtDELETELINE),
    Pending(kStmtADDLINE),
    Pending(kStmtMOVEATTACH),
    Pending(kStmtMOVETICK),
    Pending(kStmtRENUMBER),
    Pending(kStmtCOPYTICK),
    Pending(kStmtRELOAD),
    Pending(kStmtCHECKDOMAIN),
    Pending(kStmtCOPYFILE),
    Pending(kStmtMOVEFILE),
    Pending(kStmtAPPENDFILE),
    Pending(kStmtKILLFILE),
    // Packets and the Binkley outbound.
    Pending(kStmtFATTACH, kKindBody),
    Pending(kStmtPACKER),
    Pending(kStmtPACKPKT),
    Pending(kStmtDOBINKOUTBOUND),
    Pending(kStmtMOVEBINKMAIL),
    Pending(kStmtCHANGEFLAVOUR),
    Pending(kStmtCHANGEDEST),
    Pending(kStmtSORTFLO),
    Pending(kStmtCLEANOUTBOUND),
};

// The message actions: allowed in bodies, not at the top level.
constexpr uint16_t kMessageActions[] = {
    kStmtCOPYAREA,       kStmtMOVE,           kStmtKILL,          kStmtSETATTRIBUTE,  kStmtFORWARD,
    kStmtBOUNCE,         kStmtADDHEADER,      kStmtCHECKPATH,     kStmtCOPYGROUP,     kStmtPOINTFROM,
    kStmtPOINTTO,        kStmtREADDRESSTO,    kStmtREADDRESSFROM, kStmtEXTLOG,        kStmtCREATERETURN,
    kStmtCHANGESUBJECT,  kStmtFATTACH,        kStmtCHANGEFROM,    kStmtCHANGETO,      kStmtCHANGEATTR,
    kStmtTOSSCANFIX,     kStmtIMAILFIX,       kStmtCREATEFORWARD, kStmtZONEGATE,      kStmtFILEMOVE,
    kStmtCOPYATTACH,     kStmtCLEARATTRIBUTE, kStmtDELTRUNCATTACH, kStmtSPLIT,        kStmtSETMESSAGETIME,
    kStmtSETECHOORIGIN,  kStmtSETSUBJECT,     kStmtUUCHECK,       kStmtSETROUTING,    kStmtMOVEATTACH,
    kStmtMOVETICK,
};

// The settings allowed at the top level only.
constexpr uint16_t kTopLevelOnly[] = {
    kStmtLOGFILE,      kStmtMAINADDRESS,   kStmtSHARING,       kStmtBINKLEY,
    kStmtTEMPLATEPATH, kStmtTIMESTAMPPATH, kStmtINCLUDEPATH,
};

// Carries its own closing 0 because it is handed out as it stands; the two lists above are only
// searched and need none. ANDGROUP and ORGROUP are in it, so groups may nest.
constexpr uint16_t kGroupBody[] = {kStmtDATA, kStmtREFERDATA, kStmtANDGROUP, kStmtORGROUP, 0};

// Taking the array by reference keeps its length N, so the search needs no closing 0.
template <std::size_t N>
bool Listed(uint16_t code, const uint16_t (&list)[N]) {
  return std::find(std::begin(list), std::end(list), code) != std::end(list);
}

// Every keyword code of the table but those listed, ended by 0. The root has
// no keyword and stands in no list.
template <std::size_t N>
std::vector<uint16_t> Codes_Except(const uint16_t (&excluded)[N]) {
  std::vector<uint16_t> list;
  // SCAN is in neither exclusion list and passes both times; COPYAREA is left out at the top
  // level, LOGFILE in bodies. Rows set for tests are not looked at.
  for (const FactoryEntry& row : kTable)
    if (row.code != kStmtRoot && !Listed(row.code, excluded)) list.push_back(row.code);
  // Readers of a CodeList stop here, so no keyword may have the code 0.
  list.push_back(0);
  return list;
}

// Empty unless a test sets it; it views the caller's rows and does not own them.
std::span<const FactoryEntry> TestRows;

}  // namespace

// The fixed table, even while test rows are set.
std::span<const FactoryEntry> Factory_Table() { return kTable; }

const FactoryEntry* Factory_Entry(uint16_t code) {
  // Searched first, so a test row hides the table's row of the same code. When the span is empty,
  // the loop falls straight through to the table.
  for (const FactoryEntry& row : TestRows)
    if (row.code == code) return &row;
  for (const FactoryEntry& row : kTable)
    if (row.code == code) return &row;
  return nullptr;
}

CodeList Top_Level_Codes() {
  // Built at the first call and not changed afterwards. Being static, the vector keeps the
  // returned pointer valid; a local one would leave it dangling.
  static const std::vector<uint16_t> list = Codes_Except(kMessageActions);
  return list.data();
}

CodeList Body_Codes() {
  // Kept static for the same reason as the top-level list.
  static const std::vector<uint16_t> list = Codes_Except(kTopLevelOnly);
  return list.data();
}

CodeList Group_Body_Codes() { return kGroupBody; }

CodeList Body_Codes_For(uint16_t code) {
  // Any other code gets the general body list, even the root's or an unknown one, so the root's
  // list must be taken from Top_Level_Codes instead.
  return code == kStmtANDGROUP || code == kStmtORGROUP ? Group_Body_Codes() : Body_Codes();
}

// Replaces the earlier test rows instead of adding to them. Lookups change at once, the allowed
// lists do not: a test row with a code the table lacks is found by Factory_Entry but stands in no
// list.
void Factory_Set_Test_Rows(std::span<const FactoryEntry> rows) { TestRows = rows; }

}  // namespace zelnor
