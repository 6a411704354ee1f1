// The records of an Ezycom-style message base, one type per on-disk layout,
// all little-endian. Texts in headers are Pascal strings (hudson_records.h).
//
// A base directory holds, for each board b, in the area directory
// area<(b-1) div 100 + 1>/:
//   msgh<bbb>.bbs  186-byte headers, message k is record k-1;
//   msgt<bbb>.bbs  the texts back to back;
// and, shared by all boards, in the base directory:
//   msgfast.bbs    8 bytes per unread message written;
//   msgexprt.bbs   one byte per board (1: messages to export);
//   msgcount.bbs   one 16-bit count per board.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace zelnor {

constexpr std::size_t kEzyHeaderSize = 186;
constexpr std::size_t kEzyFastSize = 8;
constexpr std::size_t kEzyExportFileSize = 1024;
constexpr std::size_t kEzyCountFileSize = 2048;

// Header record:
//   0  2  number of the message replied to
//   2  2  number of the first reply
//   4  4  offset of the text in the text file
//   8  4  length of the text, its closing NUL included
//  12  8  destination address: zone, net, node, point
//  20  8  origin address
//  28  2  cost
//  30  1  message attributes (EzyAttribute)
//  31  1  network attributes
//  32  1  further attributes (0)
//  33  4  date written: DOS date in the high word, time in the low word
//  37  4  date received, same form
//  41 36  To name: length byte, up to 35 characters
//  77 36  From name, likewise
// 113 73  subject: length byte, up to 72 characters
struct EzyHeader {
  uint16_t reply_to = 0;
  uint16_t first_reply = 0;
  uint32_t text_offset = 0;
  uint32_t text_length = 0;
  uint16_t dest[4] = {};
  uint16_t orig[4] = {};
  uint16_t cost = 0;
  uint8_t msg_attr = 0;
  uint8_t net_attr = 0;
  uint8_t extra_attr = 0;
  uint32_t date_written = 0;
  uint32_t date_received = 0;
  std::string to, from, subject;
};
bool Ezy_Header_Decode(std::span<const uint8_t> bytes, EzyHeader& header);
void Ezy_Header_Encode(const EzyHeader& header, uint8_t out[kEzyHeaderSize]);

// Fast-find record: CRC of the upper-cased To name, board, message number.
struct EzyFast {
  uint32_t to_crc = 0;
  uint16_t board = 0;
  uint16_t number = 0;
};
void Ezy_Fast_Encode(const EzyFast& fast, uint8_t out[kEzyFastSize]);
EzyFast Ezy_Fast_Decode(const uint8_t in[kEzyFastSize]);
// CRC-32 from 0xFFFFFFFF over the name with a-z upper-cased, not inverted.
uint32_t Ezy_Name_Crc(std::string_view name);

namespace EzyAttribute {
// Message attributes.
constexpr uint8_t kDeleted = 0x01;
constexpr uint8_t kNetExport = 0x02;
constexpr uint8_t kPrivate = 0x08;
constexpr uint8_t kReceived = 0x10;
constexpr uint8_t kEchoExport = 0x20;
constexpr uint8_t kLocal = 0x40;
// Network attributes.
constexpr uint8_t kKillSent = 0x01;
constexpr uint8_t kSent = 0x02;
constexpr uint8_t kFileAttach = 0x04;
constexpr uint8_t kCrash = 0x08;
constexpr uint8_t kFileRequest = 0x10;
constexpr uint8_t kReceiptRequest = 0x20;
constexpr uint8_t kIsReceipt = 0x80;
}  // namespace EzyAttribute

}  // namespace zelnor
