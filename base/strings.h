// Small text operations on system strings: case, trimming, comparisons,
// character classes, fixed header fields, trailing separators and code lists.
//
// Case rules touch the letters a-z only, never the locale. Positions count
// from 1.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/pstring.h"
#include "base/types.h"

namespace zelnor {

inline char Char_Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

PString Str_Upper(std::string_view text);
PString Str_Trim(std::string_view text);
bool Str_Equal_Nocase(std::string_view a, std::string_view b);
bool Str_Match_At_Nocase(std::string_view part, std::string_view text, uint16_t start);
// True when every character but the last is blank (a text line carries its
// line end last): the empty text and every one-character text are blank.
bool Str_Is_Blank(std::string_view text);

bool Is_Digit(unsigned char c);
bool Is_Digit_Or_Wild(unsigned char c);
// CR, LF and NUL. A byte with bit 7 set is a character of the text (CP866
// letters among them). Inline: the readers test every byte
// of every message with it.
inline bool Is_Line_End(unsigned char c) { return c == 13 || c == 10 || c == 0; }
bool Is_Blank_Or_End(unsigned char c);
bool Is_Blank(unsigned char c);
bool Is_Separator(unsigned char c);
bool Is_Printable(unsigned char c);

// Appends the separator `/` unless the path is empty, already ends in `/` or
// `\`, or is 255 characters long.
void Add_Backslash(PString& path);
// Removes every trailing `/` and `\`.
void Strip_Backslash(PString& path);

bool Word_In_List(uint16_t code, CodeList list);

}  // namespace zelnor
