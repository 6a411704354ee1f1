// The pieces template fields are made of: word and character ranges, path
// parts, address parts, nodelist entries and the field arguments' numbers.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/pstring.h"
#include "base/types.h"

namespace zelnor {

// Text_Words: words first to last of the text (joined by single blanks);
// first 0 gives the text up to its first line end; last 0 means first; a
// last below first gives the empty text. `text` nullptr (no text) gives the
// empty text.
PString Text_Words(const std::string_view* text, uint16_t first, uint16_t last);

// Text_Substring: characters first to last (from 1) as far as they exist;
// first 0 gives the whole text; last 0 means first; a last one below first
// gives the empty text, a last further below first the text from first on.
PString Text_Substring(const std::string_view* text, uint16_t first, uint16_t last);

// Filename_Parts: parts first to last of the path, 1 the directory (up to
// and including the last `\` or `/`), 2 the name, 3 the extension (from the
// last dot of the name, the dot included); a last below first means first;
// other part numbers add nothing.
PString Filename_Parts(std::string_view path, uint16_t first, uint16_t last);

// Address_Part_Text: part 1 the zone, 2 the net, 3 the node, 4 the point;
// any other part the whole address.
PString Address_Part_Text(const NetAddress& address, uint16_t part);

// Nodelist_Node_Text: the line of the address in the first active nodelist
// that has it, or its comma-separated fields n1 (n2 0) or n1 to n2 - 1
// (each followed by a comma, after a leading comma); cut at the line end.
// "Nodelists unknown" without active nodelists, " Nodenumber not found in
// Nodelist " when none has the address.
PString Nodelist_Node_Text(const NetAddress& address, int32_t n1, int32_t n2);

// The names of the nodelist files (the NODELIST field): all active
// nodelists' (n1 0), those of the n1-th one, or the n2-th of those.
PString Nodelist_Names_Text(int32_t n1, int32_t n2);

// A field argument read as a whole number: leading blanks, an optional `-`,
// decimal digits or `$` and hexadecimal digits, and nothing after them; 0
// for anything else. Beyond 32 bits the number wraps.
int32_t Template_Number(std::string_view text);

// EVAL: n1 and n3 combined by the first character of op (+ - * /), the
// quotient truncated toward zero; a 32-bit result wraps. Division by 0, an
// empty or unknown operator and -2147483648 / -1 give 2147483647.
int32_t Template_Eval(int32_t n1, std::string_view op, int32_t n3);

// REPLACE: each occurrence of `what`, left to right and each further right
// than the one before, replaced by `with`; cut at 255.
PString Template_Replace(std::string_view text, std::string_view what, std::string_view with);

}  // namespace zelnor
