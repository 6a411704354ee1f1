// Matching a message's address against a configured address pattern, with
// the nodelist forms of `#`.
//
// Without active nodelists a pattern matches as Address_Match does, `#`
// being the plain number 0xFFFE. With active nodelists the pattern's `#`
// parts name nodelist relations: `*:#/#.#` the nets whose number is their
// zone's, `z:*/#.#` the nets that are their region's own net, `z:n/#` every
// net of region n, `z:n/h.#` hub h of net n with the nodes under it and
// their points.
#pragma once

#include <cstdint>

#include "base/types.h"

namespace zelnor {

class DataItem;

// Address_List_Match: the message's address (a value: its 0xFFFF and
// 0xFFFE are plain numbers) against the pattern. `mode` is 1 under `~`:
// without nodelists point 0 then matches any point; with nodelists points
// are not compared at all.
bool Address_List_Match(const NetAddress& address, const NetAddress& pattern, uint8_t mode);

// One nodelist's answer for an address: the region of its net or the hub
// of its node, 0xFFFF when the nodelist does not know it. The nodelist
// module installs the readers; while none is installed every nodelist
// answers 0xFFFF.
using NodelistWordReader = uint16_t (*)(const NetAddress& address, DataItem& nodelist);
extern NodelistWordReader Read_Nodelist_Region;
extern NodelistWordReader Read_Nodelist_Hub;

// The first answer other than 0xFFFF of the active nodelists in order;
// 0xFFFF when none gives one.
uint16_t Active_Region_Of_Net(const NetAddress& address);
uint16_t Active_Hub_Of_Node(const NetAddress& address);

}  // namespace zelnor
