// The records of a JAM message base, one type per on-disk layout, all
// little-endian.
//
// A base is four files named by the base path and an extension:
//   .jhr  the base header (1024 bytes), then message headers, each 76 fixed
//         bytes followed by its subfields;
//   .jdx  one 8-byte index record per message number, from the base
//         message number on;
//   .jdt  the message texts back to back;
//   .jlr  last-read records (created with the base, never read here).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace zelnor {

constexpr std::size_t kJamBaseHeaderSize = 1024;
constexpr std::size_t kJamMsgHeaderSize = 76;
constexpr std::size_t kJamIndexSize = 8;
constexpr std::size_t kJamSubfieldHeaderSize = 8;
// The letters JAM and a NUL.
constexpr uint32_t kJamSignature = 0x004D414A;
constexpr uint32_t kJamNone = 0xFFFFFFFF;

// Base header, bytes 0-1023 of .jhr:
//   0  4  signature "JAM\0"
//   4  4  creation time, seconds since 1970 (local wall clock)
//   8  4  modification counter: +1 per message written or deleted
//  12  4  number of active messages
//  16  4  password CRC, 0xFFFFFFFF when none
//  20  4  base message number: the number of index record 0
//  24 1000 reserved (kept as read)
struct JamBaseHeader {
  uint32_t signature = kJamSignature;
  uint32_t date_created = 0;
  uint32_t mod_counter = 0;
  uint32_t active_msgs = 0;
  uint32_t password_crc = kJamNone;
  uint32_t base_msg_num = 1;
  uint8_t reserved[1000] = {};
};
// False when the bytes are fewer than 1024 (the header then is untouched).
bool Jam_Base_Header_Decode(std::span<const uint8_t> bytes, JamBaseHeader& header);
void Jam_Base_Header_Encode(const JamBaseHeader& header, uint8_t out[kJamBaseHeaderSize]);

// Message header, the 76 fixed bytes at the offset its index record gives:
//   0  4  signature "JAM\0"
//   4  2  revision, written as 1
//   6  2  reserved
//   8  4  length of the subfield area that follows
//  12  4  times read, written as 0
//  16  4  CRC of the MSGID value, 0xFFFFFFFF when none
//  20  4  CRC of the REPLY value, 0xFFFFFFFF when none
//  24  4  number of the message this one replies to
//  28  4  number of the first reply
//  32  4  number of the next reply to the same message
//  36  4  date written, seconds since 1970 (local wall clock)
//  40  4  date received, written as 0
//  44  4  date processed, seconds since 1970 (local wall clock)
//  48  4  message number
//  52  4  attributes (JamAttribute)
//  56  4  second attribute word, written as 0
//  60  4  offset of the text in .jdt
//  64  4  length of the text
//  68  4  password CRC, written as 0xFFFFFFFF
//  72  4  cost
// Subfield: 2-byte kind, 2-byte reserved, 4-byte data length, the data.
struct JamMsgHeader {
  uint32_t signature = kJamSignature;
  uint16_t revision = 1;
  uint16_t reserved_word = 0;
  uint32_t subfield_len = 0;
  uint32_t times_read = 0;
  uint32_t msgid_crc = kJamNone;
  uint32_t reply_crc = kJamNone;
  uint32_t reply_to = 0;
  uint32_t reply_first = 0;
  uint32_t reply_next = 0;
  uint32_t date_written = 0;
  uint32_t date_received = 0;
  uint32_t date_processed = 0;
  uint32_t msg_num = 0;
  uint32_t attribute = 0;
  uint32_t attribute2 = 0;
  uint32_t text_offset = 0;
  uint32_t text_len = 0;
  uint32_t password_crc = kJamNone;
  uint32_t cost = 0;
};
bool Jam_Msg_Header_Decode(std::span<const uint8_t> bytes, JamMsgHeader& header);
void Jam_Msg_Header_Encode(const JamMsgHeader& header, uint8_t out[kJamMsgHeaderSize]);

// Index record (.jdx): CRC of the lower-cased To name, then the .jhr offset
// of the header. A deleted message has 0xFFFFFFFF in both.
struct JamIndexRecord {
  uint32_t to_crc = kJamNone;
  uint32_t header_offset = kJamNone;
  bool Deleted() const { return to_crc == kJamNone && header_offset == kJamNone; }
};
JamIndexRecord Jam_Index_Decode(const uint8_t in[kJamIndexSize]);
void Jam_Index_Encode(const JamIndexRecord& record, uint8_t out[kJamIndexSize]);

namespace JamAttribute {
constexpr uint32_t kLocal = 0x00000001;
constexpr uint32_t kPrivate = 0x00000004;
constexpr uint32_t kReceived = 0x00000008;
constexpr uint32_t kSent = 0x00000010;
constexpr uint32_t kKillSent = 0x00000020;
constexpr uint32_t kCrash = 0x00000100;
constexpr uint32_t kFileRequest = 0x00001000;
constexpr uint32_t kFileAttach = 0x00002000;
constexpr uint32_t kReceiptRequest = 0x00010000;
constexpr uint32_t kAuditRequest = 0x00020000;
constexpr uint32_t kTypeLocal = 0x00800000;
constexpr uint32_t kTypeEcho = 0x01000000;
constexpr uint32_t kTypeNet = 0x02000000;
constexpr uint32_t kDeleted = 0x80000000;
}  // namespace JamAttribute

// Subfield kinds.
namespace JamSubfield {
constexpr uint16_t kOAddress = 0;
constexpr uint16_t kDAddress = 1;
constexpr uint16_t kSenderName = 2;
constexpr uint16_t kReceiverName = 3;
constexpr uint16_t kMsgid = 4;
constexpr uint16_t kReplyId = 5;
constexpr uint16_t kSubject = 6;
constexpr uint16_t kPid = 7;
constexpr uint16_t kTrace = 8;
constexpr uint16_t kEnclosedFile = 9;
constexpr uint16_t kEnclosedFreq = 11;
constexpr uint16_t kFtsKludge = 2000;
constexpr uint16_t kSeenBy2D = 2001;
constexpr uint16_t kPath2D = 2002;
constexpr uint16_t kFlags = 2003;
}  // namespace JamSubfield

// The CRC of names, MSGID and REPLY values: CRC-32 of the text with A-Z
// lower-cased, started at 0xFFFFFFFF and not inverted at the end.
uint32_t Jam_Name_Crc(std::string_view text);

}  // namespace zelnor
