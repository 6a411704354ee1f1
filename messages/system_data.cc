/*
 * Finds the identity serving a zone through a replaceable reader; while none is installed, every
 * lookup fails.
 */
#include "messages/system_data.h"

#include "core/statement.h"

namespace zelnor {

SystemItemReader Read_System_Item = nullptr;

bool System_Data_Find_Zone(Statement* system_data, uint16_t zone, SystemIdentity& identity) {
  if (system_data == nullptr) return false;
  DataItem* item = system_data->Find_Zone_Item(zone);
  if (item == nullptr || Read_System_Item == nullptr) return false;
  // Read into a local, so a refused item or one without an address leaves the caller's identity
  // unchanged.
  SystemIdentity found;
  if (!Read_System_Item(item, found) || found.address == nullptr) return false;
  identity = found;
  return true;
}

}  // namespace zelnor
