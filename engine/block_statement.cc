/*
 * Reads a block's name and typed parameters, ties command-line requests to the block and runs its
 * body with the requested values bound. Each request is matched twice: Block_Init tries it to
 * report errors early and to set enabled, then lets the values go; Execute matches it again, runs
 * the body and releases. The shared BlockRequests list carries the requests and their found marks.
 * Between runs the parameters are unbound, so each Match_Commandline here is followed by
 * Release_Parameters, whether it succeeded or not.
 */
#include "engine/block_statement.h"

#include "base/globals.h"
#include "base/keyword_codes.h"
#include "base/log.h"
#include "base/pstring.h"
#include "base/strings.h"
#include "base/tokeniser.h"
#include "core/config_reader.h"
#include "data/data_unit.h"
#include "messages/area_alias.h"

namespace zelnor {

namespace {

constexpr uint16_t kErrorInvalidParameter = 87;
constexpr uint16_t kErrorDataNotDefined = 346;
constexpr uint16_t kErrorIrregularData = 352;
constexpr uint16_t kErrorMismatchingParameters = 371;

// The keywords that declare a parameter on a BLOCK line.
constexpr uint16_t kParameterKeywords[] = {
    kStmtAREA,          kStmtREFERDATA,      kStmtADDRESS,     kStmtREADDRESSLIST,
    kStmtADDRESSNAME,   kStmtRENAME,         kStmtNAME,        kStmtSYSTEM,
    kStmtATTRIBUTE,     kStmtPOINT,          kStmtNODELIST,    kStmtPASSWORDNAME,
    kStmtPATH,          kStmtALIAS,          kStmtFILEAREAS,   kStmtPASSWORDADDRESS,
    kStmtLENGTHADDRESS, kStmtSTRINGS,        kStmtANDGROUP,    kStmtORGROUP,
    kStmtTIMESLOT,      kStmtDAYOFWEEK,      kStmtDATE,        kStmtEVENT,
    kStmtREADDRESSNAME, kStmtROUTING,        kStmtMESSAGEAGE,  kStmtMESSAGELENGTH,
    kStmtPROCESSAGE,    kStmtDATEADDRESS,    kStmtFILES,       kStmtFDSEMAPHOR,
    kStmtBINKSEMAPHOR,  kStmtSUBJECTADDRESS, kStmtADDRESSATTR, kStmtCONDITION,
    kStmtFILEAGE,       kStmtVERSION7,       kStmtNODELIST4D,  0};
// The count takes in the closing zero: 39 keywords and 0. A keyword added here must also be in
// kDataStatementCodes or get its own branch in Block_Init, which otherwise reports 87 for it, as
// it does for FILEAREAS.
static_assert(sizeof kParameterKeywords / sizeof kParameterKeywords[0] == 40);

// DATA, REFERDATA, the groups and every data kind but FILEAREAS.
constexpr uint16_t kDataStatementCodes[] = {kStmtDATA,
                                            kStmtREFERDATA,
                                            kStmtANDGROUP,
                                            kStmtORGROUP,
                                            kStmtADDRESS,
                                            kStmtREADDRESSLIST,
                                            kStmtADDRESSNAME,
                                            kStmtRENAME,
                                            kStmtNAME,
                                            kStmtSYSTEM,
                                            kStmtATTRIBUTE,
                                            kStmtPOINT,
                                            kStmtNODELIST,
                                            kStmtPASSWORDNAME,
                                            kStmtPATH,
                                            kStmtALIAS,
                                            kStmtPASSWORDADDRESS,
                                            kStmtLENGTHADDRESS,
                                            kStmtSTRINGS,
                                            kStmtTIMESLOT,
                                            kStmtDAYOFWEEK,
                                            kStmtDATE,
                                            kStmtEVENT,
                                            kStmtREADDRESSNAME,
                                            kStmtROUTING,
                                            kStmtMESSAGEAGE,
                                            kStmtMESSAGELENGTH,
                                            kStmtPROCESSAGE,
                                            kStmtDATEADDRESS,
                                            kStmtFILES,
                                            kStmtFDSEMAPHOR,
                                            kStmtBINKSEMAPHOR,
                                            kStmtSUBJECTADDRESS,
                                            kStmtADDRESSATTR,
                                            kStmtCONDITION,
                                            kStmtFILEAGE,
                                            kStmtVERSION7,
                                            kStmtNODELIST4D,
                                            kStmtADDRESSPACKER,
                                            kStmtMACRO,
                                            0};
// The list has two uses: it decides which keywords Block_Init turns into data parameters, and
// which definitions a REFERDATA parameter accepts. DATA, ADDRESSPACKER and MACRO matter only for
// the second, as they are not parameter keywords.
static_assert(sizeof kDataStatementCodes / sizeof kDataStatementCodes[0] == 41);

// The areas, REFERDATA, the groups and every data kind but ADDRESSPACKER
// and MACRO.
constexpr uint16_t kValueCodes[] = {kStmtFIDOAREA,
                                    kStmtPKTAREA,
                                    kStmtTEXTAREA,
                                    kStmtBINKAREA,
                                    kStmtMKAREA,
                                    kStmtAREA,
                                    kStmtREFERDATA,
                                    kStmtANDGROUP,
                                    kStmtORGROUP,
                                    kStmtADDRESS,
                                    kStmtREADDRESSLIST,
                                    kStmtADDRESSNAME,
                                    kStmtRENAME,
                                    kStmtNAME,
                                    kStmtSYSTEM,
                                    kStmtATTRIBUTE,
                                    kStmtPOINT,
                                    kStmtNODELIST,
                                    kStmtPASSWORDNAME,
                                    kStmtPATH,
                                    kStmtALIAS,
                                    kStmtFILEAREAS,
                                    kStmtPASSWORDADDRESS,
                                    kStmtLENGTHADDRESS,
                                    kStmtSTRINGS,
                                    kStmtTIMESLOT,
                                    kStmtDAYOFWEEK,
                                    kStmtDATE,
                                    kStmtEVENT,
                                    kStmtREADDRESSNAME,
                                    kStmtROUTING,
                                    kStmtMESSAGEAGE,
                                    kStmtMESSAGELENGTH,
                                    kStmtPROCESSAGE,
                                    kStmtDATEADDRESS,
                                    kStmtFILES,
                                    kStmtFDSEMAPHOR,
                                    kStmtBINKSEMAPHOR,
                                    kStmtSUBJECTADDRESS,
                                    kStmtADDRESSATTR,
                                    kStmtCONDITION,
                                    kStmtFILEAGE,
                                    kStmtVERSION7,
                                    kStmtNODELIST4D,
                                    0};
// FILEAREAS is listed here but neither in kAreaCodes nor in kDataStatementCodes. A request value
// naming such a definition is therefore found, and then refused with 371 for its kind instead of
// 346 for an unknown name.
static_assert(sizeof kValueCodes / sizeof kValueCodes[0] == 45);

constexpr uint16_t kAreaCodes[] = {
    kStmtFIDOAREA, kStmtPKTAREA, kStmtTEXTAREA, kStmtBINKAREA, kStmtMKAREA, kStmtAREA, 0};

// Done is called while the object is still whole, so that a derived class's override runs; the
// delete then returns the memory.
void Destroy(Statement* statement) {
  statement->Done();
  delete statement;
}

// Returns null when the alias cannot be set up, which makes Block_Init give up on the line. The
// caller owns the result until it is linked into the parameter chain.
Statement* Make_Area_Parameter(Statement* scope) {
  auto* alias = new AreaAlias;
  if (alias->Alias_Init(scope)) return alias;
  delete alias;
  return nullptr;
}

}  // namespace

CodeList Block_Value_Codes() { return kValueCodes; }

// The test goes by statement code alone. An AREA parameter takes a PKTAREA, and a REFERDATA
// parameter takes a SYSTEM definition but no area, while an ADDRESS parameter refuses that SYSTEM
// because the codes differ.
bool Block_Parameter_Fits(const Statement& parameter, const Statement& value) {
  if (parameter.code == kStmtAREA) return Word_In_List(value.code, kAreaCodes);
  if (parameter.code == kStmtREFERDATA) return Word_In_List(value.code, kDataStatementCodes);
  return value.code == parameter.code;
}

// The fields are reset before Init can fail, so that a block given up early has no parameters or
// inline values to release.
bool BlockStatement::Block_Init(uint16_t statement_code, Statement* scope) {
  parameters = nullptr;
  enabled = false;
  inline_values.clear();
  if (!Init(statement_code, scope)) return false;
  PString word;
  if (!CurrentReader->GetWord(word, 255)) {
    // An unnamed block claims no command-line request.
    enabled = true;
    CurrentReader->NextStatement();
    return true;
  }
  Set_Name(word.view());

  Statement* last = nullptr;
  uint16_t keyword = 0;
  while (CurrentReader->GetKeyword(kParameterKeywords, keyword)) {
    // Each parameter's scope is the one before it, and the first one's is the block's own scope.
    // For BLOCK SEND ADDRESS DEST AREA OUT, a lookup from the body starts at OUT, goes on to DEST
    // and then leaves the block.
    Statement* parameter_scope = last != nullptr ? last : scope;
    Statement* parameter = nullptr;
    if (Word_In_List(keyword, kDataStatementCodes))
      parameter = Make_Data_Parameter(keyword, parameter_scope);
    else if (keyword == kStmtAREA)
      parameter = Make_Area_Parameter(parameter_scope);
    else
      Report_Error(kErrorInvalidParameter, " Defining Parameters ");
    // A keyword without a name, or FILEAREAS: the parameters made so far
    // are the block's children and go with it.
    if (parameter == nullptr) return false;
    if (last == nullptr)
      parameters = parameter;
    else
      last->next_sibling = parameter;
    last = parameter;
    // Updated in each round, not just after the loop, so that a failure on a later keyword leaves
    // the earlier parameters reachable as children.
    first_child = parameters;
  }
  first_child = parameters;

  // GetKeyword stops at the first word that is no parameter keyword, so a word still on the line
  // is an error. BLOCK SEND ADDRESS X DATA Y ends up here, since DATA is not in
  // kParameterKeywords.
  if (CurrentReader->GetWord(word, 255)) {
    PString detail = "in Block ";
    detail += name.view();
    Report_Error(kErrorIrregularData, detail.view());
    Done();
    return false;
  }

  // A trial match of each request, so that wrong values are reported while the configuration
  // loads. The values are looked up at this point, as the BLOCK line is read.
  for (BlockRequest& request : BlockRequests) {
    bool matched = Match_Commandline(request.text.view());
    // Released before the result is looked at, because a failed match can leave the first
    // parameters bound.
    Release_Parameters();
    if (matched) {
      request.found = true;
      // A false match has two meanings. A request for another block returns false without a report
      // and is passed over; one that names this block with bad values has reported an error, and
      // ErrorFlag then ends the load of the block.
      enabled = true;
    } else if (ErrorFlag) {
      return false;
    }
  }
  CurrentReader->NextStatement();
  return true;
}

// Walks the request and the parameter chain side by side, one value per parameter. Too many values
// are noticed inside the loop and too few after it, both with 371. The caller must call
// Release_Parameters afterwards, also when the answer is false.
bool BlockStatement::Match_Commandline(std::string_view request) {
  // Positions count from 1, so the current character is request[pos - 1] and request.substr(pos)
  // begins just after it. In SEND @ADDRESS 2:240/1 the @ is at position 6, and the substring
  // starts at ADDRESS.
  uint16_t pos = 1;
  PString word;
  if (!Get_Word_Upper(request, pos, word, 255) || !Str_Equal_Nocase(word.view(), name.view())) return false;
  PString on_commandline = name.view();
  on_commandline += " on Commandline";

  Statement* parameter = parameters;
  while (Skip_Blanks(request, pos)) {
    if (parameter == nullptr) {
      Report_Error(kErrorMismatchingParameters, on_commandline.view());
      return false;
    }
    if (request[pos - 1] == '@') {
      // The rest of the request is one data line; it ends the request.
      Statement* value = Make_Request_Value(request.substr(pos), scope_link);
      pos = static_cast<uint16_t>(request.size() + 1);
      // The codes must be equal here, which is stricter than Block_Parameter_Fits: a REFERDATA
      // parameter takes any named data definition but no inline ADDRESS. The refused value is not
      // yet in inline_values, so it has to be destroyed on the spot.
      if (value == nullptr || value->code != parameter->code) {
        if (value != nullptr) Destroy(value);
        Report_Error(kErrorMismatchingParameters, on_commandline.view());
        return false;
      }
      // Recorded as soon as it is accepted. If a later parameter then turns out to have no value,
      // Release_Parameters still finds this one and frees it.
      inline_values.push_back(value);
      parameter->Set_Reference(value);
    } else {
      Get_Word_Upper(request, pos, word, 255);
      Statement* found = nullptr;
      if (!Find(found, word.view(), kValueCodes)) {
        PString detail = word;
        detail += " on Commandline for Block ";
        detail += name.view();
        Report_Error(kErrorDataNotDefined, detail.view());
        return false;
      }
      if (!Block_Parameter_Fits(*parameter, *found)) {
        PString detail = name.view();
        detail += "   Parameter : ";
        detail += word;
        detail += "  on commandline";
        Report_Error(kErrorMismatchingParameters, detail.view());
        return false;
      }
      // A named value belongs to the configuration tree, so it is only referred to and never put
      // in inline_values.
      parameter->Set_Reference(found);
    }
    parameter = parameter->next_sibling;
  }
  // Parameters are left without a value, as with SEND BOSS for a block that declares both DEST and
  // OUT.
  if (parameter != nullptr) {
    Report_Error(kErrorMismatchingParameters, on_commandline.view());
    return false;
  }
  return true;
}

// Unbinds first and destroys second, so that no parameter refers to a definition that is already
// gone. With nothing bound it changes nothing, so it may be called at any time.
void BlockStatement::Release_Parameters() {
  for (Statement* parameter = parameters; parameter != nullptr; parameter = parameter->next_sibling)
    parameter->Set_Reference(nullptr);
  for (Statement* value : inline_values) Destroy(value);
  inline_values.clear();
}

// A failed run does not stop the later ones: each matching request overwrites result. If no
// request matches, the answer stays true.
bool BlockStatement::Execute(Message& message) {
  if (!enabled) return true;
  // An unnamed block has no parameters, so its own child list is the body.
  if (name.size() == 0) return Execute_Children(message);
  bool result = true;
  for (const BlockRequest& request : BlockRequests) {
    bool matched = Match_Commandline(request.text.view());
    if (matched) {
      PString line = "Executing Block : ";
      line += name.view();
      Log_Line(line.view(), '@');
      result = Call(message);
    }
    Release_Parameters();
  }
  return result;
}

void BlockStatement::Done() {
  // Comes before the base Done because it walks the parameters, which are children of the block
  // and go with it.
  Release_Parameters();
  Statement::Done();
}

// Binds nothing and does not look at enabled; the caller has to bind the parameters before and
// release them after.
bool BlockStatement::Call(Message& message) {
  // The body runs with the parameters on its scope chain; the parameters
  // themselves only hold it.
  Statement* owner = Body_Owner();
  // Running the block's own children would be wrong for a block with parameters, since that list
  // holds the parameters and not the body.
  return Statement_List_Execute(owner, owner->first_child, message);
}

// The answer changes while Block_Init is still adding parameters, so it is final only once the
// BLOCK line has been read. For SEND with DEST and OUT it is OUT.
Statement* BlockStatement::Body_Owner() {
  Statement* last = parameters;
  if (last == nullptr) return this;
  while (last->next_sibling != nullptr) last = last->next_sibling;
  return last;
}

}  // namespace zelnor
