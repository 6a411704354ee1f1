// File name masks as the directory search applies them (not the wildcard
// matcher of message texts, which has rules of its own).
//
//  - letters compare without regard to case (a-z only, never the locale);
//  - `*` matches any run of characters, dots included;
//  - `?` matches one character other than a dot, or nothing at the end of a
//    name part (before a dot or the end of the name): "???.MSG" lists 5.MSG,
//    12.MSG and 123.MSG;
//  - a dot of the mask that meets the end of the name matches it, so the
//    rest of the mask may match nothing: "*.*" matches every name, also one
//    without a dot, and "LASTREAD." matches LASTREAD.
#pragma once

#include <string_view>

namespace zelnor {

bool Name_Mask_Match(std::string_view mask, std::string_view name);

// True when the text holds `*` or `?`.
bool Name_Has_Wildcards(std::string_view text);

// ASCII-only case folding: a-z become A-Z.
inline char Fold_Case(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
bool Names_Equal_Nocase(std::string_view a, std::string_view b);
// Orders names as case-insensitive directories list them: by the folded
// bytes, ties by the bytes themselves (so the order is total and stable).
bool Name_Order_Less(std::string_view a, std::string_view b);

}  // namespace zelnor
