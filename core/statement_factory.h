// The statement factory: turns the configuration's statement codes into the
// statement tree.
//
// Create_Statement builds one statement from its keyword code: it makes the
// object of the code's class, lets the constructor read the rest of the
// line from current_reader, and then, by the code's kind, reads its body,
// its else part or the closing line of its data lines.
// Parse_Statement_List reads a list of statements, links them and checks
// their names once the list is complete. The two call each other, so bodies
// nest to any depth.
//
// Every failure sets ErrorFlag: the constructor reported it, or the factory
// reports error 1000 with the keyword. A statement that failed, or whose
// body failed, is deleted without Done and is not linked; the reading stops.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/types.h"
#include "core/statement.h"

namespace zelnor {

// What follows a statement's own line.
enum StatementKind : uint8_t {
  kKindPlain = 0,     // nothing (BLOCK and the root read their bodies in a branch of their own)
  kKindBody = 1,      // a body closed by #END# and the keyword
  kKindBranch = 2,    // a body, an optional #ELSE#/#ORIG# part, #END#
  kKindDataLines = 3  // data lines the constructor reads, then #END#
};

// The language's row of a keyword: what follows its line.
struct GrammarEntry {
  uint16_t code;
  StatementKind kind;
};

// Every statement keyword of the language, the root (code 7) included.
std::span<const GrammarEntry> Grammar_Table();
// The keyword's row, or nullptr for a code that is no statement keyword.
const GrammarEntry* Grammar_Entry(uint16_t code);

// A folder's row: the class that builds the keyword's statement. `make`
// answers a new object with only the trivial constructor run; `construct`
// is the statement's own constructor (Init) run on it.
struct StatementRow {
  uint16_t code;
  Statement* (*make)();
  bool (*construct)(Statement& self, uint16_t code, Statement* scope);
};

// The row of class T built by its member Init (a member of T or of a base
// of T).
template <class T, auto Init>
constexpr StatementRow Statement_Row(uint16_t code) {
  return {
      code, []() -> Statement* { return new T; },
      [](Statement& self, uint16_t c, Statement* scope) { return (static_cast<T&>(self).*Init)(c, scope); }};
}

// Adds a folder's rows; each folder registers its own at start-up
// (app/statement_rows.cc joins them). The rows must outlive the program.
void Register_Statement_Rows(std::span<const StatementRow> rows);
// Tests only: forgets every registered folder's rows.
void Clear_Statement_Rows();

// One row of the joined factory table: the keyword's kind and its class.
// `make` and `construct` are nullptr while no folder builds the keyword;
// the factory then refuses it (error 340) before reading its line.
struct FactoryEntry {
  uint16_t code;
  StatementKind kind;
  Statement* (*make)();
  bool (*construct)(Statement& self, uint16_t code, Statement* scope);
};

// The joined row of the code, or none for a code the factory does not know.
std::optional<FactoryEntry> Factory_Entry(uint16_t code);

// The allowed-code lists, each ended by 0: the top level (the root's list),
// bodies of kinds 1 and 2, their else parts and BLOCK bodies, and the bodies
// of ANDGROUP and ORGROUP.
CodeList Top_Level_Codes();
CodeList Body_Codes();
CodeList Group_Body_Codes();
// The allowed list for the body of the code's statement.
CodeList Body_Codes_For(uint16_t code);

// Builds one statement whose scope link is `scope`; `statement` receives it
// (nullptr when nothing was built). True when the statement with its body,
// else part or data lines was built and no error has been reported. For
// the root (code 7) the built root is handed back even when reading the
// configuration into it failed.
bool Create_Statement(uint16_t code, Statement*& statement, Statement* scope);

// Reads statements whose keywords are in `allowed` into the list whose first
// link is `tail` (the child list or the else list of `parent`), the first
// one scoped by `parent`, each later one by the one before it; the list ends
// at the first line that starts with no allowed keyword. Then Check runs on
// every statement read. True when the list ended without a failure and no
// error is flagged.
bool Parse_Statement_List(Statement* parent, CodeList allowed, Statement*& tail);

}  // namespace zelnor
