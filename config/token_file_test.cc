/*
 * Pins down the codec's bytes from both sides: encoder output is compared with literal byte lists,
 * and encoded bytes are then fed back through the decoders. The literal lists catch a change that
 * alters encoder and decoder alike, which a round trip alone would pass. Decoder calls skip the
 * two token bytes first, because the decoders take only the payload.
 */
#include "config/token_file.h"

#include <gtest/gtest.h>

#include <vector>

namespace zelnor {
namespace {

// Copies just the `size` bytes in use, so a wrong size fails the comparison as well as a wrong
// byte.
std::vector<uint8_t> Bytes(const TokenBytes& t) { return std::vector<uint8_t>(t.data, t.data + t.size); }

TEST(TokenFileTest, TokensAreLittleEndianWithTheirPayloads) {
  // token 20004 = 0x4E24: length word, then the length byte and the characters.
  EXPECT_EQ(Bytes(Encode_String_Token("AB")), (std::vector<uint8_t>{0x24, 0x4E, 2, 0, 2, 'A', 'B'}));
  // An empty string still carries its length byte, so the token takes five bytes, not four.
  EXPECT_EQ(Bytes(Encode_String_Token("")), (std::vector<uint8_t>{0x24, 0x4E, 0, 0, 0}));
  EXPECT_EQ(Bytes(Encode_Bare_Token(10)), (std::vector<uint8_t>{10, 0}));
  // 20014 is 0x4E2E, which is also the value of TokenConfigEnd: a payload word can look like a
  // token, so tokens are found by stepping over payloads.
  EXPECT_EQ(Bytes(Encode_Word_Token(TokenStatementLine, 20014)),
            (std::vector<uint8_t>{0x2C, 0x4E, 0x2E, 0x4E}));
  EXPECT_EQ(Bytes(Encode_Long_Token(TokenLongNumber, static_cast<uint32_t>(-2))),
            (std::vector<uint8_t>{0x2F, 0x4E, 0xFE, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(Bytes(Encode_Address_Token(NetAddress{2, 240, 5, 0x102})),
            (std::vector<uint8_t>{0x22, 0x4E, 2, 0, 240, 0, 5, 0, 2, 1}));
  EXPECT_EQ(Bytes(Encode_Pattern_Token(DatePattern{31, 12, 0xFFFE})),
            (std::vector<uint8_t>{0x32, 0x4E, 31, 12, 0xFE, 0xFF}));
}

TEST(TokenFileTest, PayloadsDecodeToWhatWasEncoded) {
  NetAddress a{65535, 65534, 1, 0};
  EXPECT_EQ(Decode_Address(Encode_Address_Token(a).data + 2), a);
  DatePattern p{1, 0xFF, 2024};
  EXPECT_EQ(Decode_Pattern(Encode_Pattern_Token(p).data + 2), p);

  // Attribute code k is bit k mod 8 of byte k div 8.
  AttributeSet set, negated;
  set.add(1);
  // 59 = 7 * 8 + 3, so bit 3 of byte 7 is set, giving 0x08. Likewise 255 = 31 * 8 + 7 gives 0x80
  // in byte 31 of the negated set, which starts 32 bytes later.
  set.add(59);
  negated.add(255);
  TokenBytes t = Encode_Attribute_Token(set, negated);
  ASSERT_EQ(t.size, 66u);
  EXPECT_EQ(t.data[2 + 0], 0x02);
  EXPECT_EQ(t.data[2 + 7], 0x08);
  EXPECT_EQ(t.data[2 + 32 + 31], 0x80);
  AttributeSet back, back_negated;
  Decode_Attribute_Set(t.data + 2, back);
  Decode_Attribute_Set(t.data + 2 + 32, back_negated);
  EXPECT_EQ(back, set);
  EXPECT_EQ(back_negated, negated);

  // The reader skips payloads by these sizes: they must match the encoders.
  EXPECT_EQ(Token_Payload_Size(TokenAddress) + 2, Encode_Address_Token(a).size);
  EXPECT_EQ(Token_Payload_Size(TokenAttribute) + 2, t.size);
  EXPECT_EQ(Token_Payload_Size(TokenDottedPattern) + 2, Encode_Pattern_Token(p).size);
  EXPECT_EQ(Token_Payload_Size(TokenWeekday) + 2, Encode_Long_Token(TokenWeekday, 6).size);
  EXPECT_EQ(Token_Payload_Size(TokenTime) + 2, Encode_Word_Token(TokenTime, 1439).size);
  EXPECT_EQ(Token_Payload_Size(TokenConfigEnd), 0u);
  EXPECT_EQ(Token_Payload_Size(7), 0u);
}

TEST(TokenFileTest, IndexHeadAndSourceRecords) {
  uint8_t head[kIndexHeadSize];
  Encode_Index_Head(IndexHead{"2.0", 0x12345678}, head);
  EXPECT_EQ(std::vector<uint8_t>(head, head + 8),
            (std::vector<uint8_t>{3, '2', '.', '0', 0x78, 0x56, 0x34, 0x12}));
  IndexHead back = Decode_Index_Head(head);
  EXPECT_EQ(back.version, "2.0");
  EXPECT_EQ(back.program_time, 0x12345678u);

  // A damaged length byte cannot read past the 3 version characters.
  head[0] = 200;
  EXPECT_EQ(Decode_Index_Head(head).version, "2.0");

  uint8_t record[kSourceRecordSize];
  Encode_Source_Record(SourceRecord{"/HOME/FIDO/AREAS.INC", 0x5A2B1C3D}, record);
  EXPECT_EQ(record[0], 20);
  EXPECT_EQ(record[256], 0x3D);
  EXPECT_EQ(record[259], 0x5A);
  SourceRecord r = Decode_Source_Record(record);
  EXPECT_EQ(r.path, "/HOME/FIDO/AREAS.INC");
  EXPECT_EQ(r.stamp, 0x5A2B1C3Du);

  // 255 is the largest length the length byte can hold; the text then fills the path field up to
  // the stamp at offset 256.
  std::string longest(255, 'P');
  Encode_Source_Record(SourceRecord{longest, 0}, record);
  EXPECT_EQ(Decode_Source_Record(record).path.str(), longest);
}

}  // namespace
}  // namespace zelnor
