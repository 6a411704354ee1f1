/*
 * Fills the DataServices table with defaults, one building a forwarding parameter and two
 * returning nullptr, which stay in force until other functions are assigned.
 */
#include "engine/data_services.h"

#include "core/config_reader.h"

namespace zelnor {

namespace {

Statement* Make_Plain_Parameter(uint16_t code, Statement* scope) {
  auto* parameter = new BlockDataParameter;
  // Only a parameter that got its name is handed to the caller; a failed one is freed here.
  if (parameter->Parameter_Init(code, scope)) return parameter;
  delete parameter;
  return nullptr;
}

Statement* No_Inline_Definitions(std::string_view, Statement*) { return nullptr; }

DataItem* No_Items(Statement*) { return nullptr; }

}  // namespace

DataDefinitionServices DataServices = {Make_Plain_Parameter, No_Inline_Definitions, No_Items};

bool BlockDataParameter::Parameter_Init(uint16_t statement_code, Statement* scope) {
  return Init_Named(statement_code, scope);
}

const HeapString& BlockDataParameter::Get_Name() {
  // The call is virtual, so a parameter bound to another parameter follows the chain.
  return reference != nullptr ? reference->Get_Name() : Statement::Get_Name();
}

DataItem* BlockDataParameter::Find_Zone_Item(uint16_t zone) {
  return reference != nullptr ? reference->Find_Zone_Item(zone) : nullptr;
}

}  // namespace zelnor
