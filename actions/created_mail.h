// What the actions that answer, forward, readdress or create mail share:
// the completed name of a template file named on the line, this system's
// address for a new message, and the test that refuses an answer to an
// address nobody can be reached at.
#pragma once

#include <cstdint>

#include "base/heap_string.h"
#include "base/types.h"

namespace zelnor {

struct Message;
class MessageArea;

// Read_Template_Name: the next word of the current line, if any, completed
// with ".TPL" when its name has no extension and with TEMPLATEPATH in front
// when it has no directory; empty when no word follows. A completed name
// naming no plain file gives warning 2001. False only when the completed
// name would be too long (reported).
bool Read_Template_Name(HeapString& name);

// Set_System_Origin: this system's address for the zone of the message's
// destination (the SYSTEM item of the area's SYSTEM data serving it, else
// the main address) becomes system_address and system_domain and is merged
// into from_address and intl_origin. `area` may be nullptr.
void Set_System_Origin(Message& message, MessageArea* area);

// True when mail to the address cannot be delivered: a part is 0xFFFF or
// 0xFFFE (a wildcard, or an address that was not readable) or the net is 0.
bool Address_Unusable(const NetAddress& address);

// A message made from one that was not made on this system keeps no file
// attach: FILE, KFS and TFS go, so that a stranger's subject never names a
// file this system would send or delete as its own.
void Drop_Stranger_Attach(Message& made, const Message& scanned);

}  // namespace zelnor
