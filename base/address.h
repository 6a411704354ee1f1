// FidoNet addresses zone:net/node.point and dotted date patterns.
//
// In an address word 0xFFFF (`kAnyWord`, written "*") means any and 0xFFFE
// (`kNotGivenWord`, written "#") means not given. Those are pattern values:
// they come from the configuration. Text from messages, packets and
// nodelists is read with the strict parser, which refuses them, and a
// message's address is always matched as a value (see Address_Match), so a
// remote system cannot make its address a wildcard.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/pstring.h"
#include "base/types.h"

namespace zelnor {

// Bits of the given-parts mask of Parse_Address.
inline constexpr uint16_t kGivenZone = 8;
inline constexpr uint16_t kGivenNet = 4;
inline constexpr uint16_t kGivenNode = 2;
inline constexpr uint16_t kGivenPoint = 1;

// "zone:net/node.point": "zone:" only when the zone is not 0, ".point" only
// when the point is not 0; every word in unsigned decimal (so the special
// values show as 65535 and 65534).
PString Address_To_Str(const NetAddress& address);

// Copies each word of the source that is below 0xFFFE into the destination.
void Address_Merge(const NetAddress& source, NetAddress& dest);

// True when the value matches the pattern: each word equal, or 0xFFFF in the
// pattern. 0xFFFF in the value is an ordinary number and 0xFFFE matches only
// itself. With `point_zero_any`, point 0 on either side matches any point.
// The pattern is the configured side, the value the message's side.
bool Address_Match(const NetAddress& pattern, const NetAddress& value, bool point_zero_any);

// The same with 0xFFFF as any on both sides: for comparing two configured
// addresses with each other.
bool Address_Match_Symmetric(const NetAddress& a, const NetAddress& b, bool point_zero_any);

// Reads an address from the position on (after blanks and tabs): the forms
// 2:240/5.1, 2:240/5, 240/5, 5, 5.1 and .1, each part a number (read with
// Parse_Int, so "-1" is 65535; more than 65535 fails), "*" (0xFFFF) or "#"
// (0xFFFE). Parts not written come from DefaultAddress; `given` gets
// kGivenZone/Net/Node/Point for the parts written. On success the position
// stands at the character that ended the address (an "@" of a domain, a
// blank, a comma, or the end). On failure (a misplaced or trailing separator,
// a separator followed by a blank, a zone with a single number, no part)
// the address, the mask and the position are unchanged.
bool Parse_Address(std::string_view text, uint16_t& pos, NetAddress& address, uint16_t& given);

// Parse_Address for text from messages, packets and nodelists: "*", "#", a
// minus sign and numbers above 65535 are refused as well.
bool Parse_Address_Strict(std::string_view text, uint16_t& pos, NetAddress& address, uint16_t& given);

// Reads day.month.year after blanks and tabs; each part a number, "*" (any)
// or "#". Day and month keep the low byte of their number, the year the
// 16-bit value; parts not written stay any. The pattern ends at the end of
// the text or a delimiter (also right after a dot: "24." is day 24). On
// success the position stands there; on failure nothing is written.
bool Parse_Dotted_Pattern(std::string_view text, uint16_t& pos, DatePattern& pattern);

}  // namespace zelnor
