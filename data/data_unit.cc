/*
 * Plugs the data definitions into hooks that other layers call, and builds the data objects that
 * blocks ask for. Data_Unit_Init has to run before the hooks are used, since it is what assigns
 * them here.
 */
#include "data/data_unit.h"

#include "base/keyword_codes.h"
#include "core/statement_module.h"
#include "data/address_items.h"
#include "data/address_list_match.h"
#include "data/data_statement.h"
#include "data/nodelist_item.h"
#include "data/nodelist_lookup.h"
#include "messages/system_data.h"

namespace zelnor {

namespace {

// The identity borrows the item's address and domain text instead of copying them, so it must not
// outlive the item. It stays untouched when the item is not a SYSTEM one.
bool Read_System(DataItem* item, SystemIdentity& identity) {
  auto* system = dynamic_cast<SystemItem*>(item);
  if (system == nullptr) return false;
  identity.address = &system->address;
  identity.domain =
      system->domain.present() ? std::optional<std::string_view>(system->domain.view()) : std::nullopt;
  return true;
}

// An item that is no nodelist leaves the region at 0xFFFF.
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

}  // namespace

Statement* Make_Data_Parameter(uint16_t code, Statement* scope) {
  auto* parameter = new ReferDataStatement;
  if (parameter->Referdata_Init_Parameter(code, scope)) return parameter;
  delete parameter;
  return nullptr;
}

Statement* Make_Request_Value(std::string_view text, Statement* scope) {
  // Block request values come from the command line, not from a message.
  auto* data = new DataStatement;
  if (data->Data_Add_Line(text, scope, kStmtDATA, false)) return data;
  delete data;
  return nullptr;
}

void Data_Unit_Init() {
  Read_System_Item = Read_System;
  Read_Nodelist_Region = Region_Of;
  Read_Nodelist_Hub = Hub_Of;
}

}  // namespace zelnor
