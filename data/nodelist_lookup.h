// Questions about nodes answered from a loaded NODELIST or NODELIST4D item:
// whether an address is listed, the region of a net, the hub of a node, the
// raw line of a node, and the names of the files.
//
// Each search walks the item's index in memory to the Zone, Region or Host
// record of the address's net and, when it needs more, reads that net's
// lines from the nodelist file (opened deny-write for the search only). A
// net listed twice (in two files, or twice in one) is searched in each
// place. A file that cannot be opened is passed over.
#pragma once

#include <cstdint>

#include "base/pstring.h"
#include "base/types.h"

namespace zelnor {

class BufferedStream;
class NodelistItem;

// Reads up to and including the end of the current line (or of the file):
// what is left of a line holding NUL, which no nodelist line does.
void Nodelist_Skip_Rest_Of_Line(BufferedStream& in);

// True when the address is listed: a node line for its node (NODELIST: its
// points too; NODELIST4D: a Point line under its node, or with mode 1 the
// node line). Node 0 is the net's own Zone, Region or Host line.
bool Nodelist_Lookup(const NodelistItem& item, const NetAddress& address, uint8_t mode);

// The region of the address's net; 0xFFFF when the item does not know the
// net. Nets before the first Region line of their zone have the zone as
// region.
void Nodelist_Region_Of_Net(const NetAddress& address, uint16_t& region, const NodelistItem& item);

// The hub of the address's node: the number of the last Hub line before it
// in its net, 0 for node 0 and for nodes before any Hub line, 0xFFFF when
// the node is not listed.
void Nodelist_Hub_Of_Node(const NetAddress& address, uint16_t& hub, const NodelistItem& item);

// The raw nodelist line of the address, with its line end (at most 254
// characters); a point gives its node's line; empty when not listed. The
// text comes from outside: callers insert it as a value, never as a
// template.
void Nodelist_Entry_Text(const NetAddress& address, PString& text, const NodelistItem& item);

// Each file name of the item followed by a blank; empty for a Disabled item.
PString Nodelist_File_Names(const NodelistItem& item);

}  // namespace zelnor
