// CRC-32 of IEEE 802.3 (reflected polynomial 0xEDB88320), table-driven.
//
// Neither operation sets a start value or inverts the result: each caller
// chooses both (they all start with 0xFFFFFFFF; only some invert the end).
#pragma once

#include <cstdint>

namespace zelnor {

// One table step: (crc >> 8) ^ table[(crc ^ b) & 0xFF].
uint32_t Crc32_Byte(uint8_t b, uint32_t crc);

// Crc32_Byte over `len` bytes of `buf` in order, from `crc`; len 0 gives crc.
uint32_t Crc32_Update(uint32_t crc, const void* buf, uint16_t len);

}  // namespace zelnor
