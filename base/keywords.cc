/*
 * Translates configuration names into codes and codes back into names by scanning, from its first
 * entry, the one table that Keyword_Table picks for the kind.
 */
#include "base/keywords.h"

#include "base/strings.h"

namespace zelnor {

std::span<const KeywordEntry> Keyword_Table(uint16_t kind) {
  switch (kind) {
    case kKindVariable:
      return VariableKeywords;
    case kKindAttribute:
      return AttributeKeywords;
    default:
      return StatementKeywords;
  }
}

bool Keyword_Same_Text(std::string_view a, std::string_view b) { return Str_Equal_Nocase(a, b); }

bool Keyword_Find(std::string_view name, uint16_t kind, uint16_t& code) {
  for (const KeywordEntry& e : Keyword_Table(kind)) {
    if (Keyword_Same_Text(e.name, name)) {
      code = e.code;
      return true;
    }
  }
  return false;
}

bool Keyword_Find_Allowed(std::string_view name, uint16_t kind, CodeList allowed, uint16_t& code) {
  for (const KeywordEntry& e : Keyword_Table(kind)) {
    if (name == e.name) {
      // Stored before the list is asked: a caller that presets the code can tell a known but
      // disallowed name from an unknown one.
      code = e.code;
      return Word_In_List(e.code, allowed);
    }
  }
  return false;
}

std::string_view Keyword_Name(uint16_t code, uint16_t kind) {
  // Without this test a 0 would only cost a full scan.
  if (code != 0)
    for (const KeywordEntry& e : Keyword_Table(kind))
      if (e.code == code) return e.name;
  return " Unknown ";
}

}  // namespace zelnor
