// Text-line actions: DELETELINE removes one line of the message text,
// ADDLINE inserts one, WRITESTRING appends a line to a file. Their texts
// are expanded for the message each time they run.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/heap_string.h"
#include "core/statement.h"

namespace zelnor {

// `DELETELINE <pattern or number>`.
class DeleteLineStatement : public TextStatement {
 public:
  bool Deleteline_Init(uint16_t statement_code, Statement* scope) { return Text_Init(statement_code, scope); }
  // Deleteline_Execute: the expanded text read as a number (Val_Number);
  // 0 removes the first line, kludges included, matching the text as a
  // pattern, n the n-th line that is no kludge. At most one line; it is
  // logged (@) and the message marked CHANGED. Always true.
  bool Execute(Message& message) override;
};

// `ADDLINE <position> <text>`.
class AddLineStatement : public TextStatement {
 public:
  // Addline_Init: the position is required; without it the statement is
  // not built (reporting nothing itself).
  bool Addline_Init(uint16_t statement_code, Statement* scope);
  // Addline_Execute: the expanded text with a CR goes in after the
  // position-th line behind the kludges (beyond the end: at the end).
  // CHANGED; nothing logged. Always true.
  bool Execute(Message& message) override;

  uint16_t position = 0;
};

// `WRITESTRING <file> <text>`: fields in the file name are expanded for the
// message, as in the other file statements.
class WriteStringStatement : public TextStatement {
 public:
  // Writestring_Init: an optional file word (one over 254 characters, also
  // once %NAME% is expanded: error 206 and false), then the text.
  bool Writestring_Init(uint16_t statement_code, Statement* scope);
  // Writestring_Execute: appends the expanded text as a line of the file;
  // without a file nothing happens. A file name in which a value of the
  // message came out empty, or names a directory, `..`, a wildcard or an
  // option, is refused ("   Refused WRITESTRING : "); one that comes out
  // too long is error 206. Always true.
  bool Execute(Message& message) override;
  void Done() override;

  HeapString file_name;  // absent when the line names none
};

// The number a text holds as the runtime's Val reads it: blanks around it,
// `$` for hexadecimal, `-` for a negative number; any other text is no
// number and gives 0. The result is taken as unsigned 16-bit.
uint16_t Val_Number(std::string_view text);

}  // namespace zelnor
