// The statement factory: turns the configuration's statement codes into the
// statement tree.
//
// Create_Statement builds one statement from its keyword code: it makes the
// object of the code's class, lets the constructor read the rest of the
// line from CurrentReader, and then, by the code's kind, reads its body,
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
#include <span>

#include "base/types.h"
#include "engine/statement.h"

namespace zelnor {

// What follows a statement's own line.
enum StatementKind : uint8_t {
  kKindPlain = 0,     // nothing (BLOCK and the root read their bodies in a branch of their own)
  kKindBody = 1,      // a body closed by #END# and the keyword
  kKindBranch = 2,    // a body, an optional #ELSE#/#ORIG# part, #END#
  kKindDataLines = 3  // data lines the constructor reads, then #END#
};

// One row of the factory table. `make` answers a new object of the code's
// class with only the trivial constructor run, or nullptr when the class is
// not part of this program yet; `construct` is the statement's own
// constructor (Init) run on it.
struct FactoryEntry {
  uint16_t code;
  StatementKind kind;
  Statement* (*make)();
  bool (*construct)(Statement& self, uint16_t code, Statement* scope);
};

// Every row of the factory table, the root (code 7) included.
std::span<const FactoryEntry> Factory_Table();
// The row of the code, or nullptr for a code the factory does not know.
const FactoryEntry* Factory_Entry(uint16_t code);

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

// Tests only: rows that take the place of the table's rows of the same
// code (an empty span restores the table). The rows must outlive their use.
void Factory_Set_Test_Rows(std::span<const FactoryEntry> rows);

}  // namespace zelnor
