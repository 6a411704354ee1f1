// The records of a Hudson message base, one type per on-disk layout, all
// little-endian. Texts in headers are Pascal strings: a length byte and the
// characters; a length byte beyond its field is cut to the field.
//
// A base directory holds five files shared by up to 200 boards:
//   msginfo.bbs   one 406-byte record of counters;
//   msgidx.bbs    3 bytes per message;
//   msgtoidx.bbs  36 bytes per message (the To name);
//   msghdr.bbs    187 bytes per message;
//   msgtxt.bbs    256-byte text blocks.
// Record k of msgidx, msgtoidx and msghdr belong to the same message. The
// export lists netmail.bbs and echomail.bbs hold 16-bit header record
// numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace zelnor {

constexpr std::size_t kHudsonInfoSize = 406;
constexpr std::size_t kHudsonIdxSize = 3;
constexpr std::size_t kHudsonToIdxSize = 36;
constexpr std::size_t kHudsonHeaderSize = 187;
constexpr std::size_t kHudsonBlockSize = 256;
constexpr uint16_t kHudsonBoards = 200;
constexpr uint16_t kHudsonDeletedNumber = 0xFFFF;

// msginfo.bbs:
//   0  2  first field (1 when made here; kept)
//   2  2  highest message number
//   4  2  total number of messages
//   6 400 messages per board, boards 1-200 (16-bit each)
struct HudsonInfo {
  uint16_t first = 1;
  uint16_t high = 0;
  uint16_t total = 0;
  uint16_t board_count[kHudsonBoards] = {};
};
bool Hudson_Info_Decode(std::span<const uint8_t> bytes, HudsonInfo& info);
void Hudson_Info_Encode(const HudsonInfo& info, uint8_t out[kHudsonInfoSize]);

// msgidx.bbs record: message number (0xFFFF: deleted), board.
struct HudsonIdx {
  uint16_t number = 0;
  uint8_t board = 0;
};
HudsonIdx Hudson_Idx_Decode(const uint8_t in[kHudsonIdxSize]);
void Hudson_Idx_Encode(const HudsonIdx& idx, uint8_t out[kHudsonIdxSize]);

// msgtoidx.bbs record: the To name, length byte and 35 characters.
std::string Hudson_ToIdx_Decode(const uint8_t in[kHudsonToIdxSize]);
void Hudson_ToIdx_Encode(std::string_view name, uint8_t out[kHudsonToIdxSize]);

// msghdr.bbs record:
//   0  2  message number
//   2  2  number of the message replied to
//   4  2  number of the first reply
//   6  2  times read, written as 0
//   8  2  first text block
//  10  2  number of text blocks
//  12  2  destination net
//  14  2  destination node
//  16  2  origin net
//  18  2  origin node
//  20  1  destination zone
//  21  1  origin zone
//  22  2  cost
//  24  1  message attributes (HudsonAttribute)
//  25  1  network attributes
//  26  1  board
//  27  6  time written: length byte, "HH:MM"
//  33  9  date written: length byte, "MM-DD-YY"
//  42 36  To name: length byte, up to 35 characters
//  78 36  From name, likewise
// 114 73  subject: length byte, up to 72 characters
struct HudsonHeader {
  uint16_t number = 0;
  uint16_t reply_to = 0;
  uint16_t first_reply = 0;
  uint16_t times_read = 0;
  uint16_t first_block = 0;
  uint16_t block_count = 0;
  uint16_t dest_net = 0;
  uint16_t dest_node = 0;
  uint16_t orig_net = 0;
  uint16_t orig_node = 0;
  uint8_t dest_zone = 0;
  uint8_t orig_zone = 0;
  uint16_t cost = 0;
  uint8_t msg_attr = 0;
  uint8_t net_attr = 0;
  uint8_t board = 0;
  std::string time, date, to, from, subject;
};
bool Hudson_Header_Decode(std::span<const uint8_t> bytes, HudsonHeader& header);
void Hudson_Header_Encode(const HudsonHeader& header, uint8_t out[kHudsonHeaderSize]);

namespace HudsonAttribute {
// Message attributes.
constexpr uint8_t kDeleted = 0x01;
constexpr uint8_t kNetExport = 0x02;
constexpr uint8_t kNetmail = 0x04;
constexpr uint8_t kPrivate = 0x08;
constexpr uint8_t kReceived = 0x10;
constexpr uint8_t kEchoExport = 0x20;
constexpr uint8_t kLocal = 0x40;
// Network attributes.
constexpr uint8_t kKillSent = 0x01;
constexpr uint8_t kSent = 0x02;
constexpr uint8_t kFileAttach = 0x04;
constexpr uint8_t kCrash = 0x08;
constexpr uint8_t kReceiptRequest = 0x10;
constexpr uint8_t kAuditRequest = 0x20;
constexpr uint8_t kIsReceipt = 0x40;
constexpr uint8_t kFileRequest = 0x80;
}  // namespace HudsonAttribute

// A Pascal string field of `field` bytes: the length byte (cut to the
// field) and the characters.
std::string Pascal_Decode(const uint8_t* in, std::size_t field);
void Pascal_Encode(std::string_view text, uint8_t* out, std::size_t field);

}  // namespace zelnor
