/*
 * Parses a CALL line into a block and an argument list, then runs that block with its parameters
 * pointing at those arguments. Call_Init resolves the block first, reads arguments until
 * Read_Argument signals the end, and then checks them against the block's parameters. Execute
 * walks both lists in step without checking them again, so it needs a Call_Init that succeeded.
 * The bindings live in the block's own parameter objects, which CALLs of the same block share, so
 * Execute saves and restores them.
 */
#include "engine/call_statement.h"

#include "base/keyword_codes.h"
#include "base/keywords.h"
#include "base/log.h"
#include "base/pstring.h"
#include "core/config_reader.h"
#include "data/data_reference.h"
#include "engine/block_statement.h"

namespace zelnor {

namespace {

constexpr uint16_t kErrorNameMissing = 345;
constexpr uint16_t kErrorDataNotDefined = 346;
constexpr uint16_t kErrorBlockNotDefined = 354;
constexpr uint16_t kErrorMismatchingParameters = 371;
constexpr uint16_t kMaxCallDepth = 100;

constexpr uint16_t kBlockCodes[] = {kStmtBLOCK, 0};

// One argument word: the prefixes & # ! ~ are taken and have no effect
// here; the rest names a definition or area along the scope chain. False
// at the end of the line (nothing reported) or after error 346.
bool Read_Argument(Statement* scope, Statement*& found, bool& ended) {
  found = nullptr;
  ended = false;
  PString word;
  if (!CurrentReader->GetWord(word, 255)) {
    ended = true;
    return false;
  }
  std::string_view name = word.view();
  // Each prefix is tried once and in this order: `&!~X` becomes `X`, but `!#X` becomes `#X` and is
  // looked up with the `#`.
  if (!name.empty() && (name[0] == '&' || name[0] == '#')) name.remove_prefix(1);
  if (!name.empty() && name[0] == '!') name.remove_prefix(1);
  if (!name.empty() && name[0] == '~') name.remove_prefix(1);
  // `@KIND item`: the rest of the line is one inline item of that kind; it
  // is the last argument, and the definition stays with the data list.
  if (!name.empty() && name[0] == '@') {
    name.remove_prefix(1);
    ended = true;
    uint16_t kind = 0;
    bool reported = false;
    DataDefinition* built = nullptr;
    if (Keyword_Find_Allowed(name, kKindStatement, Block_Value_Codes(), kind))
      built = Build_Inline_Data(name, kind, scope, reported);
    if (built == nullptr) {
      if (!reported) Report_Error(kErrorDataNotDefined, word.view());
      // Call_Init takes false with ended set as a normal end of line, so a failed item must clear
      // the flag.
      ended = false;
      return false;
    }
    found = built;
    return true;
  }
  if (name.empty() || !scope->Find_Name(found, name, Block_Value_Codes())) {
    Report_Error(kErrorDataNotDefined, word.view());
    found = nullptr;
    return false;
  }
  return true;
}

}  // namespace

bool CallStatement::Call_Init(uint16_t statement_code, Statement* scope) {
  arguments.clear();
  if (!Init(statement_code, scope)) return false;
  block = nullptr;
  PString word;
  if (!CurrentReader->GetWord(word, 255)) {
    Report_Error(kErrorNameMissing, Keyword_Name(statement_code, kKindStatement));
    return false;
  }
  Statement* found = nullptr;
  // The type check is what makes the static_cast below valid.
  if (!Find_Name(found, word.view(), kBlockCodes) || dynamic_cast<BlockStatement*>(found) == nullptr) {
    Report_Error(kErrorBlockNotDefined, word.view());
    return false;
  }
  block = static_cast<BlockStatement*>(found);

  Statement* argument = nullptr;
  bool ended = false;
  while (Read_Argument(scope, argument, ended)) {
    arguments.push_back(argument);
    if (ended) break;
  }
  // The loop stopped on an argument that has already been reported.
  if (!ended) return false;

  Statement* parameter = block->parameters;
  for (Statement* value : arguments) {
    // Surplus arguments are left to the count check: with two parameters and three arguments the
    // walk stops at the third, and 2 against 3 is reported below.
    if (parameter == nullptr) break;
    if (!Block_Parameter_Fits(*parameter, *value)) {
      PString detail = parameter->name.view();
      detail += " <-> ";
      detail += value->Get_Name().view();
      Report_Error(kErrorMismatchingParameters, detail.view());
      return false;
    }
    parameter = parameter->next_sibling;
  }
  std::size_t count = 0;
  for (Statement* p = block->parameters; p != nullptr; p = p->next_sibling) ++count;
  if (count != arguments.size()) {
    Report_Error(kErrorMismatchingParameters, " Parameter count mismatch");
    return false;
  }
  CurrentReader->NextStatement();
  return true;
}

bool CallStatement::Execute(Message& message) {
  // Tested before anything is bound, so a refused call has nothing to restore.
  if (CallDepth >= kMaxCallDepth) {
    PString line = "   CALL nested too deep : ";
    line += block->name.view();
    Log_Line(line.view(), '!');
    return false;
  }
  // Bind, keeping what an enclosing run of the same block had bound.
  std::vector<Statement*> outer;
  Statement* parameter = block->parameters;
  for (Statement* value : arguments) {
    outer.push_back(parameter->reference);
    parameter->Set_Reference(value);
    parameter = parameter->next_sibling;
  }
  ++CallDepth;
  bool result = block->Call(message);
  --CallDepth;
  // If the block runs with A bound and calls itself with B, the inner run puts A back here and the
  // rest of the outer body sees A again.
  parameter = block->parameters;
  for (Statement* previous : outer) {
    parameter->Set_Reference(previous);
    parameter = parameter->next_sibling;
  }
  return result;
}

void CallStatement::Done() {
  arguments.clear();
  block = nullptr;
  Statement::Done();
}

}  // namespace zelnor
