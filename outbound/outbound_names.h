// Where a node's files lie in a Binkley-style outbound, and how they are
// named.
//
// The default zone's directory is the outbound root itself; any other zone
// has the root's name (as it stands on disk) with "." and the zone in three
// hex digits (more above zone 4095). A node's files are `NNNNnnnn.<ext>`
// there; a point's are `0000pppp.<ext>` in the node's `NNNNnnnn.pnt`
// directory. Every name this system makes is lower case, hex digits too,
// since mailers on Linux open only the names they build themselves; names
// already on disk are found in any case.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/pstring.h"
#include "base/types.h"

namespace zelnor {

struct Message;

// Flavour letters, lower case as written in names: o normal, c crash,
// h hold, i immediate, d direct.
enum class Flavour : char { kNormal = 'o', kCrash = 'c', kHold = 'h', kImmediate = 'i', kDirect = 'd' };

// The flavour of a message from its attributes_as_read: HOLD, else IMM, else
// CRASH, else DIR, else normal.
Flavour Message_Flavour(const Message& message);
// The letter of a flavour in packet names (o for normal) and in flow-file
// names (f for normal).
char Flavour_Packet_Letter(Flavour flavour);
char Flavour_Flow_Letter(Flavour flavour);

// The base path of the node's files without "." and extension. Missing
// zone and point directories are made on the way: a zone directory with
// Make_Path under /P, else plainly (failure: error 82 with the path and the
// program ends with 255); a point directory plainly (failure: "Unable to
// create directory : " with `!` and exit 255). A made directory is logged
// "Created directory : " with `@`. None when the name would not fit.
PString Outbound_Name(std::string_view root, const NetAddress& address, uint16_t default_zone);
// Outbound_Name followed by ".bsy".
PString Busy_Flag_Name(std::string_view root, const NetAddress& address, uint16_t default_zone);
// The directory of a zone (with its separator): the root for the default
// zone, else the root's name on disk with ".zzz". Makes nothing.
PString Zone_Directory(std::string_view root, uint16_t zone, uint16_t default_zone);
// Eight hex digits of a CRC-32 of the address text (no final inversion).
PString Address_Crc_Name(const NetAddress& address);

// Net from characters 1-4 and node from 5-8 of the name, both exactly
// four hex digits in either case.
bool Parse_Net_Node(std::string_view name, uint16_t& net, uint16_t& node);
// The zone from the hex digits after the first "." of the name (three or
// more, in either case); with no "." the first three characters.
bool Parse_Zone_Ext(std::string_view name, uint16_t& zone);

// The interim-packet extension of a message for the Binkley outbound: its
// flavour letter and "ip" ("hip", "iip", "cip", "dip", "oip").
PString BinkArea_Get_Extension(const Message& message);

// Lower-case hex digits of the value, at least `width` of them.
PString Hex_Digits(uint32_t value, int width);

}  // namespace zelnor
