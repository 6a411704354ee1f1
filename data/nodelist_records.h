// The two index files of a nodelist definition, kept in its directory.
//
// NODEIDX.<ext>: one 10-byte record per Zone, Region and Host line of the
// nodelist files, in file order, no header:
//   offset 0  1 byte   kind: 0 Zone, 1 Region, 2 Host
//          1  2 bytes  the number on the line (unsigned)
//          3  2 bytes  reserved, always 0
//          5  1 byte   file number: 1-based position in the file list
//          6  4 bytes  byte offset of the line's first character in that file
//
// NODEINC.<ext>: one 17-byte record per nodelist file, in list order, no
// header:
//   offset 0  13 bytes  a length byte (at most 12) and the name, upper case;
//                       the bytes after the name are zero when written here
//                      and carry no meaning when read
//          13  4 bytes  the file's packed DOS date and time (date word high)
//
// Both little-endian.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/pstring.h"

namespace zelnor {

constexpr uint8_t kNodelistZoneRecord = 0;
constexpr uint8_t kNodelistRegionRecord = 1;
constexpr uint8_t kNodelistHostRecord = 2;

// A file number is one byte, so a definition indexes at most this many.
constexpr uint16_t kNodelistMaxFiles = 255;
// The longest file name a NODEINC record holds.
constexpr uint16_t kNodelistMaxName = 12;

struct NodelistIndexRecord {
  static constexpr std::size_t kSize = 10;

  uint8_t kind = 0;
  uint16_t number = 0;
  uint8_t file = 0;
  uint32_t offset = 0;

  friend bool operator==(const NodelistIndexRecord&, const NodelistIndexRecord&) = default;
};

struct NodelistFileRecord {
  static constexpr std::size_t kSize = 17;

  PString name;  // at most 12 characters
  uint32_t stamp = 0;

  // Equal in the length byte, the characters and the stamp.
  friend bool operator==(const NodelistFileRecord& a, const NodelistFileRecord& b) {
    return a.stamp == b.stamp && a.name.view() == b.name.view();
  }
};

void Nodelist_Put_Index_Record(std::vector<uint8_t>& out, const NodelistIndexRecord& record);
void Nodelist_Put_File_Record(std::vector<uint8_t>& out, const NodelistFileRecord& record);

// Decodes whole files. False when the size is no multiple of the record
// size, or (file records) a length byte is above 12.
bool Nodelist_Decode_Index(std::span<const uint8_t> bytes, std::vector<NodelistIndexRecord>& records);
bool Nodelist_Decode_Files(std::span<const uint8_t> bytes, std::vector<NodelistFileRecord>& files);

// True when every record has a kind of 0 to 2 and a file number from 1 to
// file_count: the index belongs to a list of that many files.
bool Nodelist_Index_Fits(const std::vector<NodelistIndexRecord>& records, std::size_t file_count);

}  // namespace zelnor
