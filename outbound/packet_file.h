// FidoNet packets of type 2 with the 2+ extension (capability word 1): the
// 58-byte packet header, the packed messages behind it, packet names, and
// the two packet-file utilities Merge_Pkts and Read_Pkt_Header.
//
// All numbers are little-endian. A packet is the header, each message
// (02 00, a 32-byte fixed part, the to-name, from-name and subject each
// ended by NUL, the text ended by NUL), then the end word 00 00; an empty
// packet is 60 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/codec.h"
#include "base/pstring.h"
#include "base/types.h"

namespace zelnor {

struct Message;

// This program's product code in packets (none allocated: 0x00FE).
inline uint16_t PacketProductCode = 0x00FE;

inline constexpr std::size_t kPacketHeaderSize = 58;
inline constexpr std::size_t kPackedMessageFixedSize = 34;  // 02 00 and the 32 bytes after it
inline constexpr std::size_t kEmptyPacketSize = 60;

// The packet header. Layout (offset, bytes):
//   0 2 origin node        2 2 destination node   4 2 year (four digits)
//   6 2 month (0-11)       8 2 day               10 2 hour
//  12 2 minute            14 2 second            16 2 baud (0)
//  18 2 packet type (2)   20 2 origin net        22 2 destination net
//  24 1 product code low  25 1 revision major    26 8 password, NUL-padded
//  34 2 origin zone       36 2 destination zone  38 2 auxiliary net (0)
//  40 2 capability word, high byte first (validation copy: 00 01)
//  42 1 product code high 43 1 revision minor    44 2 capability word (1)
//  46 2 origin zone       48 2 destination zone  50 2 origin point
//  52 2 destination point 54 4 product data (0)
struct PacketHeader {
  NetAddress origin;
  NetAddress destination;
  uint16_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  uint16_t packet_type = 2;
  PString password;  // at most 8 characters
  bool type_2_plus = true;
};

// The 58 bytes of a header as this system writes it (product code from
// PacketProductCode, capability word 1).
std::vector<uint8_t> Encode_Packet_Header(const PacketHeader& header);
// Reads a header; false when fewer than 58 bytes are given. A packet whose
// capability word is not 1 at both places is plain type 2: both zones are
// `default_zone` and both points 0.
bool Decode_Packet_Header(std::span<const uint8_t> bytes, uint16_t default_zone, PacketHeader& header);

// One packed message as read from a packet.
struct PackedMessage {
  NetAddress origin;       // net and node only
  NetAddress destination;  // net and node only
  uint16_t attributes = 0;
  uint16_t cost = 0;
  std::string date;
  std::string to_name;
  std::string from_name;
  std::string subject;
  std::string text;  // the lines with their line ends, no NUL
};

enum class PacketStep {
  kMessage,  // a whole message was read
  kEnd,      // the end word, or the end of the file right after a message
  kDamaged,  // the rest cannot be read as messages; `fault` says why
  kGone,     // a message marked gone (only when asked for), skipped whole
};

// A packet that a toss is taking apart marks each message it is done with
// as gone, at once and with one byte: the message's first word 02 00
// becomes 02 DE. Such a packet is no packet for other programs any more;
// it lies under a name of its own (see PKTAREA) until its end.
inline constexpr uint16_t kGoneMessageWord = 0xDE02;
inline constexpr std::size_t kGoneMarkOffset = 1;  // the byte that changes
inline constexpr uint8_t kGoneMarkByte = 0xDE;

// Reads the message that starts at `offset` and moves `offset` behind it.
// A message that runs into the end of the file is damage, never handed on;
// so is any first word other than 02 00 (or the end word 00 00). With
// `gone_allowed`, a whole message marked gone is passed over as kGone
// (`offset` behind it).
PacketStep Read_Packed_Message(std::span<const uint8_t> packet, std::size_t& offset, PackedMessage& message,
                               std::string& fault, bool gone_allowed = false);

// Appends the packed header, date, names and subject of the message (the
// caller appends the text and the ending NUL). With FILE, each word of the
// subject is cut to its file name and the names are kept while the subject
// stays below 72 characters.
void Encode_Packed_Message_Head(const Message& message, ByteWriter& out);
// The message attributes 1 (PRIVATE) to 16 (UPDATE) as the packed word.
uint16_t Packed_Attribute_Word(const AttributeSet& attributes);
// The attribute set of a packed word. LOCAL is never taken from a packet:
// mail from elsewhere is not this system's own.
AttributeSet Attributes_From_Packed_Word(uint16_t word);

// The next packet name: eight lower-case hex digits of PacketCounter, "."
// and the extension; every name taken advances the counter, which the
// start-up seeds with the packed date and time.
PString Next_Packet_Name(std::string_view extension);
// Tests only: sets the counter.
void Packet_Name_Counter_Set(uint32_t value);

// Appends the messages of the source packet to the target packet, then
// deletes the source; logs " <address> <source> added to <target>" with
// `P`. A target of 95 bytes or more keeps its header and gets the source's
// messages behind its own; a smaller one (no message in it) and a missing
// one become a copy of the whole source. A kill at any point leaves the
// target as it was (perhaps with bytes behind its end word, which the next
// merge writes over) or with the whole source appended: a new or replaced
// target appears whole under its name, and an append becomes part of the
// packet with its last, one-byte write. Whatever lies behind the source's
// end word is not copied; a source lacking its end word gets one.
// A source that does not read whole (damaged, see Read_Packed_Message) is
// not merged but set aside (Set_Damaged_Packet_Aside); one shorter than a
// header keeps its name ("Pkt shorter than its header left : <source>" with
// `!`); nothing is added to a target with messages that does not read whole
// ("Damaged Pkt <target> at offset <n>: <fault>, <source> not added" with
// `!`). Each of these gives false with both files kept. Any other failure
// also gives false, keeps the source and puts the target back as it was.
bool Merge_Pkts(std::string_view source, std::string_view target, const NetAddress& address);
// Renames a damaged packet to "<path>.bad" (never replacing a file of that
// name) and logs "Damaged Pkt <path> at offset <offset>: <fault>, set aside
// as <path>.bad" with `!`, or ", left in place" when it cannot be renamed.
// True when it was renamed.
bool Set_Damaged_Packet_Aside(std::string_view path, std::size_t offset, std::string_view fault);
// The destination (zone, net, node and point from offsets 48, 22, 2 and 52)
// of a type 2 packet. False for a missing or short file, and for another
// packet type (logged "<path> no type 2 packet" with `P`).
bool Read_Pkt_Header(std::string_view directory, std::string_view name, NetAddress& destination);

}  // namespace zelnor
