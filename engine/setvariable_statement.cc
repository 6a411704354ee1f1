/*
 * Ties a line to an earlier VARIABLE while the configuration is read, then expands the stored text
 * for the message at each execution and hands the result to that variable.
 */
#include "engine/setvariable_statement.h"

#include "base/keyword_codes.h"
#include "base/log.h"
#include "base/pstring.h"
#include "core/config_reader.h"
#include "templates/template_expansion.h"
#include "templates/variable_statement.h"

namespace zelnor {

namespace {

constexpr uint16_t kErrorNameMissing = 345;
constexpr uint16_t kErrorDataNotDefined = 346;
constexpr uint16_t kVariableCodes[] = {kStmtVARIABLE, 0};

}  // namespace

bool SetVariableStatement::Setvariable_Init(uint16_t statement_code, Statement* scope) {
  if (!Init(statement_code, scope)) return false;
  variable = nullptr;
  text = New_Str("");
  PString word;
  if (!CurrentReader->GetWord(word, 255)) {
    // The error flag stops the reading here.
    Report_Error(kErrorNameMissing, " Data Reference");
    return true;
  }
  Statement* found = nullptr;
  // The type is confirmed here, which is what makes the static_cast below valid.
  if (!Find_Name(found, word.view(), kVariableCodes) || dynamic_cast<VariableStatement*>(found) == nullptr) {
    Report_Error(kErrorDataNotDefined, word.view());
    return true;
  }
  variable = static_cast<VariableStatement*>(found);
  PString rest;
  CurrentReader->GetRemainder(rest);
  text = New_Str(rest.view());
  CurrentReader->NextStatement();
  return true;
}

bool SetVariableStatement::Execute(Message& message) {
  // The text is expanded before the value is replaced, so a text that names its own variable
  // builds on the old value: x becomes x-NAME, then x-NAME-NAME.
  if (variable != nullptr) variable->Set_Final(Expand_Template_Marked(text.view(), message));
  return true;
}

void SetVariableStatement::Done() {
  text.reset();
  Statement::Done();
}

}  // namespace zelnor
