/*
 * Converts the fixed-size JAM records between their bytes and structs, and computes the CRC stored
 * for names. The decoders take the fields in disk order through a ByteReader or from fixed
 * offsets, and the encoders put the same fields at fixed offsets, so a layout change has to be
 * made on both sides. No signature is compared here.
 */
#include "msgbase/jam_records.h"

#include <cstring>

#include "base/codec.h"
#include "base/crc32.h"

namespace zelnor {

bool Jam_Base_Header_Decode(std::span<const uint8_t> bytes, JamBaseHeader& header) {
  ByteReader r(bytes);
  JamBaseHeader h;
  h.signature = r.Long();
  h.date_created = r.Long();
  h.mod_counter = r.Long();
  h.active_msgs = r.Long();
  h.password_crc = r.Long();
  h.base_msg_num = r.Long();
  // The span is not read until ok() has covered the whole header, because a short input cannot
  // supply the 1000 bytes to copy.
  std::span<const uint8_t> rest = r.Bytes(sizeof h.reserved);
  if (!r.ok()) return false;
  std::memcpy(h.reserved, rest.data(), sizeof h.reserved);
  header = h;
  return true;
}

void Jam_Base_Header_Encode(const JamBaseHeader& h, uint8_t out[kJamBaseHeaderSize]) {
  Put_Long(out + 0, h.signature);
  Put_Long(out + 4, h.date_created);
  Put_Long(out + 8, h.mod_counter);
  Put_Long(out + 12, h.active_msgs);
  Put_Long(out + 16, h.password_crc);
  Put_Long(out + 20, h.base_msg_num);
  std::memcpy(out + 24, h.reserved, sizeof h.reserved);
}

// Fields go into a local that is copied out after ok(), so a short input leaves the caller's
// header alone. Offsets follow from the order of the reads: times_read is at 12 because 4 + 2 + 2
// + 4 bytes precede it.
bool Jam_Msg_Header_Decode(std::span<const uint8_t> bytes, JamMsgHeader& header) {
  ByteReader r(bytes);
  JamMsgHeader h;
  h.signature = r.Long();
  h.revision = r.Word();
  h.reserved_word = r.Word();
  h.subfield_len = r.Long();
  h.times_read = r.Long();
  h.msgid_crc = r.Long();
  h.reply_crc = r.Long();
  h.reply_to = r.Long();
  h.reply_first = r.Long();
  h.reply_next = r.Long();
  h.date_written = r.Long();
  h.date_received = r.Long();
  h.date_processed = r.Long();
  h.msg_num = r.Long();
  h.attribute = r.Long();
  h.attribute2 = r.Long();
  h.text_offset = r.Long();
  h.text_len = r.Long();
  h.password_crc = r.Long();
  h.cost = r.Long();
  if (!r.ok()) return false;
  header = h;
  return true;
}

// Fills exactly 76 bytes, the last field taking 72 to 75. Subfields are not written here, so
// subfield_len must already hold their length.
void Jam_Msg_Header_Encode(const JamMsgHeader& h, uint8_t out[kJamMsgHeaderSize]) {
  Put_Long(out + 0, h.signature);
  Put_Word(out + 4, h.revision);
  Put_Word(out + 6, h.reserved_word);
  Put_Long(out + 8, h.subfield_len);
  Put_Long(out + 12, h.times_read);
  Put_Long(out + 16, h.msgid_crc);
  Put_Long(out + 20, h.reply_crc);
  Put_Long(out + 24, h.reply_to);
  Put_Long(out + 28, h.reply_first);
  Put_Long(out + 32, h.reply_next);
  Put_Long(out + 36, h.date_written);
  Put_Long(out + 40, h.date_received);
  Put_Long(out + 44, h.date_processed);
  Put_Long(out + 48, h.msg_num);
  Put_Long(out + 52, h.attribute);
  Put_Long(out + 56, h.attribute2);
  Put_Long(out + 60, h.text_offset);
  Put_Long(out + 64, h.text_len);
  Put_Long(out + 68, h.password_crc);
  Put_Long(out + 72, h.cost);
}

JamIndexRecord Jam_Index_Decode(const uint8_t in[kJamIndexSize]) {
  return JamIndexRecord{Get_Long(in), Get_Long(in + 4)};
}

void Jam_Index_Encode(const JamIndexRecord& record, uint8_t out[kJamIndexSize]) {
  Put_Long(out, record.to_crc);
  Put_Long(out + 4, record.header_offset);
}

// Empty text returns the start value, which equals kJamNone; a to_crc of 0xFFFFFFFF alone
// therefore does not mark a deleted record.
uint32_t Jam_Name_Crc(std::string_view text) {
  uint32_t crc = 0xFFFFFFFF;
  for (char c : text) {
    uint8_t b = static_cast<uint8_t>(c);
    // Folding covers A-Z alone: 'M' (77) becomes 'm' (109), while bytes from 128 up enter the CRC
    // unchanged.
    if (b >= 'A' && b <= 'Z') b = static_cast<uint8_t>(b + 32);
    crc = Crc32_Byte(b, crc);
  }
  return crc;
}

}  // namespace zelnor
