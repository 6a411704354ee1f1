// Little-endian binary fields, the byte order of every file format the
// system reads and writes (message headers, packets, bases, nodelist
// indexes, the token file).
//
// A ByteReader reads fields in order from a span; reading past the end is
// no undefined behaviour but a failure the reader remembers: the field
// reads as zero (or empty) and ok() turns false, so a decoder reads a whole
// record and tests once. A ByteWriter appends to a buffer it owns, or
// writes in place at offsets into a span it checks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace zelnor {

// Fixed-offset helpers for callers that have already checked the length.
inline uint16_t Get_Word(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t Get_Long(const uint8_t* p) {
  return static_cast<uint32_t>(Get_Word(p)) | (static_cast<uint32_t>(Get_Word(p + 2)) << 16);
}
inline void Put_Word(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void Put_Long(uint8_t* p, uint32_t v) {
  Put_Word(p, static_cast<uint16_t>(v));
  Put_Word(p + 2, static_cast<uint16_t>(v >> 16));
}

class ByteReader {
 public:
  explicit ByteReader(std::span<const uint8_t> bytes) : bytes(bytes) {}

  uint8_t Byte() { return Have(1) ? bytes[pos++] : 0; }
  uint16_t Word() {
    if (!Have(2)) return 0;
    uint16_t v = zelnor::Get_Word(&bytes[pos]);
    pos += 2;
    return v;
  }
  uint32_t Long() {
    if (!Have(4)) return 0;
    uint32_t v = zelnor::Get_Long(&bytes[pos]);
    pos += 4;
    return v;
  }
  // The next n bytes; an empty span (and the failure) when fewer remain.
  std::span<const uint8_t> Bytes(std::size_t n) {
    if (!Have(n)) return {};
    std::span<const uint8_t> out = bytes.subspan(pos, n);
    pos += n;
    return out;
  }
  // A fixed field of n bytes holding text up to its first NUL.
  std::string_view Fixed_Text(std::size_t n) {
    std::span<const uint8_t> field = Bytes(n);
    std::size_t len = 0;
    while (len < field.size() && field[len] != 0) ++len;
    return {reinterpret_cast<const char*>(field.data()), len};
  }
  void Skip(std::size_t n) { Bytes(n); }

  std::size_t position() const { return pos; }
  std::size_t remaining() const { return bytes.size() - pos; }
  // False once any read went past the end.
  bool ok() const { return !failed; }

 private:
  bool Have(std::size_t n) {
    if (failed || n > bytes.size() - pos) {
      failed = true;
      return false;
    }
    return true;
  }

  std::span<const uint8_t> bytes;
  std::size_t pos = 0;
  bool failed = false;
};

// Appends fields to its own buffer.
class ByteWriter {
 public:
  ByteWriter() = default;
  // Room for a record of known size, taken at once.
  explicit ByteWriter(std::size_t size) { out.reserve(size); }
  void Byte(uint8_t v) { out.push_back(v); }
  void Word(uint16_t v) {
    Byte(static_cast<uint8_t>(v));
    Byte(static_cast<uint8_t>(v >> 8));
  }
  void Long(uint32_t v) {
    Word(static_cast<uint16_t>(v));
    Word(static_cast<uint16_t>(v >> 16));
  }
  void Bytes(std::span<const uint8_t> bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }
  // A fixed field of n bytes: the text cut to n (to n - 1 when `keep_nul`),
  // the rest NUL.
  void Fixed_Text(std::string_view text, std::size_t n, bool keep_nul = true) {
    std::size_t room = keep_nul && n > 0 ? n - 1 : n;
    std::size_t len = text.size() < room ? text.size() : room;
    out.insert(out.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(len));
    out.insert(out.end(), n - len, 0);
  }

  const std::vector<uint8_t>& bytes() const { return out; }
  std::size_t size() const { return out.size(); }

 private:
  std::vector<uint8_t> out;
};

}  // namespace zelnor
