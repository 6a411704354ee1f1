#include "data/data_unit.h"

#include "base/keyword_codes.h"
#include "core/statement_module.h"
#include "data/address_items.h"
#include "data/data_item_factory.h"
#include "data/data_statement.h"
#include "data/address_list_match.h"
#include "data/nodelist_item.h"
#include "data/nodelist_lookup.h"
#include "engine/data_services.h"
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
  // A kind no class builds is refused like a statement, once.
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

uint16_t Region_Of(const NetAddress& address, DataItem& nodelist) {
  uint16_t region = 0xFFFF;
  if (auto* item = dynamic_cast<NodelistItem*>(&nodelist)) Nodelist_Region_Of_Net(address, region, *item);
  return region;
}

uint16_t Hub_Of(const NetAddress& address, DataItem& nodelist) {
  uint16_t hub = 0xFFFF;
  if (auto* item = dynamic_cast<NodelistItem*>(&nodelist)) Nodelist_Hub_Of_Node(address, hub, *item);
  return hub;
}

Statement* Service_Make_Parameter(uint16_t code, Statement* scope) { return Make_Parameter(code, scope); }

Statement* Service_Add_Line(std::string_view text, Statement* scope) {
  // Block request values come from the command line, not from a message.
  auto* data = new DataStatement;
  if (data->Data_Add_Line(text, scope, kStmtDATA, false)) return data;
  delete data;
  return nullptr;
}

DataItem* Service_First_Item(Statement* definition) {
  auto* data = dynamic_cast<DataDefinition*>(definition);
  return data != nullptr ? data->First_Item() : nullptr;
}

}  // namespace

void Data_Unit_Init() {
  Read_System_Item = Read_System;
  Build_Inline_Data = Build_Inline;
  Make_Data_Parameter = Make_Parameter;
  Read_Nodelist_Region = Region_Of;
  Read_Nodelist_Hub = Hub_Of;
  DataServices.make_parameter = Service_Make_Parameter;
  DataServices.add_line = Service_Add_Line;
  DataServices.first_item = Service_First_Item;
}

}  // namespace zelnor
