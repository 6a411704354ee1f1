/*
 * Searches the table from the front, so the first entry for a code wins, and builds a text around
 * the number when none matches.
 */
#include "base/error_texts.h"

#include "base/numbers.h"

namespace zelnor {

const char* Error_Text_Lookup(uint16_t code) {
  for (const ErrorTextEntry& e : ErrorTextTable)
    if (e.code == code) return e.text;
  return nullptr;
}

PString Error_Text(uint16_t code) {
  if (const char* text = Error_Text_Lookup(code)) return PString(text);
  PString out("Unknown Error : ");
  out += Int_To_Str(code);
  out += ' ';
  return out;
}

}  // namespace zelnor
