/*
 * Converts the records of a Squish base between their little-endian bytes and plain structs, and
 * computes the name hash kept in the index. The header and frame decoders read the fields strictly
 * in disk order into a local copy and hand it over only if enough bytes were there, so a failed
 * decode leaves the caller's struct untouched. The encoders write each field at its fixed offset.
 * They check lengths and not meaning: signatures, offsets and frame types are for the caller to
 * judge.
 */
#include "msgbase/squish_records.h"

#include <algorithm>
#include <cstring>

#include "base/codec.h"

namespace zelnor {

namespace {

// Clears the whole field first, so no old bytes survive behind a shorter text. `room` must be
// smaller than `field` for a closing NUL to remain: with 36 and 34, a 40-character name becomes 34
// characters and two NULs.
void Put_Text(uint8_t* out, std::size_t field, std::string_view text, std::size_t room) {
  std::memset(out, 0, field);
  const std::size_t n = std::min(text.size(), room);
  std::memcpy(out, text.data(), n);
}

}  // namespace

bool Squish_Base_Header_Decode(std::span<const uint8_t> bytes, SquishBaseHeader& header) {
  if (bytes.size() < kSquishBaseHeaderSize) return false;
  ByteReader r(bytes);
  SquishBaseHeader h;
  h.length = r.Word();
  h.reserved = r.Word();
  h.num_msg = r.Long();
  h.high_msg = r.Long();
  h.skip_msg = r.Long();
  h.high_water = r.Long();
  h.next_id = r.Long();
  h.base_name = std::string(r.Fixed_Text(80));
  h.first_frame = r.Long();
  h.last_frame = r.Long();
  h.first_free = r.Long();
  h.last_free = r.Long();
  h.end_frame = r.Long();
  h.max_msg = r.Long();
  h.keep_days = r.Word();
  h.frame_header_len = r.Word();
  if (!r.ok()) return false;
  // Keeps the bytes as read, reserved ones included, for the encoder to start from. Input beyond
  // 356 bytes is ignored, and with less the rest of raw stays zero.
  std::memcpy(h.raw, bytes.data(), std::min(bytes.size(), kSquishBaseHeaderMax));
  header = h;
  return true;
}

void Squish_Base_Header_Encode(const SquishBaseHeader& h, uint8_t out[kSquishBaseHeaderMax]) {
  // Must come first: the fields are laid over the old bytes, and copying afterwards would undo
  // every change. All 356 bytes of `out` are filled, whatever h.length says.
  std::memcpy(out, h.raw, kSquishBaseHeaderMax);
  Put_Word(out + 0, h.length);
  Put_Word(out + 2, h.reserved);
  Put_Long(out + 4, h.num_msg);
  Put_Long(out + 8, h.high_msg);
  Put_Long(out + 12, h.skip_msg);
  Put_Long(out + 16, h.high_water);
  Put_Long(out + 20, h.next_id);
  Put_Text(out + 24, 80, h.base_name, 77);
  Put_Long(out + 104, h.first_frame);
  Put_Long(out + 108, h.last_frame);
  Put_Long(out + 112, h.first_free);
  Put_Long(out + 116, h.last_free);
  Put_Long(out + 120, h.end_frame);
  Put_Long(out + 124, h.max_msg);
  Put_Word(out + 128, h.keep_days);
  Put_Word(out + 130, h.frame_header_len);
}

bool Squish_Frame_Decode(std::span<const uint8_t> bytes, SquishFrameHeader& frame) {
  ByteReader r(bytes);
  SquishFrameHeader f;
  f.signature = r.Long();
  f.next = r.Long();
  f.prev = r.Long();
  f.frame_length = r.Long();
  f.msg_length = r.Long();
  f.control_length = r.Long();
  f.frame_type = r.Word();
  f.reserved = r.Word();
  // Checked once after all reads; the reader remembers if it ran short, so the fields need no test
  // of their own.
  if (!r.ok()) return false;
  frame = f;
  return true;
}

void Squish_Frame_Encode(const SquishFrameHeader& f, uint8_t out[kSquishFrameHeaderSize]) {
  Put_Long(out + 0, f.signature);
  Put_Long(out + 4, f.next);
  Put_Long(out + 8, f.prev);
  Put_Long(out + 12, f.frame_length);
  Put_Long(out + 16, f.msg_length);
  Put_Long(out + 20, f.control_length);
  Put_Word(out + 24, f.frame_type);
  Put_Word(out + 26, f.reserved);
}

bool Squish_Msg_Header_Decode(std::span<const uint8_t> bytes, SquishMsgHeader& header) {
  ByteReader r(bytes);
  SquishMsgHeader h;
  h.attribute = r.Long();
  h.from = std::string(r.Fixed_Text(36));
  h.to = std::string(r.Fixed_Text(36));
  h.subject = std::string(r.Fixed_Text(72));
  for (uint16_t& v : h.orig) v = r.Word();
  for (uint16_t& v : h.dest) v = r.Word();
  h.date_written = r.Long();
  h.date_arrived = r.Long();
  h.utc_offset = r.Word();
  h.reply_to = r.Long();
  for (uint32_t& v : h.replies) v = r.Long();
  h.umsgid = r.Long();
  h.date_text = std::string(r.Fixed_Text(20));
  if (!r.ok()) return false;
  // A name without its NUL ends at its field's last character but one.
  if (h.from.size() > 35) h.from.resize(35);
  if (h.to.size() > 35) h.to.resize(35);
  header = h;
  return true;
}

// Names are cut at 34 characters here, although the decoder accepts 35.
void Squish_Msg_Header_Encode(const SquishMsgHeader& h, uint8_t out[kSquishMsgHeaderSize]) {
  Put_Long(out + 0, h.attribute);
  Put_Text(out + 4, 36, h.from, 34);
  Put_Text(out + 40, 36, h.to, 34);
  Put_Text(out + 76, 72, h.subject, 71);
  for (int i = 0; i < 4; ++i) Put_Word(out + 148 + 2 * i, h.orig[i]);
  for (int i = 0; i < 4; ++i) Put_Word(out + 156 + 2 * i, h.dest[i]);
  Put_Long(out + 164, h.date_written);
  Put_Long(out + 168, h.date_arrived);
  Put_Word(out + 172, h.utc_offset);
  Put_Long(out + 174, h.reply_to);
  // The ninth number lies at 178 + 32 = 210 and ends at 214, where the next field begins.
  for (int i = 0; i < 9; ++i) Put_Long(out + 178 + 4 * i, h.replies[i]);
  Put_Long(out + 214, h.umsgid);
  Put_Text(out + 218, 20, h.date_text, 19);
}

// Takes a bare pointer and cannot check the length: the caller must have 12 bytes there.
SquishIndexRecord Squish_Index_Decode(const uint8_t in[kSquishIndexSize]) {
  return SquishIndexRecord{Get_Long(in), Get_Long(in + 4), Get_Long(in + 8)};
}

void Squish_Index_Encode(const SquishIndexRecord& r, uint8_t out[kSquishIndexSize]) {
  Put_Long(out, r.offset);
  Put_Long(out + 4, r.id);
  Put_Long(out + 8, r.hash);
}

uint32_t Squish_Hash(std::string_view text) {
  uint32_t h = 0;
  for (char ch : text) {
    uint8_t c = static_cast<uint8_t>(ch);
    // Only A to Z are lowered; bytes above 127 count as they are, unsigned through the cast above.
    if (c >= 'A' && c <= 'Z') c = static_cast<uint8_t>(c + 32);
    h = (h << 4) + c;
    const uint32_t g = h & 0xF0000000u;
    // The nibble is copied to bits 4 to 7 and falls out of the 32 bits at the next shift:
    // 0x6789ABC7 becomes 0x6789ABE7.
    if (g != 0) h |= (g >> 24) | g;
  }
  return h & 0x7FFFFFFFu;
}

}  // namespace zelnor
