// Small shared records that many modules pass around.
#pragma once

#include <cstdint>

namespace zelnor {

// A list of 16-bit statement or item codes ended by 0.
using CodeList = const uint16_t*;

// A FidoNet address: zone, net, node and point. 0xFFFF in a word means any
// (written `*`), 0xFFFE means not given (written `#`).
struct NetAddress {
  uint16_t zone = 0;
  uint16_t net = 0;
  uint16_t node = 0;
  uint16_t point = 0;

  friend bool operator==(const NetAddress&, const NetAddress&) = default;
};

constexpr uint16_t kAnyWord = 0xFFFF;
constexpr uint16_t kNotGivenWord = 0xFFFE;

// A broken-down date and time. `year` has four digits, `zone` is the time
// zone word, `weekday` 0 = Sunday.
struct DateTimeRec {
  uint16_t hour = 0;
  uint16_t minute = 0;
  uint16_t second = 0;
  uint16_t hundredths = 0;
  uint16_t day = 0;
  uint16_t month = 0;
  uint16_t year = 0;
  uint16_t zone = 0;
  uint16_t weekday = 0;

  friend bool operator==(const DateTimeRec&, const DateTimeRec&) = default;
};

// A dotted date pattern day.month.year; all bits set means any, 0xFE /
// 0xFFFE mean `#`.
struct DatePattern {
  uint8_t day = 0xFF;
  uint8_t month = 0xFF;
  uint16_t year = 0xFFFF;

  friend bool operator==(const DatePattern&, const DatePattern&) = default;
};

// A set of attribute codes 0 to 255: code k is bit (k mod 8) of byte
// (k div 8), the layout the compiled configuration stores.
struct AttributeSet {
  uint8_t bits[32] = {};

  bool has(uint16_t code) const { return code < 256 && ((bits[code >> 3] >> (code & 7)) & 1) != 0; }
  void add(uint16_t code) {
    if (code < 256) bits[code >> 3] = static_cast<uint8_t>(bits[code >> 3] | (1u << (code & 7)));
  }
  void remove(uint16_t code) {
    if (code < 256) bits[code >> 3] = static_cast<uint8_t>(bits[code >> 3] & ~(1u << (code & 7)));
  }
  void clear() {
    for (auto& b : bits) b = 0;
  }
  bool empty() const {
    for (auto b : bits)
      if (b != 0) return false;
    return true;
  }

  friend bool operator==(const AttributeSet&, const AttributeSet&) = default;
};

}  // namespace zelnor
