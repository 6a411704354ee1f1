// The reading operations of the configuration text (slots 4 to 21), shared by
// the text reader and the internal reader.
//
// Each works on a copy of line_position and stores it back only when it
// succeeds (GetRemainder and GetNumberAfterSeparator move it themselves).
// A success writes its token; a failure writes nothing, except the end
// tokens that mark an empty rest of the line. Words and texts are written as
// read, before %NAME% expansion, so the compiled form consults the
// environment again on every run; keywords, 2D/4D, attributes, weekdays and
// yes/no are written as the values decoded after expansion.
#include <cstring>

#include "base/address.h"
#include "base/globals.h"
#include "base/keywords.h"
#include "base/log.h"
#include "base/strings.h"
#include "base/tokeniser.h"
#include "config/compiled_files.h"
#include "config/line_config_reader.h"
#include "platform/console.h"

namespace zelnor {

namespace {

// Longer words are read in pieces: the rest of the word stays on the line and comes back as the
// next word.
constexpr int16_t kKeywordMax = 16;
constexpr uint16_t k2D4DList[] = {kStmt2D, kStmt4D, 0};
// The index goes into the weekday token and back to the caller, with Sun as 0, so the order must
// stay as it is.
constexpr const char* kWeekdays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

std::string_view Line() { return CurrentLine.view(); }

// Each run of digits is judged on its own: 2:70000/1 gives 2, then 70000, which is above 65535.
// Testing after every digit also keeps `run` far below the 32-bit limit.
bool Has_Number_Above_16_Bits(std::string_view word) {
  uint32_t run = 0;
  bool in_digits = false;
  for (char c : word) {
    if (c >= '0' && c <= '9') {
      run = in_digits ? run * 10u + static_cast<uint32_t>(c - '0') : static_cast<uint32_t>(c - '0');
      in_digits = true;
      if (run > 0xFFFFu) return true;
    } else {
      in_digits = false;
    }
  }
  return false;
}

// Applied after expansion, since the value of an environment variable can be longer than the name
// that was read within the limit.
PString Cut(const PString& text, uint16_t max) {
  PString out = text;
  out.truncate(max);
  return out;
}

// A word that is not in the list stays on the line, because the position moves only after the
// lookup has succeeded. Get2D4D comes through here too, so its answer is also written as a
// statement code.
bool Keyword_From_Line(CodeList allowed, uint16_t& code) {
  uint16_t pos = LinePosition;
  PString word;
  if (!Get_Word_Upper(Line(), pos, word, kKeywordMax)) return false;
  uint16_t found = 0;
  if (!Keyword_Find_Allowed(Expand_Env_Upper(word), kKindStatement, allowed, found)) return false;
  LinePosition = pos;
  code = found;
  Emit_Token(Encode_Bare_Token(found));
  if (!TokenOutputOff) Console_Write(".");
  return true;
}

}  // namespace

// Reads the name on a pending block line and compares it with the statement whose body has just
// ended. `isElse` is set before the name is checked, so it holds a value even when a wrong name
// makes the answer false. Unlike GetKeyword, the word is not expanded.
bool LineConfigReader::MatchBlockEnd(uint16_t code, bool& isElse) {
  if (!BlockLinePending) return false;
  isElse = ElseLinePending;
  uint16_t pos = LinePosition;
  PString word;
  if (!Get_Word_Upper(Line(), pos, word, kKeywordMax)) return false;
  // The word stays consumed even when it names another statement.
  LinePosition = pos;
  uint16_t found = 0;
  if (!Keyword_Find(word, kKindStatement, found) || found != code) return false;
  // The same bare token that opened the statement; for SCAN netmail ... #END# SCAN the code is
  // written once at the start and once here.
  Emit_Token(Encode_Bare_Token(code));
  return true;
}

bool LineConfigReader::GetKeyword(CodeList allowed, uint16_t& code) {
  if (Reading_Blocked()) return false;
  return Keyword_From_Line(allowed, code);
}

bool LineConfigReader::Get2D4D(bool& is2D) {
  if (Reading_Blocked()) return false;
  is2D = false;
  uint16_t code = 0;
  if (!Keyword_From_Line(k2D4DList, code)) return false;
  is2D = code == kStmt2D;
  return true;
}

// Takes one attribute per call, so one of the two sets holds a single code after a success and the
// other is empty. A false answer with `atEnd` set means the line is used up; with `atEnd` clear,
// the next word is no known attribute and is still unread.
bool LineConfigReader::GetAttribute(AttributeSet& set, AttributeSet& negatedSet, bool& atEnd) {
  if (Reading_Blocked()) return false;
  set.clear();
  negatedSet.clear();
  atEnd = false;
  uint16_t pos = LinePosition;
  PString word;
  if (!Get_Word_Upper(Line(), pos, word, kKeywordMax)) {
    atEnd = true;
    Emit_Token(Encode_Bare_Token(TokenAttributesEnd));
    return false;
  }
  PString expanded = Expand_Env_Upper(word);
  uint16_t code = 0;
  // Tested on the expanded word, so the exclamation mark may also come from an environment
  // variable.
  if (!expanded.empty() && expanded[0] == '!') {
    if (!Keyword_Find(expanded.view().substr(1), kKindAttribute, code)) return false;
    negatedSet.add(code);
  } else {
    if (!Keyword_Find(expanded, kKindAttribute, code)) return false;
    set.add(code);
  }
  LinePosition = pos;
  Emit_Token(Encode_Attribute_Token(set, negatedSet));
  return true;
}

// `max` limits the word twice, once as read and once after expansion. With a limit of 4,
// longerword comes back as LONG, ERWO and RD in three calls.
bool LineConfigReader::GetWord(PString& text, uint16_t max) {
  if (Reading_Blocked()) return false;
  uint16_t pos = LinePosition;
  PString word;
  if (!Get_Word_Upper(Line(), pos, word, static_cast<int16_t>(max > 255 ? 255 : max))) return false;
  LinePosition = pos;
  Emit_String_Token(word);
  text = Cut(Expand_Env_Upper(word), max);
  return true;
}

// Works as GetWord does but keeps the case: the same variable gives Value here and VALUE there.
bool LineConfigReader::GetString(PString& text, uint16_t max) {
  if (Reading_Blocked()) return false;
  uint16_t pos = LinePosition;
  PString word;
  if (!Get_Word(Line(), pos, word, static_cast<int16_t>(max > 255 ? 255 : max))) return false;
  LinePosition = pos;
  Emit_String_Token(word);
  text = Cut(Expand_Env(word), max);
  return true;
}

bool LineConfigReader::GetAddress(NetAddress& address, bool& atEnd) {
  if (Reading_Blocked()) return false;
  atEnd = false;
  uint16_t pos = LinePosition;
  if (!Skip_Blanks(Line(), pos)) {
    atEnd = true;
    Emit_Token(Encode_Bare_Token(TokenAddressesEnd));
    return false;
  }
  NetAddress parsed;
  uint16_t mask = 0;
  if (!Parse_Address(Line(), pos, parsed, mask)) {
    // A part above 65535 is a mistake of the text, never a wrapped number.
    PString word;
    // Starts again from the unmoved line position, as the failed parse may have advanced `pos`.
    uint16_t at = LinePosition;
    if (Get_Word(Line(), at, word, 255) && Has_Number_Above_16_Bits(word.view()))
      Report_Error(355, word.view());
    return false;
  }
  address = parsed;
  LinePosition = pos;
  Emit_Token(Encode_Address_Token(parsed));
  return true;
}

bool LineConfigReader::GetDottedPattern(DatePattern& pattern) {
  if (Reading_Blocked()) return false;
  uint16_t pos = LinePosition;
  DatePattern parsed;
  if (!Skip_Blanks(Line(), pos) || !Parse_Dotted_Pattern(Line(), pos, parsed)) return false;
  pattern = parsed;
  LinePosition = pos;
  Emit_Token(Encode_Pattern_Token(parsed));
  return true;
}

bool LineConfigReader::GetRestOfLine(PString& text) {
  if (Reading_Blocked()) return false;
  uint16_t pos = LinePosition;
  PString word, joined;
  bool any = false;
  while (Get_Word(Line(), pos, word, 255)) {
    if (any) joined += ' ';
    joined += word;
    any = true;
  }
  if (!any) return false;
  LinePosition = pos;
  Emit_String_Token(joined);
  text = Expand_Env(joined);
  return true;
}

// Gives hours times 60 plus minutes: 23:59 is 1439 and 7:5 is 425. A number without a colon is
// returned as it stands.
bool LineConfigReader::GetTime(uint16_t& minutes) {
  if (Reading_Blocked()) return false;
  uint16_t pos = LinePosition;
  if (!Number_Ahead(Line(), pos)) return false;
  uint16_t value = Parse_Int(Line(), pos);
  // Positions count from 1, so `pos` equal to the size is still the last character.
  if (pos <= CurrentLine.size() && CurrentLine.at1(pos) == ':') {
    ++pos;
    uint16_t after = pos;
    if (Number_Ahead(Line(), after)) {
      pos = after;
      value = static_cast<uint16_t>(value * 60u + Parse_Int(Line(), pos));
    }
  }
  minutes = value;
  LinePosition = pos;
  Emit_Token(Encode_Word_Token(TokenTime, value));
  return true;
}

// `day` keeps the caller's value unless a name matches. The whole word must equal the three-letter
// name in any case, so Monday is refused with `atEnd` clear.
bool LineConfigReader::GetDayOfWeek(uint32_t& day, bool& atEnd) {
  if (Reading_Blocked()) return false;
  atEnd = false;
  uint16_t pos = LinePosition;
  PString word;
  if (!Get_Word_Upper(Line(), pos, word, kKeywordMax)) {
    atEnd = true;
    Emit_Token(Encode_Bare_Token(TokenWeekdaysEnd));
    return false;
  }
  PString expanded = Expand_Env_Upper(word);
  for (uint32_t d = 0; d < 7; ++d) {
    if (Str_Equal_Nocase(expanded, kWeekdays[d])) {
      day = d;
      LinePosition = pos;
      Emit_Token(Encode_Long_Token(TokenWeekday, d));
      return true;
    }
  }
  return false;
}

bool LineConfigReader::GetRemainder(PString& text) {
  if (Reading_Blocked()) return false;
  // Moves past the delimiters even when nothing follows them.
  if (!Skip_Blanks(Line(), LinePosition)) return false;
  uint16_t pos = LinePosition;
  PString raw;
  Get_Rest_Of_Line(Line(), pos, raw);
  // One past the last character, which is how a fully read line looks to the next call. Blanks
  // inside and at the end of the text are kept, unlike in GetRestOfLine.
  LinePosition = static_cast<uint16_t>(CurrentLine.size() + 1);
  Emit_String_Token(raw);
  text = Expand_Env(raw);
  return true;
}

namespace {

// GetNumber and GetLongNumber: a number next, or the end of the line.
template <typename T, typename Parse>
bool Read_Number(T& n, bool& atEnd, uint16_t token, uint16_t end_token, Parse parse) {
  atEnd = false;
  uint16_t pos = LinePosition;
  if (Number_Ahead(Line(), pos)) {
    n = static_cast<T>(parse(pos));
    LinePosition = pos;
    // Negative values travel as their unsigned pattern: -1 is written as 65535 in the word token,
    // -70000 as 4294897296 in the long one.
    if (token == TokenNumber)
      Emit_Token(Encode_Word_Token(token, static_cast<uint16_t>(n)));
    else
      Emit_Token(Encode_Long_Token(token, static_cast<uint32_t>(n)));
    return true;
  }
  // Tells an empty rest from other text. Only the empty rest sets `atEnd` and writes the end
  // token.
  uint16_t end = LinePosition;
  if (!Skip_Blanks(Line(), end)) {
    atEnd = true;
    Emit_Token(Encode_Bare_Token(end_token));
  }
  return false;
}

}  // namespace

bool LineConfigReader::GetNumber(int16_t& n, bool& atEnd) {
  if (Reading_Blocked()) return false;
  return Read_Number(n, atEnd, TokenNumber, TokenNumbersEnd,
                     [](uint16_t& pos) { return Parse_Int(Line(), pos); });
}

bool LineConfigReader::GetNumberAfterSeparator(int16_t& n, bool& atEnd) {
  if (Reading_Blocked()) return false;
  // Fewer than two characters left ends the list without `atEnd` and without an end token. For
  // 1,2/3 the fourth call stops here.
  if (CurrentLine.size() <= LinePosition) return false;
  // Skips exactly one character of whatever kind, so a minus in this place counts as a separator
  // and 1-2 reads as 1 and 2.
  if (!Is_Digit(CurrentLine.byte1(LinePosition))) ++LinePosition;
  return Read_Number(n, atEnd, TokenNumber, TokenNumbersEnd,
                     [](uint16_t& pos) { return Parse_Int(Line(), pos); });
}

bool LineConfigReader::GetLongNumber(int32_t& n, bool& atEnd) {
  if (Reading_Blocked()) return false;
  return Read_Number(n, atEnd, TokenLongNumber, TokenLongNumbersEnd,
                     [](uint16_t& pos) { return Parse_Long(Line(), pos); });
}

// Looks ahead only: the numbers stay on the line for later calls. Counting stops at the first word
// that is no number, so 1 2 3 some gives 3.
bool LineConfigReader::CountNumbers(uint16_t& count) {
  if (Reading_Blocked()) return false;
  uint16_t pos = LinePosition;
  uint16_t found = 0;
  while (Number_Ahead(Line(), pos)) {
    Parse_Int(Line(), pos);
    ++found;
  }
  if (found == 0) return false;
  count = found;
  Emit_Token(Encode_Word_Token(TokenCount, found));
  return true;
}

// Also leaves the line position alone. Words are counted with a limit of 255, so a caller that
// then reads with a smaller limit can get more pieces than this count.
bool LineConfigReader::CountWords(uint16_t& count) {
  if (Reading_Blocked()) return false;
  uint16_t pos = LinePosition;
  uint16_t found = 0;
  PString word;
  while (Get_Word_Upper(Line(), pos, word, 255)) ++found;
  if (found == 0) return false;
  count = found;
  Emit_Token(Encode_Word_Token(TokenCount, found));
  return true;
}

// The first letter of the expanded word decides, so ja and yes both give true. Any other word, or
// one that expands to nothing, is a successful no; false is returned only when reading is blocked
// or no word is left.
bool LineConfigReader::GetYesNo(bool& yes) {
  if (Reading_Blocked()) return false;
  uint16_t pos = LinePosition;
  PString word;
  if (!Get_Word(Line(), pos, word, 255)) return false;
  PString expanded = Expand_Env(word);
  char first = expanded.empty() ? '\0' : expanded[0];
  yes = first == 'Y' || first == 'y' || first == 'J' || first == 'j';
  LinePosition = pos;
  Emit_Token(Encode_Bare_Token(yes ? TokenYes : TokenNo));
  return true;
}

}  // namespace zelnor
