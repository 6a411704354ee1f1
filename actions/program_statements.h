// EXEC and TOUCH run a program or touch a file for the message; EXECONCE
// and TOUCHONCE do so once at the end of the program, when they were
// reached during the run.
//
// A command line is split into words first (blanks separate, double quotes
// group and are dropped), each word is expanded for the message on its own
// and becomes one argument of its own; no shell ever reads it. A word that
// expands to nothing is dropped unless it was quoted. The program word is
// the configuration's: no value from a message may stand in it, and it is
// never dropped for being empty. Values from a message may not make up a
// file name to touch when they hold `/`, `\` or "..", begin with `-`, or
// come out empty or blank. A refused line logs (!) "   Refused " + keyword
// + " : " + the expanded text and does nothing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/statement.h"
#include "templates/template_expansion.h"

namespace zelnor {

// `EXEC <command line>`.
class ExecStatement : public TextStatement {
 public:
  bool Exec_Init(uint16_t statement_code, Statement* scope) { return Text_Init(statement_code, scope); }
  // Exec_Execute: logs (*) "   Exec : " and the command, and runs it; its
  // result is not used. Always true.
  bool Execute(Message& message) override;
};

// `EXECONCE <command line>`.
class ExecOnceStatement : public TextStatement {
 public:
  bool Execonce_Init(uint16_t statement_code, Statement* scope);
  // Execonce_Execute: only notes that the statement was reached.
  bool Execute(Message& message) override;
  // Execonce_Done: when reached, the command expanded for an empty
  // message is logged (*) as "Exec : " and run, once.
  void Done() override;

  bool reached = false;
};

// `TOUCH <file name>`.
class TouchStatement : public TextStatement {
 public:
  bool Touch_Init(uint16_t statement_code, Statement* scope) { return Text_Init(statement_code, scope); }
  // Touch_Execute: the expanded name gets the time of now (a missing file
  // is made, empty); logged (@) "Touching " and the name. Always true.
  bool Execute(Message& message) override;
};

// `TOUCHONCE <file name>`.
class TouchOnceStatement : public TextStatement {
 public:
  bool Touchonce_Init(uint16_t statement_code, Statement* scope);
  bool Execute(Message& message) override;
  // Touchonce_Done: when reached, the name expanded for an empty message
  // is touched, once.
  void Done() override;

  bool reached = false;
};

// One word of a command line as written, and whether any of it was quoted.
struct CommandWord {
  std::string text;
  bool quoted = false;
};

// Splits a command line as the program runner does: blanks and tabs
// separate, a double quote opens or closes a quoted run and is dropped,
// runs that touch form one word, an unclosed quote runs to the end.
std::vector<CommandWord> Split_Command_Words(std::string_view line);

// The words of a command line expanded for the message, each alone; a word
// that expands to nothing is dropped unless quoted. `program_safe` is false
// when a value from the message stands in the program word, or that word
// expands to nothing. `shown` is the words joined by blanks.
std::vector<std::string> Expand_Command_Words(std::string_view line, Message& message, bool& program_safe,
                                              std::string& shown);

}  // namespace zelnor
