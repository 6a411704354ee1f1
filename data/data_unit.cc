#include "data/data_unit.h"

#include "core/statement_module.h"
#include "data/address_items.h"
#include "data/data_item_factory.h"
#include "data/data_statement.h"
#include "engine/data_reference.h"
#include "messages/system_data.h"

namespace zelnor {

namespace {

bool Read_System(DataItem* item, SystemIdentity& identity) {
  auto* system = dynamic_cast<SystemItem*>(item);
  if (system == nullptr) return false;
  identity.address = &system->address;
  identity.domain =
      system->domain.present() ? std::optional<std::string_view>(system->domain.view()) : std::nullopt;
  return true;
}

DataDefinition* Build_Inline(std::string_view kind_name, uint16_t kind_code, Statement* scope,
                             bool& reported) {
  auto* data = new DataStatement;
  reported = false;
  if (data->Data_Init_Inline(kind_name, kind_code, scope)) return data;
  // A kind nothing builds yet is refused like a statement, once.
  reported = Data_Kind_Row_Of(kind_code) == nullptr;
  delete data;
  return nullptr;
}

DataDefinition* Make_Parameter(uint16_t code, Statement* scope) {
  auto* parameter = new ReferDataStatement;
  if (parameter->Referdata_Init_Parameter(code, scope)) return parameter;
  delete parameter;
  return nullptr;
}

}  // namespace

void Data_Unit_Init() {
  Read_System_Item = Read_System;
  Build_Inline_Data = Build_Inline;
  Make_Data_Parameter = Make_Parameter;
}

}  // namespace zelnor
