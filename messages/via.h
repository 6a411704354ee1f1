// Via lines and this system's address for a message.
//
// Every message this system passes on ends with a Via line naming this
// system, and reading recognises that line again. Which of this system's
// addresses is "this system" depends on the message: the SYSTEM item of the
// area that serves the zone of the message's origin, else the main address.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "base/types.h"
#include "core/message.h"

namespace zelnor {

class Statement;

// Chooses this system's address for the message: the SYSTEM item (of the
// given SYSTEM data, may be nullptr) serving the zone of from_address, else
// the main address. Sets via_line (byte 1, "Via ", the address and "@"
// domain when there is one; MainViaText for the main address),
// system_address and system_domain (none for an item without a domain).
void Message_Set_Via_Line(Message& message, Statement* system_data);

// The domain for the zone: the domain of the area's SYSTEM item serving it,
// else MainDomain (none when that is empty). `area` may be nullptr.
std::optional<std::string_view> Address_Domain(MessageArea* area, uint16_t zone);

// Sets `address` to the address of the n-th last Via line of the message's
// text (n = 0 counts as 1), or to 0:0/0.0 when the text has fewer Via
// addresses or n is above 8189. A Via line counts with its first full
// zone:net/node address followed by the line end, a blank or "@".
void Message_Collect_Via(Message& message, uint16_t n, NetAddress& address);

// True when the line is a Via line: its characters from the second on begin
// with "VIA" in any case (the first is not examined).
bool Is_Via_Line(std::string_view line);

}  // namespace zelnor
