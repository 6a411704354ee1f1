/*
 * Reads data definitions and answers lookups on them. A DataStatement owns a linked list of items,
 * filled from a configured block, from the rest of a line after `@KIND`, or from one text at run
 * time; all three get their items from New_Data_Item, and searches walk the list in reading order.
 * REFERDATA passes its lookups to the definition it is bound to, and the groups combine the
 * answers of their child statements. Reading depends on shared state: CurrentReader supplies the
 * words, ErrorFlag tells of a fault, and DataList and MacroList point at statements and items held
 * here.
 */
#include "data/data_statement.h"

#include "base/globals.h"
#include "base/keyword_codes.h"
#include "base/keywords.h"
#include "base/log.h"
#include "base/pstring.h"
#include "base/strings.h"
#include "base/tokeniser.h"
#include "core/config_reader.h"
#include "core/statement_module.h"
#include "data/address_items.h"
#include "data/data_item_factory.h"

namespace zelnor {

namespace {

constexpr uint16_t kErrorNameMissing = 345;
constexpr uint16_t kErrorDataNotDefined = 346;
constexpr uint16_t kErrorIrregularData = 352;
constexpr uint16_t kErrorInternal = 1001;
constexpr uint16_t kNameMax = 255;

// REFERDATA may name any definition but FILEAREAS data.
const uint16_t* Referdata_Target_Codes() {
  static const std::vector<uint16_t> list = [] {
    std::vector<uint16_t> codes{kStmtDATA, kStmtREFERDATA};
    for (const uint16_t* p = DataKindCodes; *p != 0; ++p)
      if (*p != kStmtFILEAREAS) codes.push_back(*p);
    codes.push_back(kStmtANDGROUP);
    codes.push_back(kStmtORGROUP);
    codes.push_back(0);
    return codes;
  }();
  return list.data();
}

}  // namespace

// --- DATA ---

DataStatement::~DataStatement() { Free_Items(false); }

// Detaches the list before walking it, so a second call finds nothing: after Done the destructor
// has no items left to free. With `run_done` false the items are deleted without their Done.
void DataStatement::Free_Items(bool run_done) {
  DataItem* item = first_item;
  first_item = nullptr;
  last_item = nullptr;
  while (item != nullptr) {
    DataItem* next = item->next;
    // MacroList does not own its item; left alone it would point at freed memory.
    if (MacroList == item) MacroList = nullptr;
    if (run_done) item->Done();
    delete item;
    item = next;
  }
}

// The first MACRO item wins; later ones leave MacroList as it is until that item is freed.
void DataStatement::Note_Macro(DataItem* item) {
  if (item->kind == kStmtMACRO && MacroList == nullptr) MacroList = item;
}

// False means only that the base Init failed. A reading error is reported and still answers true,
// so the result alone does not tell whether the definition is complete.
bool DataStatement::Data_Init(uint16_t statement_code, Statement* scope) {
  if (!Init(statement_code, scope)) return false;
  inline_data = false;
  uint16_t kind = 0;
  if (!CurrentReader->GetKeyword(DataKindCodes, kind)) {
    // The reading stops at this line.
    Report_Error(kErrorIrregularData, "");
    return true;
  }
  if (Data_Kind_Row_Of(kind) == nullptr) {
    Report_Kind_Not_Built(kind);
    return true;
  }
  PString word;
  // Without a name the code stays that of the statement: `DATA ADDRESS MYNET` becomes ADDRESS,
  // while a bare `DATA ADDRESS` stays DATA.
  if (CurrentReader->GetWord(word, kNameMax)) {
    code = kind;
    Set_Name(word.view());
  }
  CurrentReader->NextStatement();
  for (;;) {
    DataItem* item = New_Data_Item(kind, *this);
    // `#END# DATA` ends the list in the same way as a line that is no item. NextStatement is not
    // called, so that line is still the current one after the return.
    if (item == nullptr) break;
    // An item can be returned although its line raised an error; it is not in the list yet, so it
    // has to be ended and freed here.
    if (ErrorFlag) {
      item->Done();
      delete item;
      break;
    }
    Add_Item(item);
    Note_Macro(item);
    CurrentReader->NextStatement();
  }
  return true;
}

bool DataStatement::Data_Init_Inline(std::string_view kind_name, uint16_t kind_code, Statement* scope) {
  if (!Init(kStmtDATA, scope)) return false;
  inline_data = true;
  uint16_t kind = 0;
  // The kind is looked up again by name, among data kinds alone. `@DATA` passes the wider list of
  // Condition_Codes but is refused here with 352.
  if (!Keyword_Find_Allowed(kind_name, kKindStatement, DataKindCodes, kind)) {
    Report_Error(kErrorIrregularData, "");
    return false;
  }
  (void)kind_code;
  code = kind;
  bool flagged_before = ErrorFlag;
  DataItem* item = New_Data_Item(kind, *this);
  if (item == nullptr) {
    // A kind refused by the factory has been reported already.
    if (ErrorFlag == flagged_before) Report_Error(kErrorIrregularData, "");
    return false;
  }
  Add_Item(item);
  Note_Macro(item);
  // DataList is chained through next_sibling, so an inline statement cannot be a member of a
  // parent's child list as well.
  next_sibling = DataList;
  DataList = this;
  return true;
}

bool DataStatement::Data_Add_Line(std::string_view text, Statement* scope, uint16_t statement_code,
                                  bool from_message) {
  if (!Init(statement_code, scope)) return false;
  inline_data = true;
  if (New_Internal_Reader == nullptr) {
    Report_Error(kErrorInternal, "Data_Add_Line");
    return false;
  }
  // The words below are read through CurrentReader, so this call has to make the new reader the
  // current one. The second argument is false for message text, which leaves %NAME% words
  // unexpanded.
  ConfigReader* reader = New_Internal_Reader(text, !from_message);
  uint16_t kind = 0;
  bool ok = true;
  if (CurrentReader->GetKeyword(DataKindCodes, kind)) {
    const DataKindRow* row = Data_Kind_Row_Of(kind);
    if (from_message && (row == nullptr || !row->run_time)) {
      // Refused before anything of the kind is built; not a configuration
      // error, so ErrorFlag stays as it was.
      PString line = "Data kind not allowed at run time : ";
      line += Keyword_Name(kind, kKindStatement);
      Log_Line(line.view(), '!');
      ok = false;
    } else {
      code = kind;
      DataItem* item = New_Data_Item(kind, *this);
      if (item == nullptr) {
        // Drops any items the statement already held; on a new statement the list is empty.
        Free_Items(true);
        PString line = "Unknown Data ";
        // The text may hold a password, so it goes to the log only through Data_Line_For_Log.
        line += Data_Line_For_Log(text).view();
        Log_Line(line.view(), '!');
        ok = false;
      } else {
        Add_Item(item);
      }
    }
  }
  CurrentReader->NextStatement();
  delete reader;
  return ok;
}

// The statement owns the item from here on. Appending keeps the reading order, which decides the
// item Find_Item returns when several match.
void DataStatement::Add_Item(DataItem* item) {
  item->next = nullptr;
  if (first_item == nullptr)
    first_item = item;
  else
    last_item->next = item;
  last_item = item;
}

DataItem* DataStatement::Find_Item(uint8_t mode, DataItem& key) {
  for (DataItem* item = first_item; item != nullptr; item = item->next)
    if (item->Match(mode, key)) return item;
  return nullptr;
}

// `after` must be an item of this list, normally the last one found, since the search simply
// follows its `next`.
DataItem* DataStatement::Find_Next_Item(uint8_t mode, DataItem* after, DataItem& key) {
  if (after == nullptr) return nullptr;
  for (DataItem* item = after->next; item != nullptr; item = item->next)
    if (item->Match(mode, key)) return item;
  return nullptr;
}

DataItem* DataStatement::Find_Zone_Item(uint16_t zone) {
  // An unnamed DATA SYSTEM block keeps the DATA code, so it answers nullptr here as well.
  if (code != kStmtSYSTEM) return nullptr;
  for (DataItem* item = first_item; item != nullptr; item = item->next) {
    auto* system = dynamic_cast<SystemItem*>(item);
    if (system != nullptr && system->Serves_Zone(zone)) return item;
  }
  return nullptr;
}

void DataStatement::Done() {
  Free_Items(true);
  Statement::Done();
}

// --- REFERDATA ---

bool ReferDataStatement::Referdata_Init(uint16_t statement_code, Statement* scope) {
  if (!Init(statement_code, scope)) return false;
  inline_data = false;
  PString word;
  if (!CurrentReader->GetWord(word, kNameMax)) {
    Report_Error(kErrorNameMissing, " Data Reference");
    return true;
  }
  Statement* found = nullptr;
  if (scope == nullptr || !scope->Find(found, word.view(), Referdata_Target_Codes()) ||
      dynamic_cast<DataDefinition*>(found) == nullptr) {
    Report_Error(kErrorDataNotDefined, word.view());
    return true;
  }
  reference = found;
  // Taking over the target's code lets lookups by kind find the new name: a REFERDATA to an
  // ANDGROUP gets the ANDGROUP code.
  code = found->code;
  if (CurrentReader->GetWord(word, kNameMax)) Set_Name(word.view());
  CurrentReader->NextStatement();
  return true;
}

bool ReferDataStatement::Referdata_Init_Parameter(uint16_t statement_code, Statement* scope) {
  inline_data = false;
  return Init_Named(statement_code, scope);
}

// dynamic_cast of a null pointer gives null, so an unbound parameter needs no check of its own;
// the lookups below test the result.
DataDefinition* ReferDataStatement::Target() const { return dynamic_cast<DataDefinition*>(reference); }

DataItem* ReferDataStatement::Find_Item(uint8_t mode, DataItem& key) {
  DataDefinition* target = Target();
  return target != nullptr ? target->Find_Item(mode, key) : nullptr;
}

DataItem* ReferDataStatement::Find_Next_Item(uint8_t mode, DataItem* after, DataItem& key) {
  DataDefinition* target = Target();
  return target != nullptr ? target->Find_Next_Item(mode, after, key) : nullptr;
}

DataItem* ReferDataStatement::First_Item() {
  DataDefinition* target = Target();
  return target != nullptr ? target->First_Item() : nullptr;
}

DataItem* ReferDataStatement::Find_Zone_Item(uint16_t zone) {
  DataDefinition* target = Target();
  return target != nullptr ? target->Find_Zone_Item(zone) : nullptr;
}

const HeapString& ReferDataStatement::Get_Name() {
  return reference != nullptr ? reference->Get_Name() : name;
}

// --- ANDGROUP, ORGROUP ---

bool DataGroupStatement::Data_Group_Init(uint16_t statement_code, Statement* scope) {
  inline_data = false;
  if (!Init(statement_code, scope)) return false;
  PString word;
  if (CurrentReader->GetWord(word, kNameMax)) Set_Name(word.view());
  CurrentReader->NextStatement();
  return true;
}

DataItem* AndGroupStatement::Find_Item(uint8_t mode, DataItem& key) {
  DataItem* found = nullptr;
  for (Statement* member = first_child; member != nullptr; member = member->next_sibling) {
    auto* definition = dynamic_cast<DataDefinition*>(member);
    found = definition != nullptr ? definition->Find_Item(mode, key) : nullptr;
    if (found == nullptr) return nullptr;
  }
  return found;
}

DataItem* OrGroupStatement::Find_Item(uint8_t mode, DataItem& key) {
  for (Statement* member = first_child; member != nullptr; member = member->next_sibling) {
    auto* definition = dynamic_cast<DataDefinition*>(member);
    // Unlike in an ANDGROUP, a child that is no data definition is passed over.
    DataItem* found = definition != nullptr ? definition->Find_Item(mode, key) : nullptr;
    if (found != nullptr) return found;
  }
  return nullptr;
}

// --- The log's view of a data line ---

PString Data_Line_For_Log(std::string_view text) {
  uint16_t pos = 1;
  PString word;
  // The keyword is compared in upper case, so a lower-case `passwordname` line is masked too; the
  // text itself keeps its case.
  if (!Get_Word_Upper(text, pos, word, 255)) return PString(text);
  uint16_t kind = 0;
  if (!Keyword_Find(word.view(), kKindStatement, kind) ||
      (kind != kStmtPASSWORDNAME && kind != kStmtPASSWORDADDRESS))
    return PString(text);
  uint16_t start = pos;
  PString password;
  if (!Get_Word(text, pos, password, 255)) return PString(text);
  std::string masked(text);
  // The password ends at `pos`; it began `password.size()` characters before.
  std::size_t end = static_cast<std::size_t>(pos - 1);
  // `pos` counts from 1. In `PASSWORDNAME secret Joe Bloggs` it is 20 after the password, so `end`
  // is 19, `begin` is 19 - 6 = 13, and the characters at 13 to 18 become `*`.
  std::size_t begin = end - password.size();
  (void)start;
  for (std::size_t i = begin; i < end && i < masked.size(); ++i) masked[i] = '*';
  return PString(masked);
}

}  // namespace zelnor
