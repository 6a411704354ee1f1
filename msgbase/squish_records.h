// The records of a Squish message base, one type per on-disk layout, all
// little-endian.
//
// A base is three files named by the base path and an extension:
//   .sqd  the base header, then message frames in two doubly linked
//         chains (messages and free frames);
//   .sqi  one 12-byte index record per message, in chain order;
//   .sql  last-read records (created with the base, never read here).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace zelnor {

constexpr std::size_t kSquishBaseHeaderSize = 256;
// A base header may be longer; up to this many bytes are honoured.
constexpr std::size_t kSquishBaseHeaderMax = 356;
constexpr std::size_t kSquishFrameHeaderSize = 28;
constexpr std::size_t kSquishMsgHeaderSize = 238;
constexpr std::size_t kSquishIndexSize = 12;
constexpr uint32_t kSquishFrameSignature = 0xAFAE4453;
constexpr uint16_t kSquishFrameMessage = 0;
constexpr uint16_t kSquishFrameFree = 1;

// Base header, .sqd offset 0 (length in its first word):
//   0  2  header length (256 when made here; 0: 256)
//   2  2  reserved
//   4  4  number of messages
//   8  4  highest message (the number of messages)
//  12  4  skip count: messages at the start the maximum leaves alone
//  16  4  high-water mark (kept)
//  20  4  next message id
//  24 80  base name, zero-terminated
// 104  4  offset of the first message frame (0: none)
// 108  4  offset of the last message frame
// 112  4  offset of the first free frame
// 116  4  offset of the last free frame
// 120  4  end of the frame area: where a new frame is appended
// 124  4  maximum number of messages (0: no limit)
// 128  2  days to keep (kept)
// 130  2  frame-header length (28; 0: 28)
// 132 ..  reserved, kept as read (up to the header length)
struct SquishBaseHeader {
  uint16_t length = kSquishBaseHeaderSize;
  uint16_t reserved = 0;
  uint32_t num_msg = 0;
  uint32_t high_msg = 0;
  uint32_t skip_msg = 0;
  uint32_t high_water = 0;
  uint32_t next_id = 1;
  std::string base_name;
  uint32_t first_frame = 0;
  uint32_t last_frame = 0;
  uint32_t first_free = 0;
  uint32_t last_free = 0;
  uint32_t end_frame = kSquishBaseHeaderSize;
  uint32_t max_msg = 0;
  uint16_t keep_days = 0;
  uint16_t frame_header_len = kSquishFrameHeaderSize;
  // Bytes 0 .. length-1 as read; the fields above are laid over them when
  // the header is written, so reserved bytes survive.
  uint8_t raw[kSquishBaseHeaderMax] = {};
};
// False when fewer than 256 bytes are given.
bool Squish_Base_Header_Decode(std::span<const uint8_t> bytes, SquishBaseHeader& header);
// Writes `header.length` bytes (at least 256, at most 356) into `out`.
void Squish_Base_Header_Encode(const SquishBaseHeader& header, uint8_t out[kSquishBaseHeaderMax]);

// Frame header, 28 bytes at the frame's offset:
//   0  4  signature 0xAFAE4453
//   4  4  offset of the next frame in its chain (0: none)
//   8  4  offset of the previous frame in its chain (0: none)
//  12  4  frame length: bytes available after the frame header
//  16  4  message length: message header + control information + text
//  20  4  control-information length
//  24  2  frame type: 0 message, 1 free
//  26  2  reserved
struct SquishFrameHeader {
  uint32_t signature = kSquishFrameSignature;
  uint32_t next = 0;
  uint32_t prev = 0;
  uint32_t frame_length = 0;
  uint32_t msg_length = 0;
  uint32_t control_length = 0;
  uint16_t frame_type = kSquishFrameMessage;
  uint16_t reserved = 0;
};
bool Squish_Frame_Decode(std::span<const uint8_t> bytes, SquishFrameHeader& frame);
void Squish_Frame_Encode(const SquishFrameHeader& frame, uint8_t out[kSquishFrameHeaderSize]);

// Message header, 238 bytes right after the frame header:
//   0  4  attributes (SquishAttribute)
//   4 36  From name, zero-terminated
//  40 36  To name, zero-terminated
//  76 72  subject, zero-terminated
// 148  8  origin address: zone, net, node, point
// 156  8  destination address
// 164  4  date written: DOS date in the first word, DOS time in the second
// 168  4  date arrived, same form
// 172  2  UTC offset, written as 0
// 174  4  number of the message replied to
// 178 36  nine reply numbers; the first is the first reply
// 214  4  umsgid, written as 0
// 218 20  date text "DD NNN YY  hh:mm:ss", zero-terminated
struct SquishMsgHeader {
  uint32_t attribute = 0;
  std::string from, to, subject;
  uint16_t orig[4] = {};
  uint16_t dest[4] = {};
  uint32_t date_written = 0;  // date word low, as stored
  uint32_t date_arrived = 0;
  uint16_t utc_offset = 0;
  uint32_t reply_to = 0;
  uint32_t replies[9] = {};
  uint32_t umsgid = 0;
  std::string date_text;
};
bool Squish_Msg_Header_Decode(std::span<const uint8_t> bytes, SquishMsgHeader& header);
void Squish_Msg_Header_Encode(const SquishMsgHeader& header, uint8_t out[kSquishMsgHeaderSize]);

// Index record (.sqi): frame offset, message id, hash of the To name.
struct SquishIndexRecord {
  uint32_t offset = 0;
  uint32_t id = 0;
  uint32_t hash = 0;
};
SquishIndexRecord Squish_Index_Decode(const uint8_t in[kSquishIndexSize]);
void Squish_Index_Encode(const SquishIndexRecord& record, uint8_t out[kSquishIndexSize]);

namespace SquishAttribute {
constexpr uint32_t kPrivate = 0x0001;
constexpr uint32_t kCrash = 0x0002;
constexpr uint32_t kReceived = 0x0004;
constexpr uint32_t kSent = 0x0008;
constexpr uint32_t kFileAttach = 0x0010;
constexpr uint32_t kKillSent = 0x0080;
constexpr uint32_t kLocal = 0x0100;
constexpr uint32_t kFileRequest = 0x0800;
constexpr uint32_t kReceiptRequest = 0x1000;
constexpr uint32_t kIsReceipt = 0x2000;
constexpr uint32_t kAuditRequest = 0x4000;
constexpr uint32_t kNotEchoed = 0x10000;
}  // namespace SquishAttribute

// The hash of a To name in the index: per character h := h << 4 + the
// character (A-Z lower-cased); the top nibble, when set, is or-ed back in
// at bit 4 and kept; the result masked with 0x7FFFFFFF.
uint32_t Squish_Hash(std::string_view text);

}  // namespace zelnor
