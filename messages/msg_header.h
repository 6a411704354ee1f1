// The stored header of a *.MSG message file: 190 bytes at the start of the
// file, little-endian, read and written field by field.
//
//   0  36 fromUserName   (text up to the first NUL or the end of the field)
//  36  36 toUserName
//  72  72 subject
// 144  20 DateTime       (the FidoNet date text)
// 164   2 timesRead       166 2 destNode   168 2 origNode   170 2 cost
// 172   2 origNet         174 2 destNet
// 176   4 date written    (DOS date word, then DOS time word)
// 180   4 date arrived
// 184   2 replyTo         186 2 attribute  188 2 nextReply
//
// Attribute bit i-1 is attribute code i (PRIVATE = 1 ... UPDATE = 16).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "base/pstring.h"

namespace zelnor {

struct Message;

constexpr std::size_t kMsgHeaderSize = 190;

struct MsgHeader {
  PString from_name;  // at most 36 characters
  PString to_name;    // at most 36
  PString subject;    // at most 72
  PString date_text;  // at most 20
  uint16_t times_read = 0;
  uint16_t dest_node = 0;
  uint16_t orig_node = 0;
  uint16_t cost = 0;
  uint16_t orig_net = 0;
  uint16_t dest_net = 0;
  uint32_t date_written = 0;  // the four bytes as a little-endian long: date word low
  uint32_t date_arrived = 0;
  uint16_t reply_to = 0;
  uint16_t attribute = 0;
  uint16_t next_reply = 0;
};

// Decodes the first 190 bytes. Texts end at their first NUL; what follows it
// in the field is ignored. False when fewer than 190 bytes are given (the
// fields past the end read as zero or empty).
bool Msg_Header_Decode(std::span<const uint8_t> bytes, MsgHeader& header);
// Encodes into 190 bytes: texts cut at their field, NUL-padded, without a
// NUL when they fill the field.
void Msg_Header_Encode(const MsgHeader& header, std::span<uint8_t, kMsgHeaderSize> bytes);

// The header as the message gives it: names, subject and date through the
// getters (so a derived message gives its source's), the net and node of
// both addresses, the low 16 bits of the reply links, and the attribute bit
// of every code 1-16 in Attributes. A text the message lacks is empty.
void Msg_Header_From_Message(const Message& message, MsgHeader& header);

// Puts the header into the message: both addresses get the zone of
// MainAddress, the header's net and node, point 0; times read, cost, the
// dates and the reply links are set; the attribute codes of the set bits are
// added (codes already there stay); the four texts become heap strings.
void Msg_Header_To_Message(const MsgHeader& header, Message& message);

}  // namespace zelnor
