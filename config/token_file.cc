/*
 * Turns tokens, the index head and source records into bytes and back. A token is a two-byte word
 * giving its kind, then a payload; the encoders build the payload first and hand it to Token_Of,
 * while the decoders take a pointer past the token word. The index structures keep their text in
 * fixed-width fields, with a length byte telling how much of the field counts.
 */
#include "config/token_file.h"

#include <algorithm>
#include <cstring>

namespace zelnor {

namespace {

// The token word followed by its payload.
TokenBytes Token_Of(uint16_t token, const ByteWriter& payload) {
  TokenBytes t;
  Put_Word(t.data, token);
  std::copy(payload.bytes().begin(), payload.bytes().end(), t.data + 2);
  t.size = 2 + payload.size();
  return t;
}

}  // namespace

// Sizes exclude the token word: TokenAddress has four words, so 8 bytes; TokenDottedPattern has
// two bytes and a word, so 4. The default covers bare tokens and also TokenString, whose length
// varies and has to be read from its payload. Keep this in step with the encoders, since the
// address and pattern decoders take their bounds from it.
std::size_t Token_Payload_Size(uint16_t token) {
  switch (token) {
    case TokenAddress:
      return 8;
    case TokenNumber:
    case TokenCount:
    case TokenStatementLine:
    case TokenTime:
      return 2;
    case TokenAttribute:
      return 2 * kAttributeSetSize;
    case TokenLongNumber:
    case TokenDottedPattern:
    case TokenWeekday:
      return 4;
    default:
      return 0;
  }
}

TokenBytes Encode_Bare_Token(uint16_t token) { return Token_Of(token, ByteWriter{}); }

TokenBytes Encode_Word_Token(uint16_t token, uint16_t value) {
  ByteWriter out;
  out.Word(value);
  return Token_Of(token, out);
}

TokenBytes Encode_Long_Token(uint16_t token, uint32_t value) {
  ByteWriter out;
  out.Long(value);
  return Token_Of(token, out);
}

TokenBytes Encode_Address_Token(const NetAddress& address) {
  ByteWriter out;
  out.Word(address.zone);
  out.Word(address.net);
  out.Word(address.node);
  out.Word(address.point);
  return Token_Of(TokenAddress, out);
}

TokenBytes Encode_Pattern_Token(const DatePattern& pattern) {
  ByteWriter out;
  out.Byte(pattern.day);
  out.Byte(pattern.month);
  out.Word(pattern.year);
  return Token_Of(TokenDottedPattern, out);
}

TokenBytes Encode_Attribute_Token(const AttributeSet& set, const AttributeSet& negated) {
  ByteWriter out;
  out.Bytes(std::span<const uint8_t>(set.bits, kAttributeSetSize));
  out.Bytes(std::span<const uint8_t>(negated.bits, kAttributeSetSize));
  return Token_Of(TokenAttribute, out);
}

// The length is stored twice, as a word and as a byte, before the characters: "abc" gives the
// token, 3, 3 and abc, 8 bytes in all. Cutting at PString::kMax first keeps the count within the
// byte.
TokenBytes Encode_String_Token(std::string_view text) {
  if (text.size() > PString::kMax) text = text.substr(0, PString::kMax);
  ByteWriter out;
  out.Word(static_cast<uint16_t>(text.size()));
  out.Byte(static_cast<uint8_t>(text.size()));
  out.Fixed_Text(text, text.size(), false);
  return Token_Of(TokenString, out);
}

NetAddress Decode_Address(const uint8_t* payload) {
  ByteReader in(std::span<const uint8_t>(payload, Token_Payload_Size(TokenAddress)));
  NetAddress a;
  a.zone = in.Word();
  a.net = in.Word();
  a.node = in.Word();
  a.point = in.Word();
  return a;
}

DatePattern Decode_Pattern(const uint8_t* payload) {
  ByteReader in(std::span<const uint8_t>(payload, Token_Payload_Size(TokenDottedPattern)));
  DatePattern p;
  p.day = in.Byte();
  p.month = in.Byte();
  p.year = in.Word();
  return p;
}

// Copies one set only; an attribute token holds two, the negated one starting kAttributeSetSize
// bytes after the first.
void Decode_Attribute_Set(const uint8_t* bytes, AttributeSet& set) {
  std::memcpy(set.bits, bytes, kAttributeSetSize);
}

// Head: version length byte, 3 version characters, program time (long).
void Encode_Index_Head(const IndexHead& head, uint8_t (&out)[kIndexHeadSize]) {
  std::size_t n = head.version.size() > 3 ? 3 : head.version.size();
  ByteWriter w;
  w.Byte(static_cast<uint8_t>(n));
  // The field stays 3 wide even when n is smaller, so the time sits at offset 4 for a short
  // version too.
  w.Fixed_Text(head.version.view().substr(0, n), 3, false);
  w.Long(head.program_time);
  std::copy(w.bytes().begin(), w.bytes().end(), out);
}

IndexHead Decode_Index_Head(const uint8_t (&in)[kIndexHeadSize]) {
  ByteReader r{std::span<const uint8_t>(in)};
  IndexHead head;
  // A stored length above 3 is cut to the field width, so the text never runs on into the time.
  std::size_t n = std::min<std::size_t>(r.Byte(), 3);
  std::span<const uint8_t> version = r.Bytes(3);
  head.version = std::string_view(reinterpret_cast<const char*>(version.data()), n);
  head.program_time = r.Long();
  return head;
}

// Record: path length byte, 255 path characters, source time stamp (long).
void Encode_Source_Record(const SourceRecord& record, uint8_t (&out)[kSourceRecordSize]) {
  ByteWriter w;
  w.Byte(static_cast<uint8_t>(record.path.size()));
  w.Fixed_Text(record.path.view(), PString::kMax, false);
  w.Long(record.stamp);
  std::copy(w.bytes().begin(), w.bytes().end(), out);
}

SourceRecord Decode_Source_Record(const uint8_t (&in)[kSourceRecordSize]) {
  ByteReader r{std::span<const uint8_t>(in)};
  SourceRecord record;
  // Needs no such limit: a byte reaches 255, the width of the path field.
  uint8_t n = r.Byte();
  std::span<const uint8_t> path = r.Bytes(PString::kMax);
  record.path = std::string_view(reinterpret_cast<const char*>(path.data()), n);
  record.stamp = r.Long();
  return record;
}

}  // namespace zelnor
