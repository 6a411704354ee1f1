/*
 * Finds the row for a data kind's code and uses it to build an item. New_Data_Item looks up the
 * row, makes the item and has the row construct it for its owner, returning null on failure.
 * Registered rows are searched after the built-in ones, so a built-in row wins for the same code.
 */
#include "data/data_item_factory.h"

#include <vector>

#include "base/keyword_codes.h"
#include "base/keywords.h"
#include "base/log.h"
#include "base/pstring.h"
#include "base/strings.h"
#include "data/data_item_factory_for_test.h"

namespace zelnor {

// Being listed here does not make a kind available; it only picks which error is reported when a
// code has no row.
const uint16_t DataKindCodes[] = {
    kStmtADDRESS,       kStmtREADDRESSLIST,
    kStmtRENAME,        kStmtADDRESSNAME,
    kStmtNAME,          kStmtSYSTEM,
    kStmtATTRIBUTE,     kStmtPOINT,
    kStmtNODELIST,      kStmtPATH,
    kStmtPASSWORDNAME,  kStmtALIAS,
    kStmtFILEAREAS,     kStmtPASSWORDADDRESS,
    kStmtLENGTHADDRESS, kStmtSTRINGS,
    kStmtTIMESLOT,      kStmtDAYOFWEEK,
    kStmtDATE,          kStmtEVENT,
    kStmtREADDRESSNAME, kStmtROUTING,
    kStmtMESSAGEAGE,    kStmtMESSAGELENGTH,
    kStmtPROCESSAGE,    kStmtDATEADDRESS,
    kStmtFILES,         kStmtFDSEMAPHOR,
    kStmtBINKSEMAPHOR,  kStmtSUBJECTADDRESS,
    kStmtADDRESSATTR,   kStmtCONDITION,
    kStmtFILEAGE,       kStmtVERSION7,
    kStmtNODELIST4D,    kStmtADDRESSPACKER,
    kStmtMACRO,         0,
};

namespace {

constexpr uint16_t kErrorUndefinedMethod = 340;
constexpr uint16_t kErrorInternal = 1001;

// Spans do not own their rows, so the tables passed in must outlive their use here.
std::span<const DataKindRow> TestRows;
std::vector<std::span<const DataKindRow>> HigherRows;

}  // namespace

void Register_Data_Kind_Rows(std::span<const DataKindRow> rows) {
  // Tables are told apart by address, so registering the same one twice keeps it once.
  for (std::span<const DataKindRow> held : HigherRows)
    if (held.data() == rows.data()) return;
  HigherRows.push_back(rows);
}

void Data_Kind_Set_Test_Rows(std::span<const DataKindRow> rows) { TestRows = rows; }

const DataKindRow* Data_Kind_Row_Of(uint16_t code) {
  std::span<const DataKindRow> rows = TestRows.empty() ? Data_Kind_Rows() : TestRows;
  for (const DataKindRow& row : rows)
    if (row.code == code) return &row;
  // Test rows replace the others altogether, so a code absent from them is not looked for in the
  // registered rows.
  if (!TestRows.empty()) return nullptr;
  for (std::span<const DataKindRow> higher : HigherRows)
    for (const DataKindRow& row : higher)
      if (row.code == code) return &row;
  return nullptr;
}

void Report_Kind_Not_Built(uint16_t code) {
  PString detail = Keyword_Name(code, kKindStatement);
  detail += " in INIT";
  Report_Error(kErrorUndefinedMethod, detail.view());
}

DataItem* New_Data_Item(uint16_t kind, Statement& owner) {
  const DataKindRow* row = Data_Kind_Row_Of(kind);
  if (row == nullptr) {
    if (Word_In_List(kind, DataKindCodes))
      Report_Kind_Not_Built(kind);
    else
      Report_Error(kErrorInternal, Keyword_Name(kind, kKindStatement));
    return nullptr;
  }
  DataItem* item = row->make();
  item->kind = kind;
  // The kind is already set when construct runs. An item that fails still gets Done before the
  // delete.
  if (!row->construct(*item, owner)) {
    item->Done();
    delete item;
    return nullptr;
  }
  return item;
}

}  // namespace zelnor
