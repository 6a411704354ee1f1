/*
 * Pins the CRC to known values and shows that a result can be carried on from one piece of data to
 * the next.
 */
#include "base/crc32.h"

#include <gtest/gtest.h>

#include <string>

namespace zelnor {
namespace {

TEST(Crc32Test, CheckValueAndNoBuiltInInversion) {
  const char* digits = "123456789";
  uint32_t raw = Crc32_Update(0xFFFFFFFFu, digits, 9);
  // 0xCBF43926 is the standard check value, which includes the final inversion; the function
  // leaves that step to the caller.
  EXPECT_EQ(~raw, 0xCBF43926u);
  EXPECT_EQ(raw, 0x340BC6D9u);
  EXPECT_EQ(Crc32_Update(0x12345678u, digits, 0), 0x12345678u);
  // Table entry 1 and 128 of the reflected polynomial.
  EXPECT_EQ(Crc32_Byte(1, 0), 0x77073096u);
  EXPECT_EQ(Crc32_Byte(0x80, 0), 0xEDB88320u);
}

TEST(Crc32Test, PiecesGiveTheSameValue) {
  std::string data;
  // Steps of 7 pass through all 256 byte values, including those that are negative as a signed
  // char.
  for (int i = 0; i < 1000; ++i) data += static_cast<char>(i * 7);
  uint32_t whole = Crc32_Update(0xFFFFFFFFu, data.data(), static_cast<uint16_t>(data.size()));
  uint32_t part = Crc32_Update(0xFFFFFFFFu, data.data(), 333);
  part = Crc32_Update(part, data.data() + 333, static_cast<uint16_t>(data.size() - 333));
  EXPECT_EQ(part, whole);
}

}  // namespace
}  // namespace zelnor
