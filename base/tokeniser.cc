/*
 * Scans a line from a 1-based position that the caller passes in and gets back moved on. The word
 * readers share ReadWord and differ in their delimiter test and in upper-casing; the wrapping
 * number readers share ParseDigits. Bounds are checked through Within before a character is
 * fetched with At. Environment expansion stands apart: it takes a whole text and builds a new
 * string of at most 255 characters.
 */
#include "base/tokeniser.h"

#include <optional>
#include <string>

#include "base/strings.h"
#include "platform/environment.h"

namespace zelnor {

namespace {

// The 1-based position lies within the text.
inline bool Within(std::string_view text, uint16_t pos) { return pos >= 1 && pos <= text.size(); }
// Needs a position for which Within is true. The unsigned result keeps bytes from 0x80 up from
// turning negative in comparisons.
inline unsigned char At(std::string_view text, uint16_t pos) {
  return static_cast<unsigned char>(text[pos - 1]);
}

// Digits after an optional minus sign, in unsigned arithmetic so that the
// wrap-around is defined; the caller narrows the result.
uint32_t ParseDigits(std::string_view text, uint16_t& pos) {
  bool negative = false;
  if (Within(text, pos) && At(text, pos) == '-') {
    negative = true;
    ++pos;
  }
  uint32_t value = 0;
  while (Within(text, pos) && Is_Digit(At(text, pos))) {
    value = value * 10u + static_cast<uint32_t>(At(text, pos) - '0');
    ++pos;
  }
  // For "-12" this gives 2^32 - 12, which reads as -12 in 32 bits and as 65524 in the low 16.
  return negative ? 0u - value : value;
}

// Moves the position even when it returns false; it then stands one past the end.
bool SkipWhile(std::string_view text, uint16_t& pos, bool (*delimiter)(unsigned char)) {
  if (pos < 1) pos = 1;
  while (Within(text, pos) && delimiter(At(text, pos))) ++pos;
  return Within(text, pos);
}

bool ReadWord(std::string_view text, uint16_t& pos, PString& word, int16_t max_len,
              bool (*delimiter)(unsigned char), bool upper) {
  if (!SkipWhile(text, pos, delimiter)) return false;
  // Collected apart from `word`, so the characters are complete before the caller's string
  // changes.
  PString collected;
  // A max_len below 1 would give an empty word and true without moving on, so a caller that loops
  // needs at least 1.
  int limit = max_len < static_cast<int>(PString::kMax) ? max_len : static_cast<int>(PString::kMax);
  while (Within(text, pos) && !delimiter(At(text, pos)) && static_cast<int>(collected.size()) < limit) {
    char c = text[pos - 1];
    collected += upper ? Char_Upper(c) : c;
    ++pos;
  }
  word = collected;
  return true;
}

}  // namespace

uint16_t Parse_Int(std::string_view text, uint16_t& pos) {
  // Wrapping at 32 bits and then keeping the low 16 equals wrapping at 16 bits throughout: "65536"
  // gives 0.
  return static_cast<uint16_t>(ParseDigits(text, pos) & 0xFFFFu);
}

int32_t Parse_Long(std::string_view text, uint16_t& pos) {
  return static_cast<int32_t>(ParseDigits(text, pos));
}

int32_t Parse_Long_Rest(std::string_view text, uint16_t& rest) {
  uint16_t pos = 1;
  int32_t value = Parse_Long(text, pos);
  // `pos` stands after the number, so pos - 1 characters belong to it.
  std::size_t used = static_cast<std::size_t>(pos - 1);
  // A lone "-" is used up as part of the number: value 0, rest 0.
  rest = static_cast<uint16_t>(text.size() > used ? text.size() - used : 0);
  return value;
}

bool Parse_Word_Strict(std::string_view text, uint16_t& pos_io, uint16_t& value) {
  // Works on a copy, so a failure halfway leaves the caller's position unchanged.
  uint16_t pos = pos_io < 1 ? 1 : pos_io;
  if (!Within(text, pos) || !Is_Digit(At(text, pos))) return false;
  uint32_t v = 0;
  while (Within(text, pos) && Is_Digit(At(text, pos))) {
    v = v * 10u + static_cast<uint32_t>(At(text, pos) - '0');
    // Tested after each digit, so v stays at or below 655359 and cannot wrap back into range,
    // however many digits follow.
    if (v > 0xFFFFu) return false;
    ++pos;
  }
  value = static_cast<uint16_t>(v);
  pos_io = pos;
  return true;
}

bool Number_Ahead(std::string_view text, uint16_t& pos) {
  if (pos < 1) pos = 1;
  while (Within(text, pos) && (At(text, pos) == ' ' || At(text, pos) == '\t')) ++pos;
  if (!Within(text, pos)) return false;
  if (Is_Digit(At(text, pos))) return true;
  // The position stays on the minus sign, where Parse_Int or Parse_Long expects it.
  return At(text, pos) == '-' && Within(text, static_cast<uint16_t>(pos + 1)) &&
         Is_Digit(At(text, static_cast<uint16_t>(pos + 1)));
}

bool Skip_Blanks(std::string_view text, uint16_t& pos) { return SkipWhile(text, pos, Is_Blank_Or_End); }

bool Get_Word(std::string_view text, uint16_t& pos, PString& word, int16_t max_len) {
  return ReadWord(text, pos, word, max_len, Is_Blank_Or_End, false);
}

bool Get_Word_Upper(std::string_view text, uint16_t& pos, PString& word, int16_t max_len) {
  return ReadWord(text, pos, word, max_len, Is_Blank_Or_End, true);
}

bool Get_Word_Upper_Comma(std::string_view text, uint16_t& pos, PString& word, int16_t max_len) {
  return ReadWord(text, pos, word, max_len, Is_Separator, true);
}

bool Get_Nth_Word(std::string_view text, uint16_t& pos, int16_t n, PString& word) {
  // The caller may pass `word` as the text: read from a copy.
  const PString source(text);
  word.clear();
  bool found = true;
  for (int16_t i = 0; i < n; ++i) {
    // Cleared in each round because Get_Word leaves `word` alone when it fails; otherwise asking
    // for word 4 of "a b c" would return "c".
    word.clear();
    found = Get_Word(source, pos, word, static_cast<int16_t>(PString::kMax));
  }
  return found;
}

void Get_Rest_Of_Line(std::string_view text, uint16_t& pos, PString& out) {
  // Emptied before the text is read, so `text` must not be a view of `out`. When `out` is full at
  // 255 characters, the position still runs on to the line end.
  out.clear();
  if (pos < 1) pos = 1;
  while (Within(text, pos) && !Is_Line_End(At(text, pos))) {
    out += text[pos - 1];
    ++pos;
  }
}

PString Expand_Env(std::string_view text) {
  if (EnvironmentExpansionOff) return PString(text);
  PString out;
  std::size_t i = 0;
  while (i < text.size() && out.size() < PString::kMax) {
    if (text[i] != '%') {
      out += text[i++];
      continue;
    }
    std::size_t close = text.find('%', i + 1);
    std::size_t end = close == std::string_view::npos ? text.size() : close;
    std::string_view name = text.substr(i + 1, end - i - 1);
    // Moves past the closing "%" before the value is added, so a "%" inside a value is not scanned
    // again.
    i = close == std::string_view::npos ? text.size() : close + 1;
    // Reached by "%%" and also by a "%" that ends the text, since both leave an empty name.
    if (name.empty()) {
      out += '%';
      continue;
    }
    std::optional<std::string> value = Env_Get(name);
    if (value && !value->empty()) {
      out += std::string_view(*value);
    } else {
      out += '%';
      out += name;
      out += '%';
    }
  }
  return out;
}

// Upper-casing comes last, so names are looked up as written, and the values are upper-cased too.
PString Expand_Env_Upper(std::string_view text) { return Str_Upper(Expand_Env(text)); }

}  // namespace zelnor
