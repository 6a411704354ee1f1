/*
 * Shared steps for outbound statements: reading an area name or a node data reference from the
 * configuration, with the error reported here, and replacing a file by rename or merge. When a
 * reader returns false, the pointer it fills is null.
 */
#include "outbound/outbound_statement_support.h"

#include "base/error_codes.h"
#include "base/keyword_codes.h"
#include "base/keywords.h"
#include "base/log.h"
#include "base/pstring.h"
#include "core/config_reader.h"
#include "data/data_reference.h"
#include "outbound/packet_file.h"
#include "platform/path_ops.h"

namespace zelnor {

namespace {

constexpr uint16_t kErrorBinkAreaNotDefined = 369;
constexpr uint16_t kBinkAreas[] = {kStmtBINKAREA, 0};

}  // namespace

bool Read_Bink_Area(Statement& self, uint16_t statement_code, BinkArea*& area) {
  area = nullptr;
  PString word;
  if (CurrentReader == nullptr || !CurrentReader->GetWord(word, 255)) {
    Report_Error(kErrorAreaNameMissing, Keyword_Name(statement_code, kKindStatement));
    return false;
  }
  Statement* found = nullptr;
  // A found statement that is no BinkArea fails the cast and is reported like an unknown name.
  if (self.Find(found, word.view(), kBinkAreas)) area = dynamic_cast<BinkArea*>(found);
  if (area == nullptr) {
    Report_Error(kErrorBinkAreaNotDefined, word.view());
    return false;
  }
  return true;
}

bool Read_Node_Data(uint16_t statement_code, CodeList kinds, Statement* scope, DataDefinition*& data) {
  data = nullptr;
  Statement* found = nullptr;
  DataReferenceFlags flags;
  if (Parse_Data_Reference(kinds, found, flags, scope)) data = dynamic_cast<DataDefinition*>(found);
  if (data == nullptr) {
    Report_Error(kErrorDataNotDefined, Keyword_Name(statement_code, kKindStatement));
    return false;
  }
  return true;
}

bool Rename_Or_Merge(std::string_view old_name, std::string_view new_name, const NetAddress& address,
                     bool packet) {
  // Any rename failure leads to the merge, not just an existing target; the address matters only
  // then.
  if (Platform_Rename(old_name, new_name) == 0) return true;
  return packet ? Merge_Pkts(old_name, new_name, address) : Merge_Flo_Req(old_name, new_name, address, 0);
}

PString Lower_Text(std::string_view text) {
  PString lower;
  // Only A to Z change; bytes above ASCII pass through as they are.
  for (char c : text) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return lower;
}

}  // namespace zelnor
