// The statement language: for every statement keyword what follows its
// line (its kind) and the lists of keywords each place allows. The classes
// that build the statements are registered by their own folders
// (StatementRow); a keyword with no class registered is refused while it is
// read.

#include <algorithm>
#include <vector>

#include "base/keyword_codes.h"
#include "core/statement_factory.h"

namespace zelnor {

namespace {

const GrammarEntry kGrammar[] = {
    // Variables.
    {kStmtVARIABLE, kKindPlain},
    // Settings.
    {kStmtLOGFILE, kKindPlain},
    {kStmtMAINADDRESS, kKindPlain},
    {kStmtTIMEZONE, kKindPlain},
    {kStmtSHARING, kKindPlain},
    {kStmtBINKLEY, kKindPlain},
    {kStmtTEMPLATEPATH, kKindPlain},
    {kStmtTIMESTAMPPATH, kKindPlain},
    {kStmtINCLUDEPATH, kKindPlain},
    // Blocks: the root is an unnamed block.
    {kStmtRoot, kKindPlain},
    {kStmtBLOCK, kKindPlain},
    {kStmtCALL, kKindPlain},
    {kStmtSETVARIABLE, kKindPlain},
    {kStmtACTIVENODELISTS, kKindPlain},
    // The message loop and the conditions.
    {kStmtSCAN, kKindBody},
    {kStmtSELECTTO, kKindBranch},
    {kStmtSELECTFROM, kKindBranch},
    {kStmtSELECT, kKindBranch},
    {kStmtSELECTROUTE, kKindBranch},
    {kStmtWHILETO, kKindBranch},
    {kStmtWHILEFROM, kKindBranch},
    {kStmtWHILE, kKindBranch},
    {kStmtWHILEROUTE, kKindBranch},
    // Areas.
    {kStmtFIDOAREA, kKindPlain},
    {kStmtTEXTAREA, kKindPlain},
    {kStmtPKTAREA, kKindPlain},
    {kStmtBINKAREA, kKindPlain},
    {kStmtMKAREA, kKindPlain},
    // Data definitions.
    {kStmtDATA, kKindDataLines},
    {kStmtANDGROUP, kKindBody},
    {kStmtORGROUP, kKindBody},
    {kStmtREFERDATA, kKindPlain},
    // Message actions and file statements.
    {kStmtCOPYAREA, kKindBody},
    {kStmtMOVE, kKindPlain},
    {kStmtKILL, kKindPlain},
    {kStmtSETATTRIBUTE, kKindPlain},
    {kStmtFORWARD, kKindPlain},
    {kStmtBOUNCE, kKindPlain},
    {kStmtADDHEADER, kKindPlain},
    {kStmtCHECKPATH, kKindBody},
    {kStmtCOPYGROUP, kKindBody},
    {kStmtEXEC, kKindPlain},
    {kStmtEXECONCE, kKindPlain},
    {kStmtPOINTFROM, kKindPlain},
    {kStmtPOINTTO, kKindPlain},
    {kStmtADDINTL, kKindPlain},
    {kStmtREADDRESSTO, kKindPlain},
    {kStmtREADDRESSFROM, kKindPlain},
    {kStmtEXTLOG, kKindPlain},
    {kStmtCREATERETURN, kKindBody},
    {kStmtCREATEGROUP, kKindBody},
    {kStmtCHANGESUBJECT, kKindPlain},
    {kStmtTOUCH, kKindPlain},
    {kStmtCREATEMAIL, kKindBranch},
    {kStmtCHANGEFROM, kKindPlain},
    {kStmtCHANGETO, kKindPlain},
    {kStmtCHANGEATTR, kKindPlain},
    {kStmtTOSSCANFIX, kKindPlain},
    {kStmtIMAILFIX, kKindPlain},
    {kStmtCREATEFORWARD, kKindBody},
    {kStmtLOGSTRING, kKindPlain},
    {kStmtZONEGATE, kKindPlain},
    {kStmtFILEMOVE, kKindDataLines},
    {kStmtCOPYATTACH, kKindPlain},
    {kStmtCLEARATTRIBUTE, kKindPlain},
    {kStmtREMINDER, kKindBody},
    {kStmtDELTRUNCATTACH, kKindPlain},
    {kStmtSPLIT, kKindBranch},
    {kStmtWRITESTRING, kKindPlain},
    {kStmtTOUCHONCE, kKindPlain},
    {kStmtSETMESSAGETIME, kKindPlain},
    {kStmtSETECHOORIGIN, kKindPlain},
    {kStmtSETSUBJECT, kKindPlain},
    {kStmtUUCHECK, kKindPlain},
    {kStmtSETROUTING, kKindPlain},
    {kStmtSETFLAVOUR, kKindPlain},
    {kStmtDELETELINE, kKindPlain},
    {kStmtADDLINE, kKindPlain},
    {kStmtMOVEATTACH, kKindPlain},
    {kStmtMOVETICK, kKindPlain},
    {kStmtRENUMBER, kKindPlain},
    {kStmtCOPYTICK, kKindPlain},
    {kStmtRELOAD, kKindPlain},
    {kStmtCHECKDOMAIN, kKindPlain},
    {kStmtCOPYFILE, kKindPlain},
    {kStmtMOVEFILE, kKindPlain},
    {kStmtAPPENDFILE, kKindPlain},
    {kStmtKILLFILE, kKindPlain},
    // Packets and the Binkley outbound.
    {kStmtFATTACH, kKindBody},
    {kStmtPACKER, kKindPlain},
    {kStmtPACKPKT, kKindPlain},
    {kStmtDOBINKOUTBOUND, kKindPlain},
    {kStmtMOVEBINKMAIL, kKindPlain},
    {kStmtCHANGEFLAVOUR, kKindPlain},
    {kStmtCHANGEDEST, kKindPlain},
    {kStmtSORTFLO, kKindPlain},
    {kStmtCLEANOUTBOUND, kKindPlain},
};

// The message actions: allowed in bodies, not at the top level.
constexpr uint16_t kMessageActions[] = {
    kStmtCOPYAREA,      kStmtMOVE,           kStmtKILL,           kStmtSETATTRIBUTE, kStmtFORWARD,
    kStmtBOUNCE,        kStmtADDHEADER,      kStmtCHECKPATH,      kStmtCOPYGROUP,    kStmtPOINTFROM,
    kStmtPOINTTO,       kStmtREADDRESSTO,    kStmtREADDRESSFROM,  kStmtEXTLOG,       kStmtCREATERETURN,
    kStmtCHANGESUBJECT, kStmtFATTACH,        kStmtCHANGEFROM,     kStmtCHANGETO,     kStmtCHANGEATTR,
    kStmtTOSSCANFIX,    kStmtIMAILFIX,       kStmtCREATEFORWARD,  kStmtZONEGATE,     kStmtFILEMOVE,
    kStmtCOPYATTACH,    kStmtCLEARATTRIBUTE, kStmtDELTRUNCATTACH, kStmtSPLIT,        kStmtSETMESSAGETIME,
    kStmtSETECHOORIGIN, kStmtSETSUBJECT,     kStmtUUCHECK,        kStmtSETROUTING,   kStmtMOVEATTACH,
    kStmtMOVETICK,
};

// The settings allowed at the top level only.
constexpr uint16_t kTopLevelOnly[] = {
    kStmtLOGFILE,      kStmtMAINADDRESS,   kStmtSHARING,     kStmtBINKLEY,
    kStmtTEMPLATEPATH, kStmtTIMESTAMPPATH, kStmtINCLUDEPATH,
};

constexpr uint16_t kGroupBody[] = {kStmtDATA, kStmtREFERDATA, kStmtANDGROUP, kStmtORGROUP, 0};

template <std::size_t N>
bool Listed(uint16_t code, const uint16_t (&list)[N]) {
  return std::find(std::begin(list), std::end(list), code) != std::end(list);
}

// Every keyword code of the language but those listed, ended by 0. The root
// has no keyword and stands in no list.
template <std::size_t N>
std::vector<uint16_t> Codes_Except(const uint16_t (&excluded)[N]) {
  std::vector<uint16_t> list;
  for (const GrammarEntry& row : kGrammar)
    if (row.code != kStmtRoot && !Listed(row.code, excluded)) list.push_back(row.code);
  list.push_back(0);
  return list;
}

}  // namespace

std::span<const GrammarEntry> Grammar_Table() { return kGrammar; }

const GrammarEntry* Grammar_Entry(uint16_t code) {
  for (const GrammarEntry& row : kGrammar)
    if (row.code == code) return &row;
  return nullptr;
}

CodeList Top_Level_Codes() {
  static const std::vector<uint16_t> list = Codes_Except(kMessageActions);
  return list.data();
}

CodeList Body_Codes() {
  static const std::vector<uint16_t> list = Codes_Except(kTopLevelOnly);
  return list.data();
}

CodeList Group_Body_Codes() { return kGroupBody; }

CodeList Body_Codes_For(uint16_t code) {
  return code == kStmtANDGROUP || code == kStmtORGROUP ? Group_Body_Codes() : Body_Codes();
}

}  // namespace zelnor
