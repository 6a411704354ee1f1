/*
 * Translates Hudson records between structs and their little-endian bytes, with offsets written
 * out so that struct padding never matters. Encoders fill fixed-size buffers the caller provides.
 * Texts pass through one pair of Pascal string helpers, and the span decoders change the caller's
 * struct only on success.
 */
#include "msgbase/hudson_records.h"

#include <algorithm>
#include <cstring>

#include "base/codec.h"

namespace zelnor {

// `field` counts the length byte and must be at least 1. A length of 200 in a 6-byte field gives 5
// characters.
std::string Pascal_Decode(const uint8_t* in, std::size_t field) {
  const std::size_t n = std::min<std::size_t>(in[0], field - 1);
  return std::string(reinterpret_cast<const char*>(in + 1), n);
}

void Pascal_Encode(std::string_view text, uint8_t* out, std::size_t field) {
  // Clearing first leaves zeros after a short text instead of old buffer contents.
  std::memset(out, 0, field);
  const std::size_t n = std::min(text.size(), field - 1);
  out[0] = static_cast<uint8_t>(n);
  std::memcpy(out + 1, text.data(), n);
}

bool Hudson_Info_Decode(std::span<const uint8_t> bytes, HudsonInfo& info) {
  ByteReader r(bytes);
  // Decoded into a local so that short input leaves `info` untouched.
  HudsonInfo i;
  i.first = r.Word();
  i.high = r.Word();
  i.total = r.Word();
  for (uint16_t& c : i.board_count) c = r.Word();
  if (!r.ok()) return false;
  info = i;
  return true;
}

void Hudson_Info_Encode(const HudsonInfo& info, uint8_t out[kHudsonInfoSize]) {
  Put_Word(out, info.first);
  Put_Word(out + 2, info.high);
  Put_Word(out + 4, info.total);
  // Index 0 is board 1; the last counter starts at byte 404 and ends the record at 406.
  for (std::size_t b = 0; b < kHudsonBoards; ++b) Put_Word(out + 6 + 2 * b, info.board_count[b]);
}

HudsonIdx Hudson_Idx_Decode(const uint8_t in[kHudsonIdxSize]) { return HudsonIdx{Get_Word(in), in[2]}; }

void Hudson_Idx_Encode(const HudsonIdx& idx, uint8_t out[kHudsonIdxSize]) {
  Put_Word(out, idx.number);
  out[2] = idx.board;
}

std::string Hudson_ToIdx_Decode(const uint8_t in[kHudsonToIdxSize]) {
  return Pascal_Decode(in, kHudsonToIdxSize);
}

void Hudson_ToIdx_Encode(std::string_view name, uint8_t out[kHudsonToIdxSize]) {
  Pascal_Encode(name, out, kHudsonToIdxSize);
}

bool Hudson_Header_Decode(std::span<const uint8_t> bytes, HudsonHeader& header) {
  // The text fields below are read through a bare pointer, so the length must be checked
  // beforehand.
  if (bytes.size() < kHudsonHeaderSize) return false;
  ByteReader r(bytes);
  HudsonHeader h;
  h.number = r.Word();
  h.reply_to = r.Word();
  h.first_reply = r.Word();
  h.times_read = r.Word();
  h.first_block = r.Word();
  h.block_count = r.Word();
  h.dest_net = r.Word();
  h.dest_node = r.Word();
  h.orig_net = r.Word();
  h.orig_node = r.Word();
  h.dest_zone = r.Byte();
  h.orig_zone = r.Byte();
  h.cost = r.Word();
  h.msg_attr = r.Byte();
  h.net_attr = r.Byte();
  h.board = r.Byte();
  const uint8_t* p = bytes.data();
  // The numeric fields take bytes 0 to 26, so the texts start at 27.
  h.time = Pascal_Decode(p + 27, 6);
  h.date = Pascal_Decode(p + 33, 9);
  h.to = Pascal_Decode(p + 42, 36);
  h.from = Pascal_Decode(p + 78, 36);
  h.subject = Pascal_Decode(p + 114, 73);
  if (!r.ok()) return false;
  header = h;
  return true;
}

// The fields adjoin from byte 0 to 186, so `out` needs no clearing beforehand.
void Hudson_Header_Encode(const HudsonHeader& h, uint8_t out[kHudsonHeaderSize]) {
  Put_Word(out, h.number);
  Put_Word(out + 2, h.reply_to);
  Put_Word(out + 4, h.first_reply);
  Put_Word(out + 6, h.times_read);
  Put_Word(out + 8, h.first_block);
  Put_Word(out + 10, h.block_count);
  Put_Word(out + 12, h.dest_net);
  Put_Word(out + 14, h.dest_node);
  Put_Word(out + 16, h.orig_net);
  Put_Word(out + 18, h.orig_node);
  out[20] = h.dest_zone;
  out[21] = h.orig_zone;
  Put_Word(out + 22, h.cost);
  out[24] = h.msg_attr;
  out[25] = h.net_attr;
  out[26] = h.board;
  Pascal_Encode(h.time, out + 27, 6);
  Pascal_Encode(h.date, out + 33, 9);
  Pascal_Encode(h.to, out + 42, 36);
  Pascal_Encode(h.from, out + 78, 36);
  Pascal_Encode(h.subject, out + 114, 73);
}

}  // namespace zelnor
