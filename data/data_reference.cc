/*
 * Turns one word of a statement's line into the data it names. Parse_Data_Reference strips the
 * prefixes into flags, then either looks the name up from the given scope or passes an `@KIND`
 * word to Build_Inline_Data, which reads the item from the rest of that line. Both steps read
 * through CurrentReader, so references must be parsed in line order.
 */
#include "data/data_reference.h"

#include <vector>

#include "base/keyword_codes.h"
#include "base/keywords.h"
#include "base/log.h"
#include "base/pstring.h"
#include "core/config_reader.h"
#include "core/statement.h"
#include "data/data_item_factory.h"
#include "data/data_statement.h"

namespace zelnor {

namespace {

constexpr uint16_t kErrorDataNotDefined = 346;
constexpr uint16_t kWordMax = 255;

}  // namespace

DataDefinition* Build_Inline_Data(std::string_view kind_name, uint16_t kind_code, Statement* scope,
                                  bool& reported) {
  auto* data = new DataStatement;
  reported = false;
  // By now the statement has linked itself into DataList, so it must not be freed here; a failed
  // one returns before that link and can be deleted.
  if (data->Data_Init_Inline(kind_name, kind_code, scope)) return data;
  // A kind no class builds is refused like a statement, once.
  reported = Data_Kind_Row_Of(kind_code) == nullptr;
  delete data;
  return nullptr;
}

CodeList Condition_Codes() {
  static const std::vector<uint16_t> list = [] {
    std::vector<uint16_t> codes{kStmtDATA, kStmtREFERDATA, kStmtANDGROUP, kStmtORGROUP};
    for (uint16_t c = kStmtADDRESS; c <= kStmtRENAME; ++c) {
      if (c == kStmtFILEAREAS || c == 1015) continue;
      codes.push_back(c);
    }
    codes.push_back(0);
    return codes;
  }();
  // The vector is static and unchanged after the first call, so the pointer stays valid.
  return list.data();
}

bool Parse_Data_Reference(CodeList allowed, Statement*& data, DataReferenceFlags& flags, Statement* scope) {
  data = nullptr;
  flags = DataReferenceFlags{};
  PString word;
  if (!CurrentReader->GetWord(word, kWordMax)) return false;
  flags.last = false;
  std::string_view rest = word.view();
  // `&!~MYNET` sets and_term, negate and option and looks up MYNET; `!&MYNET` sets negate only and
  // looks up `&MYNET`, because each prefix is tested once, in this order.
  if (!rest.empty() && rest[0] == '&') {
    flags.and_term = true;
    rest.remove_prefix(1);
  } else if (!rest.empty() && rest[0] == '#') {
    rest.remove_prefix(1);
  }
  if (!rest.empty() && rest[0] == '!') {
    flags.negate = true;
    rest.remove_prefix(1);
  }
  if (!rest.empty() && rest[0] == '~') {
    flags.option = true;
    rest.remove_prefix(1);
  }
  if (rest.empty() || rest[0] != '@') {
    Statement* found = nullptr;
    if (scope != nullptr && scope->Find(found, rest, allowed)) {
      data = found;
      return true;
    }
    Report_Error(kErrorDataNotDefined, word.view());
    return false;
  }
  // The inline item takes the rest of the line, so no further reference can follow it.
  flags.last = true;
  rest.remove_prefix(1);
  uint16_t kind = 0;
  if (!Keyword_Find_Allowed(rest, kKindStatement, allowed, kind)) {
    Report_Error(kErrorDataNotDefined, word.view());
    return false;
  }
  bool reported = false;
  DataDefinition* built = Build_Inline_Data(rest, kind, scope, reported);
  if (built == nullptr) {
    if (!reported) Report_Error(kErrorDataNotDefined, word.view());
    return false;
  }
  data = built;
  return true;
}

}  // namespace zelnor
