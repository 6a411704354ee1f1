/*
 * Turns integers into decimal or hexadecimal text. Digits are collected lowest first in a local
 * buffer and copied out backwards; the fixed-width forms then pad or cut that text.
 */
#include "base/numbers.h"

namespace zelnor {

PString Int_To_Str(int32_t value) {
  char buf[16];
  int n = 0;
  // Negated as unsigned, because -2147483648 has no positive int32_t counterpart; here it gives
  // 2147483648.
  uint32_t v = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  // Runs at least once, so 0 still yields a digit.
  do {
    buf[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  PString out;
  if (value < 0) out += '-';
  while (n > 0) out += buf[--n];
  return out;
}

PString Int_To_Hex(uint32_t value) {
  static const char kDigits[] = "0123456789ABCDEF";
  char buf[8];
  int n = 0;
  do {
    buf[n++] = kDigits[value & 0xF];
    value >>= 4;
  } while (value != 0);
  PString out;
  while (n > 0) out += buf[--n];
  return out;
}

namespace {
PString ToWidth(const PString& text, uint16_t width) {
  if (width > PString::kMax) width = PString::kMax;
  // "12345" at width 3 starts at position 5 - 3 + 1 = 3, giving "345"; width 0 starts past the
  // end, giving empty text.
  if (text.size() > width) return text.substr1(text.size() - width + 1);
  PString out;
  for (std::size_t i = text.size(); i < width; ++i) out += '0';
  out += text;
  return out;
}
}  // namespace

PString Int_To_Str_Zero(int32_t value, uint16_t width) { return ToWidth(Int_To_Str(value), width); }
PString Int_To_Hex_Zero(uint32_t value, uint16_t width) { return ToWidth(Int_To_Hex(value), width); }

PString Int_To_Str_Right(int32_t value, uint16_t width) {
  PString digits = Int_To_Str(value);
  PString out;
  for (std::size_t i = digits.size(); i < width && i < PString::kMax; ++i) out += ' ';
  out += digits;
  return out;
}

}  // namespace zelnor
