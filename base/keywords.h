// The keyword tables of the configuration language and their lookups.
//
// Three tables map names to 16-bit codes, selected by a kind number:
// 1 statements (with data definitions, data item kinds and the nodelist forms
// 2D/4D), 2 template variables, 3 message attributes; any other kind selects
// the statement table. Names are stored in upper case, at most 16 characters;
// within a table every code and every name occurs once. Code 0 is never used.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "base/keyword_codes.h"
#include "base/types.h"

namespace zelnor {

struct KeywordEntry {
  uint16_t code;
  const char* name;
};

inline constexpr uint16_t kKindStatement = 1;
inline constexpr uint16_t kKindVariable = 2;
inline constexpr uint16_t kKindAttribute = 3;

inline constexpr std::size_t kStatementKeywordsCount = 136;
inline constexpr std::size_t kVariableKeywordsCount = 67;
inline constexpr std::size_t kAttributeKeywordsCount = 59;
inline constexpr std::size_t kMaxKeywordLength = 16;

extern const KeywordEntry StatementKeywords[kStatementKeywordsCount];
extern const KeywordEntry VariableKeywords[kVariableKeywordsCount];
extern const KeywordEntry AttributeKeywords[kAttributeKeywordsCount];

// The table of the kind (the statement table for kinds other than 1-3).
std::span<const KeywordEntry> Keyword_Table(uint16_t kind);

// Equal length and equal characters after upper-casing a-z.
bool Keyword_Same_Text(std::string_view a, std::string_view b);

// Looks the name up without regard to case. True and the entry's code in
// `code` when found; false with `code` untouched otherwise.
bool Keyword_Find(std::string_view name, uint16_t kind, uint16_t& code);

// Looks the name up exactly (case counts). When the name is in the table,
// `code` is set to its code even if that code is not allowed; the result is
// true only when the code is in `allowed`. An unknown name leaves `code`
// untouched and gives false.
bool Keyword_Find_Allowed(std::string_view name, uint16_t kind, CodeList allowed, uint16_t& code);

// The name of the code, or " Unknown " (code 0 and the root block, 7, have
// no name).
std::string_view Keyword_Name(uint16_t code, uint16_t kind);

}  // namespace zelnor
