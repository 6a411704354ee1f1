// The numbered error texts that every error report prints.
//
// Codes 1-183 are the operating system's result codes of the last input or
// output operation (the platform layer maps errno onto them), 300-377 errors
// of statements, data, message files and message bases, 500-517 errors of the
// configuration, the start-up and external programs, 1000-1001 memory and
// internal errors, 2000-2004 warnings. Every text ends in " : " or a blank so
// that the detail the report adds follows with a separator; 300 alone does not.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/pstring.h"

namespace zelnor {

struct ErrorTextEntry {
  uint16_t code;
  const char* text;
};

inline constexpr std::size_t kErrorTextCount = 124;
extern const ErrorTextEntry ErrorTextTable[kErrorTextCount];

// The text of the code, or nullptr when the table has none.
const char* Error_Text_Lookup(uint16_t code);

// The text of the code, or "Unknown Error : " with the code in decimal and a
// blank when the table has none.
PString Error_Text(uint16_t code);

}  // namespace zelnor
