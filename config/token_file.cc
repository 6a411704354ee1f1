#include "config/token_file.h"

#include <cstring>

namespace zelnor {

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

TokenBytes Encode_Bare_Token(uint16_t token) {
  TokenBytes t;
  Put_Word(t.data, token);
  t.size = 2;
  return t;
}

TokenBytes Encode_Word_Token(uint16_t token, uint16_t value) {
  TokenBytes t = Encode_Bare_Token(token);
  Put_Word(t.data + 2, value);
  t.size = 4;
  return t;
}

TokenBytes Encode_Long_Token(uint16_t token, uint32_t value) {
  TokenBytes t = Encode_Bare_Token(token);
  Put_Long(t.data + 2, value);
  t.size = 6;
  return t;
}

TokenBytes Encode_Address_Token(const NetAddress& address) {
  TokenBytes t = Encode_Bare_Token(TokenAddress);
  Put_Word(t.data + 2, address.zone);
  Put_Word(t.data + 4, address.net);
  Put_Word(t.data + 6, address.node);
  Put_Word(t.data + 8, address.point);
  t.size = 10;
  return t;
}

TokenBytes Encode_Pattern_Token(const DatePattern& pattern) {
  TokenBytes t = Encode_Bare_Token(TokenDottedPattern);
  t.data[2] = pattern.day;
  t.data[3] = pattern.month;
  Put_Word(t.data + 4, pattern.year);
  t.size = 6;
  return t;
}

TokenBytes Encode_Attribute_Token(const AttributeSet& set, const AttributeSet& negated) {
  TokenBytes t = Encode_Bare_Token(TokenAttribute);
  std::memcpy(t.data + 2, set.bits, kAttributeSetSize);
  std::memcpy(t.data + 2 + kAttributeSetSize, negated.bits, kAttributeSetSize);
  t.size = 2 + 2 * kAttributeSetSize;
  return t;
}

TokenBytes Encode_String_Token(std::string_view text) {
  if (text.size() > PString::kMax) text = text.substr(0, PString::kMax);
  TokenBytes t = Encode_Bare_Token(TokenString);
  Put_Word(t.data + 2, static_cast<uint16_t>(text.size()));
  t.data[4] = static_cast<uint8_t>(text.size());
  if (!text.empty()) std::memcpy(t.data + 5, text.data(), text.size());
  t.size = 5 + text.size();
  return t;
}

NetAddress Decode_Address(const uint8_t* payload) {
  NetAddress a;
  a.zone = Get_Word(payload);
  a.net = Get_Word(payload + 2);
  a.node = Get_Word(payload + 4);
  a.point = Get_Word(payload + 6);
  return a;
}

DatePattern Decode_Pattern(const uint8_t* payload) {
  DatePattern p;
  p.day = payload[0];
  p.month = payload[1];
  p.year = Get_Word(payload + 2);
  return p;
}

void Decode_Attribute_Set(const uint8_t* bytes, AttributeSet& set) {
  std::memcpy(set.bits, bytes, kAttributeSetSize);
}

void Encode_Index_Head(const IndexHead& head, uint8_t (&out)[kIndexHeadSize]) {
  std::memset(out, 0, sizeof out);
  std::size_t n = head.version.size() > 3 ? 3 : head.version.size();
  out[0] = static_cast<uint8_t>(n);
  if (n > 0) std::memcpy(out + 1, head.version.data(), n);
  Put_Long(out + 4, head.program_time);
}

IndexHead Decode_Index_Head(const uint8_t (&in)[kIndexHeadSize]) {
  IndexHead head;
  std::size_t n = in[0] > 3 ? 3 : in[0];
  head.version = std::string_view(reinterpret_cast<const char*>(in + 1), n);
  head.program_time = Get_Long(in + 4);
  return head;
}

void Encode_Source_Record(const SourceRecord& record, uint8_t (&out)[kSourceRecordSize]) {
  std::memset(out, 0, sizeof out);
  out[0] = static_cast<uint8_t>(record.path.size());
  if (!record.path.empty()) std::memcpy(out + 1, record.path.data(), record.path.size());
  Put_Long(out + 256, record.stamp);
}

SourceRecord Decode_Source_Record(const uint8_t (&in)[kSourceRecordSize]) {
  SourceRecord record;
  record.path = std::string_view(reinterpret_cast<const char*>(in + 1), in[0]);
  record.stamp = Get_Long(in + 256);
  return record;
}

}  // namespace zelnor
