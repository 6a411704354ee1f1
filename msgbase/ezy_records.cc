/*
 * Converts header and fast-find records between memory and their fixed little-endian layout, and
 * computes the name CRC that a fast-find record carries; nothing here touches a file, so reading
 * and writing the bytes is left to the callers.
 */
#include "msgbase/ezy_records.h"

#include "base/codec.h"
#include "base/crc32.h"
#include "msgbase/hudson_records.h"

namespace zelnor {

bool Ezy_Header_Decode(std::span<const uint8_t> bytes, EzyHeader& header) {
  if (bytes.size() < kEzyHeaderSize) return false;
  ByteReader r(bytes);
  // Filled apart from header, so a failed decode leaves the caller's header as it was.
  EzyHeader h;
  h.reply_to = r.Word();
  h.first_reply = r.Word();
  h.text_offset = r.Long();
  h.text_length = r.Long();
  for (uint16_t& v : h.dest) v = r.Word();
  for (uint16_t& v : h.orig) v = r.Word();
  h.cost = r.Word();
  h.msg_attr = r.Byte();
  h.net_attr = r.Byte();
  h.extra_attr = r.Byte();
  h.date_written = r.Long();
  h.date_received = r.Long();
  if (!r.ok()) return false;
  // The number fields end at 37 + 4 = 41, where To begins; a name field takes 1 + 35 bytes, which
  // puts From at 77 and the subject at 113, and 113 + 73 gives 186.
  const uint8_t* p = bytes.data();
  h.to = Pascal_Decode(p + 41, 36);
  h.from = Pascal_Decode(p + 77, 36);
  h.subject = Pascal_Decode(p + 113, 73);
  header = h;
  return true;
}

void Ezy_Header_Encode(const EzyHeader& h, uint8_t out[kEzyHeaderSize]) {
  Put_Word(out, h.reply_to);
  Put_Word(out + 2, h.first_reply);
  Put_Long(out + 4, h.text_offset);
  Put_Long(out + 8, h.text_length);
  for (int i = 0; i < 4; ++i) Put_Word(out + 12 + 2 * i, h.dest[i]);
  for (int i = 0; i < 4; ++i) Put_Word(out + 20 + 2 * i, h.orig[i]);
  Put_Word(out + 28, h.cost);
  out[30] = h.msg_attr;
  out[31] = h.net_attr;
  out[32] = h.extra_attr;
  Put_Long(out + 33, h.date_written);
  Put_Long(out + 37, h.date_received);
  Pascal_Encode(h.to, out + 41, 36);
  Pascal_Encode(h.from, out + 77, 36);
  Pascal_Encode(h.subject, out + 113, 73);
}

void Ezy_Fast_Encode(const EzyFast& f, uint8_t out[kEzyFastSize]) {
  Put_Long(out, f.to_crc);
  Put_Word(out + 4, f.board);
  Put_Word(out + 6, f.number);
}

EzyFast Ezy_Fast_Decode(const uint8_t in[kEzyFastSize]) {
  return EzyFast{Get_Long(in), Get_Word(in + 4), Get_Word(in + 6)};
}

uint32_t Ezy_Name_Crc(std::string_view name) {
  uint32_t crc = 0xFFFFFFFFu;
  for (char ch : name) {
    uint8_t c = static_cast<uint8_t>(ch);
    // Only ASCII letters change, so the CRC does not depend on the locale; bytes from 0x80 up are
    // hashed as they are.
    if (c >= 'a' && c <= 'z') c = static_cast<uint8_t>(c - 32);
    crc = Crc32_Byte(c, crc);
  }
  return crc;
}

}  // namespace zelnor
