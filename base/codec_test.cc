/*
 * Drives ByteWriter and ByteReader against each other and against literal byte lists, so a mistake
 * that both sides share still shows. The first test covers the numeric fields, the second the
 * failure state that a short read leaves behind, the third the cutting and padding of text fields.
 * The readers view the vectors without copying them, so a vector must outlive its reader.
 */
#include "base/codec.h"

#include <gtest/gtest.h>

#include <vector>

namespace zelnor {
namespace {

TEST(CodecTest, FieldsRoundTripLittleEndian) {
  ByteWriter out;
  out.Byte(0xAB);
  out.Word(0x1234);
  out.Long(0xDEADBEEF);
  out.Bytes(std::vector<uint8_t>{0, 0});
  EXPECT_EQ(out.bytes(), (std::vector<uint8_t>{0xAB, 0x34, 0x12, 0xEF, 0xBE, 0xAD, 0xDE, 0, 0}));

  ByteReader in(out.bytes());
  EXPECT_EQ(in.Byte(), 0xAB);
  EXPECT_EQ(in.Word(), 0x1234);
  EXPECT_EQ(in.Long(), 0xDEADBEEFu);
  in.Skip(2);
  EXPECT_EQ(in.remaining(), 0u);
  EXPECT_TRUE(in.ok());

  // The in-place helpers check no length, so the array holds exactly the 2 + 4 bytes written. Both
  // values have their top bit set, which would expose a sign extension when the bytes are joined.
  uint8_t fixed[6] = {};
  Put_Word(fixed, 0xFFFE);
  Put_Long(fixed + 2, 0x80000001);
  EXPECT_EQ(Get_Word(fixed), 0xFFFE);
  EXPECT_EQ(Get_Long(fixed + 2), 0x80000001u);
}

TEST(CodecTest, ReadingPastTheEndIsAFailureNotAGuess) {
  const std::vector<uint8_t> three = {1, 2, 3};
  struct Case {
    const char* what;
    void (*read)(ByteReader&);
  };
  const Case cases[] = {
      {"long from 3 bytes", [](ByteReader& r) { EXPECT_EQ(r.Long(), 0u); }},
      {"word after 2",
       [](ByteReader& r) {
         // One byte is left, too few for a word: the read takes nothing and gives 0, not 3.
         r.Skip(2);
         EXPECT_EQ(r.Word(), 0);
       }},
      {"byte after 3",
       [](ByteReader& r) {
         r.Skip(3);
         EXPECT_EQ(r.Byte(), 0);
       }},
      {"bytes(4)", [](ByteReader& r) { EXPECT_TRUE(r.Bytes(4).empty()); }},
      {"text field of 4", [](ByteReader& r) { EXPECT_EQ(r.Fixed_Text(4), ""); }},
      {"skip 4", [](ByteReader& r) { r.Skip(4); }},
  };
  for (const Case& c : cases) {
    ByteReader r(three);
    c.read(r);
    EXPECT_FALSE(r.ok()) << c.what;
    // Once failed, the reader stays failed and reads give zero.
    EXPECT_EQ(r.Byte(), 0) << c.what;
    EXPECT_FALSE(r.ok()) << c.what;
  }

  // Reading exactly to the end is fine; one more byte is not.
  ByteReader r(three);
  EXPECT_EQ(r.Bytes(3).size(), 3u);
  EXPECT_TRUE(r.ok());
  r.Byte();
  EXPECT_FALSE(r.ok());

  ByteReader empty(std::span<const uint8_t>{});
  EXPECT_EQ(empty.Word(), 0);
  EXPECT_FALSE(empty.ok());
}

TEST(CodecTest, FixedTextFields) {
  ByteWriter out;
  out.Fixed_Text("abc", 5);            // padded with NUL
  out.Fixed_Text("abcdef", 5);         // cut to 4, a NUL kept
  out.Fixed_Text("abcdef", 5, false);  // cut to 5, no NUL
  out.Fixed_Text("", 2);
  // 5 + 5 + 5 + 2 bytes: a field takes its full width whatever the length of the text.
  ASSERT_EQ(out.size(), 17u);
  EXPECT_EQ(std::vector<uint8_t>(out.bytes().begin(), out.bytes().begin() + 15),
            (std::vector<uint8_t>{'a', 'b', 'c', 0, 0, 'a', 'b', 'c', 'd', 0, 'a', 'b', 'c', 'd', 'e'}));

  ByteReader in(out.bytes());
  EXPECT_EQ(in.Fixed_Text(5), "abc");
  EXPECT_EQ(in.Fixed_Text(5), "abcd");
  EXPECT_EQ(in.Fixed_Text(5), "abcde");  // a full field has no NUL
  EXPECT_EQ(in.Fixed_Text(2), "");
  EXPECT_TRUE(in.ok());

  // Text after the first NUL belongs to no one.
  const std::vector<uint8_t> junk = {'h', 'i', 0, 'x', 'y'};
  ByteReader j(junk);
  EXPECT_EQ(j.Fixed_Text(5), "hi");
  // The reader moves over the whole field, not just over "hi" and its NUL, so a following field
  // would start in the right place.
  EXPECT_EQ(j.position(), 5u);
}

}  // namespace
}  // namespace zelnor
