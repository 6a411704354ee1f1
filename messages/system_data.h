// This system's identity for one zone, as an area's SYSTEM data gives it.
//
// An area may name a SYSTEM data definition whose items each give one of
// this system's addresses, an optional domain and the zones that address
// serves. The Via-line code, the point conversions and the actions ask here
// which address and domain serve a zone; without SYSTEM data, or without an
// item for the zone, the caller falls back to the main address.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "base/types.h"

namespace zelnor {

class Statement;
class DataItem;

// The address and domain of one SYSTEM item; both belong to the item, which
// lives for the whole run.
struct SystemIdentity {
  const NetAddress* address = nullptr;
  std::optional<std::string_view> domain;  // none when the item has none
};

// Reads the address and domain out of a SYSTEM item (item code 1003). The
// data-definition module installs it when it builds its items; while it is
// not installed no SYSTEM item exists, and an item handed in is not used.
// A hook: the Via line is made here, and SYSTEM items are built in data/ above.
using SystemItemReader = bool (*)(DataItem* item, SystemIdentity& identity);
extern SystemItemReader Read_System_Item;

// Asks the SYSTEM data definition (may be nullptr) for the item that serves
// the zone (Find_Zone_Item). True with its address and domain; false when
// there is no definition, no item for the zone, or the item cannot be read.
bool System_Data_Find_Zone(Statement* system_data, uint16_t zone, SystemIdentity& identity);

}  // namespace zelnor
