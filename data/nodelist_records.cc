/*
 * Converts index and file records between structs and their fixed-size byte form. The writers
 * append one record to a buffer, so calls must follow file or list order; the decoders take a
 * whole file and replace the vector's contents. Decoding checks only sizes and name lengths, so
 * Nodelist_Index_Fits must still check kinds and file numbers.
 */
#include "data/nodelist_records.h"

#include "base/codec.h"

namespace zelnor {

void Nodelist_Put_Index_Record(std::vector<uint8_t>& out, const NodelistIndexRecord& record) {
  uint8_t bytes[NodelistIndexRecord::kSize] = {};
  bytes[0] = record.kind;
  Put_Word(bytes + 1, record.number);
  Put_Word(bytes + 3, 0);
  bytes[5] = record.file;
  Put_Long(bytes + 6, record.offset);
  out.insert(out.end(), bytes, bytes + sizeof bytes);
}

void Nodelist_Put_File_Record(std::vector<uint8_t>& out, const NodelistFileRecord& record) {
  uint8_t bytes[NodelistFileRecord::kSize] = {};
  // A longer name is cut to 12 characters, which keeps the copy clear of the stamp at byte 13.
  std::size_t len = record.name.size() < kNodelistMaxName ? record.name.size() : kNodelistMaxName;
  bytes[0] = static_cast<uint8_t>(len);
  for (std::size_t i = 0; i < len; ++i) bytes[1 + i] = static_cast<uint8_t>(record.name[i]);
  Put_Long(bytes + 13, record.stamp);
  out.insert(out.end(), bytes, bytes + sizeof bytes);
}

bool Nodelist_Decode_Index(std::span<const uint8_t> bytes, std::vector<NodelistIndexRecord>& records) {
  records.clear();
  // 25 bytes leave a remainder of 5 and are refused with the vector empty; no bytes at all decode
  // to an empty index.
  if (bytes.size() % NodelistIndexRecord::kSize != 0) return false;
  records.reserve(bytes.size() / NodelistIndexRecord::kSize);
  ByteReader in(bytes);
  while (in.remaining() > 0) {
    NodelistIndexRecord r;
    r.kind = in.Byte();
    r.number = in.Word();
    in.Skip(2);
    r.file = in.Byte();
    r.offset = in.Long();
    records.push_back(r);
  }
  return in.ok();
}

bool Nodelist_Decode_Files(std::span<const uint8_t> bytes, std::vector<NodelistFileRecord>& files) {
  files.clear();
  if (bytes.size() % NodelistFileRecord::kSize != 0) return false;
  ByteReader in(bytes);
  while (in.remaining() > 0) {
    NodelistFileRecord f;
    uint8_t len = in.Byte();
    // Reads all 12 name bytes whatever the length says, so that the stamp is next.
    std::span<const uint8_t> name = in.Bytes(kNodelistMaxName);
    if (len > kNodelistMaxName || !in.ok()) return false;
    f.name.assign(std::string_view(reinterpret_cast<const char*>(name.data()), len));
    f.stamp = in.Long();
    files.push_back(f);
  }
  return in.ok();
}

bool Nodelist_Index_Fits(const std::vector<NodelistIndexRecord>& records, std::size_t file_count) {
  for (const NodelistIndexRecord& r : records)
    if (r.kind > kNodelistHostRecord || r.file == 0 || r.file > file_count) return false;
  return true;
}

}  // namespace zelnor
