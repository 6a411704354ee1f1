// The compiled configuration on disk: the token file (.CTX) and its index
// (.CTI).
//
// One codec for both directions: the text reader encodes through it while it
// compiles, and the compiled reader decodes through it when it replays. Every
// field is little-endian and packed byte by byte, never as a struct dump.
//
// Token file: a sequence of 16-bit tokens, each followed by its payload.
// Tokens below 20002 are keyword codes and carry no payload.
//
// Index file: an 8-byte head (version as a length byte and "2.0", then the
// program file's packed time stamp, date word high), then one 260-byte
// record per source file (a 256-byte length-prefixed path, then the
// source's packed time stamp, 0 when the file did not exist).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/codec.h"
#include "base/pstring.h"
#include "base/types.h"

namespace zelnor {

// Token values of the token file.
enum TokenCode : uint16_t {
  TokenAddress = 20002,    // 8 bytes: zone, net, node, point
  TokenNumber = 20003,     // 2 bytes
  TokenString = 20004,     // 2 bytes length n, then the length byte and n characters
  TokenElseLine = 20005,   // #ELSE# or #ORIG#
  TokenEndLine = 20006,    // #END#
  TokenAttribute = 20007,  // 32 bytes set, 32 bytes negated set
  TokenYes = 20008,
  TokenNo = 20009,
  TokenNumbersEnd = 20010,      // no more numbers on the line
  TokenCount = 20011,           // 2 bytes
  TokenStatementLine = 20012,   // 2 bytes: the line number in its source file
  TokenAttributesEnd = 20013,   // no more attributes on the line
  TokenConfigEnd = 20014,       // end of the configuration
  TokenLongNumber = 20015,      // 4 bytes, signed
  TokenLongNumbersEnd = 20016,  // no more long numbers on the line
  TokenTime = 20017,            // 2 bytes: minutes
  TokenDottedPattern = 20018,   // 4 bytes: day byte, month byte, 16-bit year
  TokenWeekday = 20019,         // 4 bytes: 0 (Sunday) to 6
  TokenWeekdaysEnd = 20020,     // no more weekdays on the line
  TokenAddressesEnd = 20021,    // no more addresses on the line
};

// The first token value that is not a keyword code.
inline constexpr uint16_t kFirstPayloadToken = TokenAddress;

inline constexpr std::size_t kIndexHeadSize = 8;
inline constexpr std::size_t kSourceRecordSize = 260;
inline constexpr std::size_t kAttributeSetSize = 32;

// One encoded token with its payload, ready to be appended to the token file.
struct TokenBytes {
  uint8_t data[2 + 2 + 1 + PString::kMax];
  std::size_t size = 0;
};

// The fixed payload size of a token; 0 for keyword codes and the bare
// tokens. A string token's payload is variable and not covered here.
std::size_t Token_Payload_Size(uint16_t token);

TokenBytes Encode_Bare_Token(uint16_t token);                  // keyword codes and payload-free tokens
TokenBytes Encode_Word_Token(uint16_t token, uint16_t value);  // number, count, statement line, time
TokenBytes Encode_Long_Token(uint16_t token, uint32_t value);  // long number, weekday
TokenBytes Encode_Address_Token(const NetAddress& address);
TokenBytes Encode_Pattern_Token(const DatePattern& pattern);
TokenBytes Encode_Attribute_Token(const AttributeSet& set, const AttributeSet& negated);
TokenBytes Encode_String_Token(std::string_view text);

// The payload decoders read exactly the token's payload size from `payload`
// (the compiled reader has read that much before it decodes).
NetAddress Decode_Address(const uint8_t* payload);
DatePattern Decode_Pattern(const uint8_t* payload);
void Decode_Attribute_Set(const uint8_t* bytes, AttributeSet& set);

// The index head and the source records.
struct IndexHead {
  PString version;
  uint32_t program_time = 0;
};
struct SourceRecord {
  PString path;
  uint32_t stamp = 0;
};

void Encode_Index_Head(const IndexHead& head, uint8_t (&out)[kIndexHeadSize]);
// Decodes the head. The version is the length-prefixed text of the first
// 4 bytes, its length cut to the 3 characters that fit.
IndexHead Decode_Index_Head(const uint8_t (&in)[kIndexHeadSize]);
void Encode_Source_Record(const SourceRecord& record, uint8_t (&out)[kSourceRecordSize]);
SourceRecord Decode_Source_Record(const uint8_t (&in)[kSourceRecordSize]);

}  // namespace zelnor
