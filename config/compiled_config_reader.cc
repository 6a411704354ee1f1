/*
 * Replays a token stream to the configuration's statement code, standing in for a parser of the
 * text. The whole class works on one token of lookahead in current_token: an operation compares it
 * with the kind it wants, reads that kind's payload from the file, then calls Next_Token to load
 * the following one. A mismatch leaves the token in place, so the caller can try another
 * operation. NextStatement has to run before each statement's operations, since it sets the
 * pending flags that make them refuse at a block's end or else line.
 */
#include "config/compiled_config_reader.h"

#include "base/exit_chain.h"
#include "base/file_access.h"
#include "base/file_info.h"
#include "base/file_ops.h"
#include "base/globals.h"
#include "base/keywords.h"
#include "base/log.h"
#include "base/tokeniser.h"
#include "config/token_file.h"

namespace zelnor {

namespace {
// Holds the reader's lifetime apart from CurrentReader, which moves on to DummyReader while
// callers may still be inside a method of this object.
std::unique_ptr<CompiledConfigReader> Owner;
constexpr uint16_t k2D4DList[] = {kStmt2D, kStmt4D, 0};
}  // namespace

// A second call destroys the earlier reader, so pointers from the first call are then invalid.
CompiledConfigReader* Compiled_Reader_Init(std::string_view path) {
  Owner.reset(new CompiledConfigReader(path));
  CompiledConfigReader* reader = Owner.get();
  CurrentReader = reader;
  reader->line_number = 0;
  reader->file = std::make_unique<ConfigFileStream>();
  if (!reader->file->Open(path, 0)) {
    reader->file.reset();
    Report_Error(511, "Reading Configuration");
    Halt(11);
    return nullptr;
  }
  reader->Next_Token();
  return reader;
}

// The null test matters while Owner is empty: a null reader would otherwise compare equal to it.
bool Is_Compiled_Reader(const ConfigReader* reader) { return reader != nullptr && reader == Owner.get(); }

void Compiled_Reader_Free() {
  // Cleared before the object goes, so that CurrentReader is not left dangling; a reader installed
  // since then is kept.
  if (CurrentReader == Owner.get()) CurrentReader = nullptr;
  Owner.reset();
}

CompiledConfigReader::~CompiledConfigReader() { Done(); }

void CompiledConfigReader::Done() { file.reset(); }

void CompiledConfigReader::Damaged() {
  file.reset();
  File_Delete_Wait(name);
  Report_Error(505, name);
  Halt(3);
}

// Read also returns true at the end of the file, so the byte count decides: 8 bytes wanted with 5
// left gives true with done at 5, which counts as damage.
bool CompiledConfigReader::Read_Payload(void* buffer, uint16_t count) {
  uint16_t done = 0;
  if (file && file->Read(buffer, count, done) && done == count) return true;
  Damaged();
  return false;
}

bool CompiledConfigReader::Next_Token() {
  uint8_t bytes[2];
  if (!Read_Payload(bytes, 2)) return false;
  current_token = Get_Word(bytes);
  // current_token keeps the end token from here on, and the file is closed, so nothing may call
  // Next_Token after this.
  if (current_token == TokenConfigEnd) {
    ConfigReadToEnd = true;
    file.reset();
    CurrentReader = DummyReader;
  }
  return true;
}

// An end or else line is a marker followed by the block's code. The marker is consumed here and
// the code stays in current_token for MatchBlockEnd.
void CompiledConfigReader::NextStatement() {
  BlockLinePending = false;
  ElseLinePending = false;
  if (current_token == TokenEndLine || current_token == TokenElseLine) {
    BlockLinePending = true;
    ElseLinePending = current_token == TokenElseLine;
    if (!Next_Token()) return;
  }
  if (current_token == TokenStatementLine) {
    // The line number is a plain payload: line 20014 does not end anything.
    uint8_t bytes[2];
    if (!Read_Payload(bytes, 2)) return;
    line_number = Get_Word(bytes);
    Next_Token();
  }
}

// isElse is set even when the code differs. The code is then not consumed, so another block's code
// can be tried against the same line.
bool CompiledConfigReader::MatchBlockEnd(uint16_t code, bool& isElse) {
  if (!BlockLinePending) return false;
  isElse = ElseLinePending;
  if (current_token != code) return false;
  Next_Token();
  return true;
}

// The list ends with 0. The code is copied out before Next_Token overwrites current_token.
bool CompiledConfigReader::Find_In_List(CodeList allowed, uint16_t& code) {
  if (BlockLinePending || ConfigReadToEnd) return false;
  for (list_index = 0; allowed[list_index] != 0; ++list_index) {
    if (allowed[list_index] == current_token) {
      code = current_token;
      Next_Token();
      return true;
    }
  }
  return false;
}

bool CompiledConfigReader::GetKeyword(CodeList allowed, uint16_t& code) {
  return Find_In_List(allowed, code);
}

bool CompiledConfigReader::Get2D4D(bool& is2D) {
  if (BlockLinePending) return false;
  is2D = false;
  uint16_t code = 0;
  if (!Find_In_List(k2D4DList, code)) return false;
  is2D = code == kStmt2D;
  return true;
}

// False has two meanings, told apart by atEnd: the list's end marker was consumed, or another
// token is waiting untouched. GetAddress and Read_Number follow the same rule.
bool CompiledConfigReader::GetAttribute(AttributeSet& set, AttributeSet& negatedSet, bool& atEnd) {
  if (BlockLinePending) return false;
  set.clear();
  negatedSet.clear();
  atEnd = false;
  if (current_token == TokenAttributesEnd) {
    atEnd = true;
    Next_Token();
    return false;
  }
  if (current_token != TokenAttribute || ConfigReadToEnd) return false;
  // The payload is two encoded sets back to back, the plain one first and the negated one after
  // it.
  uint8_t bytes[2 * kAttributeSetSize];
  if (!Read_Payload(bytes, sizeof bytes)) return false;
  Decode_Attribute_Set(bytes, set);
  Decode_Attribute_Set(bytes + kAttributeSetSize, negatedSet);
  Next_Token();
  return true;
}

bool CompiledConfigReader::Read_String(PString& raw, uint16_t max) {
  uint8_t head[3];
  if (!Read_Payload(head, 3)) return false;
  uint16_t length = Get_Word(head);
  // Checked before the text is read, so a damaged length cannot run past the string's storage.
  // With max 8, a stored length of 9 is damage.
  if (length > max || length > PString::kMax) {
    Damaged();
    return false;
  }
  raw.set_length(length);
  // An empty string has no payload bytes, only its head.
  if (length > 0 && !Read_Payload(raw.data(), length)) return false;
  return Next_Token();
}

bool CompiledConfigReader::GetWord(PString& text, uint16_t max) {
  if (BlockLinePending || current_token != TokenString) return false;
  PString raw;
  if (!Read_String(raw, max)) return false;
  text = Expand_Env_Upper(raw);
  // The stored length was already within max, but expansion can lengthen the text, so the limit is
  // applied again.
  text.truncate(max);
  return true;
}

bool CompiledConfigReader::GetString(PString& text, uint16_t max) {
  if (BlockLinePending || current_token != TokenString) return false;
  PString raw;
  if (!Read_String(raw, max)) return false;
  text = Expand_Env(raw);
  text.truncate(max);
  return true;
}

bool CompiledConfigReader::GetRestOfLine(PString& text) { return GetString(text, 255); }

bool CompiledConfigReader::GetRemainder(PString& text) { return GetString(text, 255); }

bool CompiledConfigReader::GetAddress(NetAddress& address, bool& atEnd) {
  if (BlockLinePending) return false;
  atEnd = false;
  if (current_token == TokenAddressesEnd) {
    atEnd = true;
    Next_Token();
    return false;
  }
  if (current_token != TokenAddress) return false;
  uint8_t bytes[8];
  if (!Read_Payload(bytes, 8)) return false;
  address = Decode_Address(bytes);
  Next_Token();
  return true;
}

bool CompiledConfigReader::GetDottedPattern(DatePattern& pattern) {
  if (BlockLinePending || current_token != TokenDottedPattern) return false;
  uint8_t bytes[4];
  if (!Read_Payload(bytes, 4)) return false;
  pattern = Decode_Pattern(bytes);
  Next_Token();
  return true;
}

bool CompiledConfigReader::GetTime(uint16_t& minutes) {
  if (BlockLinePending || current_token != TokenTime) return false;
  uint8_t bytes[2];
  if (!Read_Payload(bytes, 2)) return false;
  minutes = Get_Word(bytes);
  Next_Token();
  return true;
}

// size must be 2 or 4: the buffer holds four bytes, and anything but 2 is decoded as a long.
bool CompiledConfigReader::Read_Number(uint16_t token, uint16_t end_token, uint16_t size, uint32_t& value,
                                       bool& atEnd) {
  if (BlockLinePending) return false;
  atEnd = false;
  if (current_token == end_token) {
    atEnd = true;
    Next_Token();
    return false;
  }
  if (current_token != token) return false;
  uint8_t bytes[4];
  if (!Read_Payload(bytes, size)) return false;
  value = size == 2 ? Get_Word(bytes) : Get_Long(bytes);
  Next_Token();
  return true;
}

bool CompiledConfigReader::GetDayOfWeek(uint32_t& day, bool& atEnd) {
  return Read_Number(TokenWeekday, TokenWeekdaysEnd, 4, day, atEnd);
}

bool CompiledConfigReader::GetNumber(int16_t& n, bool& atEnd) {
  uint32_t value = 0;
  if (!Read_Number(TokenNumber, TokenNumbersEnd, 2, value, atEnd)) return false;
  // The narrowing brings the sign back: a stored word of 65535 becomes -1.
  n = static_cast<int16_t>(value);
  return true;
}

bool CompiledConfigReader::GetNumberAfterSeparator(int16_t& n, bool& atEnd) { return GetNumber(n, atEnd); }

bool CompiledConfigReader::GetLongNumber(int32_t& n, bool& atEnd) {
  uint32_t value = 0;
  if (!Read_Number(TokenLongNumber, TokenLongNumbersEnd, 4, value, atEnd)) return false;
  n = static_cast<int32_t>(value);
  return true;
}

bool CompiledConfigReader::CountNumbers(uint16_t& count) {
  if (BlockLinePending || current_token != TokenCount) return false;
  uint8_t bytes[2];
  if (!Read_Payload(bytes, 2)) return false;
  count = Get_Word(bytes);
  Next_Token();
  return true;
}

bool CompiledConfigReader::CountWords(uint16_t& count) { return CountNumbers(count); }

bool CompiledConfigReader::GetYesNo(bool& yes) {
  if (BlockLinePending || (current_token != TokenYes && current_token != TokenNo)) return false;
  // Taken before Next_Token replaces the token that carries the answer; yes and no have no
  // payload.
  yes = current_token == TokenYes;
  Next_Token();
  return true;
}

}  // namespace zelnor
