// Reading a line word by word.
//
// Every operation reads one text and a position in it that the caller keeps:
// the position counts from 1, a position past the text's length means "at the
// end", and the operation moves it on. Nothing is read past the end of the
// text. Delimiters are blank, tab, ^Z, CR and LF (CR and LF also with bit 7
// set); the comma forms add the comma.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/globals.h"
#include "base/pstring.h"

namespace zelnor {

// An optional minus sign and decimal digits, computed in 16 bits with
// wrap-around (read the result as int16_t where a field is signed). Without
// digits the result is 0 and only a minus sign is passed over. The position
// is left after the digits.
uint16_t Parse_Int(std::string_view text, uint16_t& pos);

// The same in 32 bits.
int32_t Parse_Long(std::string_view text, uint16_t& pos);

// A number read like Parse_Long from position 1; `rest` is the number of
// characters after it ("123.MSG" gives 123 with a rest of 4).
int32_t Parse_Long_Rest(std::string_view text, uint16_t& rest);

// A number from a message (a kludge such as FMPT or TOPT): decimal digits
// only, no sign, at most 65535. True with the value and the position after
// the digits; false with both unchanged otherwise.
bool Parse_Word_Strict(std::string_view text, uint16_t& pos, uint16_t& value);

// Skips blanks and tabs only; true when a digit, or a minus sign followed by
// a digit, stands there. The position is left on it.
bool Number_Ahead(std::string_view text, uint16_t& pos);

// Skip delimiters; true when something other than a delimiter is left.
bool Skip_Blanks(std::string_view text, uint16_t& pos);

// Reads the next word, at most `max_len` characters: a longer word comes in
// pieces, the rest being the next call's word. False, with `word` untouched,
// when only delimiters are left.
bool Get_Word(std::string_view text, uint16_t& pos, PString& word, int16_t max_len);
// The same, a-z upper-cased.
bool Get_Word_Upper(std::string_view text, uint16_t& pos, PString& word, int16_t max_len);
// Upper-cased, with the comma as a delimiter too.
bool Get_Word_Upper_Comma(std::string_view text, uint16_t& pos, PString& word, int16_t max_len);

// The n-th word from the position (words of up to 255 characters). `word` is
// emptied first; true without reading when n <= 0. `text` may be `word`
// itself: the text as passed in is read.
bool Get_Nth_Word(std::string_view text, uint16_t& pos, int16_t n, PString& word);

// Everything from the position up to the line end (CR, LF or NUL, bit 7
// ignored); the position stops on the line end.
void Get_Rest_Of_Line(std::string_view text, uint16_t& pos, PString& out);

// Replaces every %NAME% by the value of the environment variable NAME, looked
// up exactly as written. "%%" and a "%" that ends the text give "%". A name
// that is not set, or set to the empty value, stays as "%NAME%" (with the
// closing "%" even where the text had none). Values are not expanded again;
// the result is cut at 255 characters.
// While EnvironmentExpansionOff is set the text is only cut to 255.
PString Expand_Env(std::string_view text);
// Expand_Env, then a-z upper-cased.
PString Expand_Env_Upper(std::string_view text);

}  // namespace zelnor
