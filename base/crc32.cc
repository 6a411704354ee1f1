/*
 * Runs data through a CRC register that the caller holds, using a table computed at compile time.
 */
#include "base/crc32.h"

#include <array>

namespace zelnor {
namespace {

constexpr std::array<uint32_t, 256> Make_Table() {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    // Entry 0x80 needs seven plain shifts to reach 1; the eighth step then gives the polynomial
    // itself.
    for (int k = 0; k < 8; ++k) c = (c & 1u) ? (0xEDB88320u ^ (c >> 1)) : (c >> 1);
    table[n] = c;
  }
  return table;
}

constexpr std::array<uint32_t, 256> kTable = Make_Table();

}  // namespace

uint32_t Crc32_Byte(uint8_t b, uint32_t crc) { return (crc >> 8) ^ kTable[(crc ^ b) & 0xFFu]; }

// The 16-bit length allows at most 65535 bytes; longer data goes through in pieces, with each
// result passed on.
uint32_t Crc32_Update(uint32_t crc, const void* buf, uint16_t len) {
  const uint8_t* p = static_cast<const uint8_t*>(buf);
  for (uint16_t i = 0; i < len; ++i) crc = Crc32_Byte(p[i], crc);
  return crc;
}

}  // namespace zelnor
