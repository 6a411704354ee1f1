/*
 * Turns a condition line into a list of terms and runs a body according to the answer. Select_Init
 * fills the list once; each run then goes from Select_Execute or While_Execute to the subclass's
 * Condition, which builds a key and evaluates the terms on it. The key is rebuilt for every
 * evaluation, so a WHILE sees what its body changed in the message.
 */
#include "engine/select_statement.h"

#include "base/globals.h"
#include "base/keywords.h"
#include "base/log.h"
#include "core/config_reader.h"
#include "core/message.h"
#include "data/data_reference.h"

namespace zelnor {

namespace {

constexpr uint16_t kErrorDataNotDefined = 346;
constexpr uint16_t kErrorInternal = 1001;

}  // namespace

bool ConditionStatement::Select_Init(uint16_t statement_code, Statement* scope) {
  terms.clear();
  if (!Branch_Init(statement_code, scope)) return false;
  Statement* found = nullptr;
  DataReferenceFlags flags;
  while (Parse_Data_Reference(Condition_Codes(), found, flags, scope)) {
    auto* definition = dynamic_cast<DataDefinition*>(found);
    if (definition == nullptr) {
      Report_Error(kErrorInternal, Keyword_Name(statement_code, kKindStatement));
      break;
    }
    terms.push_back(
        ConditionTerm{flags.negate, static_cast<uint8_t>(flags.option ? 1 : 0), flags.and_term, definition});
  }
  if (terms.empty()) {
    // With ErrorFlag already set, an empty list gets no second report.
    if (!ErrorFlag) Report_Error(kErrorDataNotDefined, Keyword_Name(statement_code, kKindStatement));
    terms.clear();
    return false;
  }
  // After an error the flag stops the reading at this statement.
  if (flags.last) CurrentReader->NextStatement();
  return true;
}

void ConditionStatement::Done() {
  terms.clear();
  BranchStatement::Done();
}

// With A &B C where only C holds, A gives false, &B is skipped and C gives true. An empty list
// gives false.
bool ConditionStatement::Evaluate_Condition_List(DataItem& key) {
  bool value = false;
  for (const ConditionTerm& term : terms) {
    if (value && !term.and_term) return true;
    if (!value && term.and_term) continue;
    bool found = term.data->Find_Item(term.option, key) != nullptr;
    value = found != term.negate;
  }
  return value;
}

bool ConditionStatement::Side_Condition(Message& message, bool (*make_key)(MessageKey&, Message&)) {
  MessageKey key;
  make_key(key, message);
  bool result = Evaluate_Condition_List(key);
  key.Done();
  return result;
}

bool ConditionStatement::Both_Sides_Condition(Message& message) {
  // Two locals, because `||` on the calls themselves would skip the origin side once the
  // destination held.
  bool to = Side_Condition(message, Message_Key_Init_To);
  bool from = Side_Condition(message, Message_Key_Init_From);
  return to || from;
}

bool ConditionStatement::Select_Execute(Message& message) {
  if (Condition(message)) return Execute_Children(message);
  return Execute_Else(message);
}

bool ConditionStatement::While_Execute(Message& message) {
  bool ok = true;
  uint32_t passes = 0;
  while (Condition(message) && !Message_Pass_Over(message) && ok) {
    // Reached only when the condition still holds after 10000 passes; one that fails right after
    // the 10000th ends the loop normally. The log text spells the number out, so it must follow
    // kWhilePassLimit.
    if (passes == kWhilePassLimit) {
      Log_Line("   WHILE stopped after 10000 passes", '!');
      return false;
    }
    ++passes;
    ok = Execute_Children(message);
  }
  return ok;
}

}  // namespace zelnor
