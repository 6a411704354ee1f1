#include "core/statement_factory.h"

#include "base/globals.h"
#include "base/keyword_codes.h"
#include "base/keywords.h"
#include "base/log.h"
#include "base/numbers.h"
#include "base/pstring.h"
#include "core/config_reader.h"
#include "core/list_name_index.h"
#include "core/statement_factory_for_test.h"

namespace zelnor {

namespace {

constexpr uint16_t kErrorUndefinedMethod = 340;
constexpr uint16_t kErrorEndExpected = 347;
constexpr uint16_t kErrorTokenOrEndExpected = 374;
constexpr uint16_t kErrorDataOrEndExpected = 375;
constexpr uint16_t kErrorOutOfMemory = 1000;

// A closing error names the keyword and the statement's name; it is made
// only while no earlier error stands, so a failure is reported once.
void Closing_Error(uint16_t error, uint16_t code, Statement& statement) {
  if (ErrorFlag) return;
  PString detail = Keyword_Name(code, kKindStatement);
  detail += " ";
  detail += statement.Get_Name().view();
  Report_Error(error, detail.view());
}

// The #END# line of the code: it ends the statement. An else line there is
// error 347, any other line `missing_error`.
constexpr int kMaxNestingDepth = 200;

// Counts the statements being built inside each other.
struct NestingLevel {
  static inline int current = 0;
  int depth;
  NestingLevel() : depth(++current) {}
  ~NestingLevel() { --current; }
  NestingLevel(const NestingLevel&) = delete;
  NestingLevel& operator=(const NestingLevel&) = delete;
};

bool Closing_Line(uint16_t code, Statement& statement, uint16_t missing_error) {
  bool is_else = false;
  if (!CurrentReader->MatchBlockEnd(code, is_else)) {
    Closing_Error(missing_error, code, statement);
    return false;
  }
  if (is_else) {
    Closing_Error(kErrorEndExpected, code, statement);
    return false;
  }
  CurrentReader->NextStatement();
  return true;
}

// A body, then either #END# or an else part followed by #END#.
bool Branch_Body(uint16_t code, Statement& statement) {
  CodeList allowed = Body_Codes_For(code);
  if (!Parse_Statement_List(&statement, allowed, statement.first_child)) return false;
  bool is_else = false;
  if (!CurrentReader->MatchBlockEnd(code, is_else)) {
    Closing_Error(kErrorTokenOrEndExpected, code, statement);
    return false;
  }
  CurrentReader->NextStatement();
  if (!is_else) return true;
  auto* branch = dynamic_cast<BranchStatement*>(&statement);
  if (branch == nullptr) {
    // Only statements with an else list can take an else part.
    Closing_Error(kErrorEndExpected, code, statement);
    return false;
  }
  // The else part's first statement is scoped by the statement itself, so
  // names of the body are not visible there.
  if (!Parse_Statement_List(&statement, allowed, branch->else_list)) return false;
  return Closing_Line(code, statement, kErrorTokenOrEndExpected);
}

// What follows the statement's own line, by its code and kind.
bool Read_Rest(uint16_t code, StatementKind kind, Statement& statement) {
  if (code == kStmtRoot) {
    // The whole configuration; the list simply ends at the first line that
    // is not a top-level statement. Whether that was the end of the
    // configuration is for the reader and the main program to judge.
    Parse_Statement_List(&statement, Top_Level_Codes(), statement.first_child);
    return true;
  }
  if (code == kStmtBLOCK) {
    Statement* owner = statement.Body_Owner();
    if (!Parse_Statement_List(owner, Body_Codes(), owner->first_child)) return false;
    return Closing_Line(code, statement, kErrorEndExpected);
  }
  switch (kind) {
    case kKindBody:
      if (!Parse_Statement_List(&statement, Body_Codes_For(code), statement.first_child)) return false;
      return Closing_Line(code, statement, kErrorTokenOrEndExpected);
    case kKindBranch:
      return Branch_Body(code, statement);
    case kKindDataLines:
      return Closing_Line(code, statement, kErrorDataOrEndExpected);
    case kKindPlain:
      break;
  }
  return true;
}

std::vector<std::span<const StatementRow>> Registered;
std::span<const FactoryEntry> TestRows;

const StatementRow* Registered_Row(uint16_t code) {
  for (std::span<const StatementRow> rows : Registered)
    for (const StatementRow& row : rows)
      if (row.code == code) return &row;
  return nullptr;
}

}  // namespace

void Register_Statement_Rows(std::span<const StatementRow> rows) { Registered.push_back(rows); }

void Clear_Statement_Rows() { Registered.clear(); }

std::vector<FactoryEntry> Factory_Table() {
  std::vector<FactoryEntry> table;
  for (const GrammarEntry& g : Grammar_Table()) table.push_back(*Factory_Entry(g.code));
  return table;
}

std::optional<FactoryEntry> Factory_Entry(uint16_t code) {
  for (const FactoryEntry& row : TestRows)
    if (row.code == code) return row;
  const GrammarEntry* grammar = Grammar_Entry(code);
  if (grammar == nullptr) return std::nullopt;
  FactoryEntry entry{code, grammar->kind, nullptr, nullptr};
  if (const StatementRow* row = Registered_Row(code)) {
    entry.make = row->make;
    entry.construct = row->construct;
  }
  return entry;
}

void Factory_Set_Test_Rows(std::span<const FactoryEntry> rows) { TestRows = rows; }

bool Create_Statement(uint16_t code, Statement*& statement, Statement* scope) {
  statement = nullptr;
  // Bodies nest by recursion; a bound far above real use keeps a runaway
  // configuration from overflowing the stack.
  NestingLevel level;
  if (level.depth > kMaxNestingDepth + 1) {  // the root is the first level
    PString detail("Statements nested more than ");
    detail += Int_To_Str(kMaxNestingDepth);
    detail += " deep : ";
    detail += Keyword_Name(code, kKindStatement);
    Report_Error(501, detail.view());
    return false;
  }
  std::optional<FactoryEntry> row = Factory_Entry(code);
  Statement* made = row && row->make != nullptr ? row->make() : nullptr;
  if (made == nullptr) {
    // A code without a class: refused before anything of its line is read.
    PString detail = Keyword_Name(code, kKindStatement);
    detail += " in INIT";
    Report_Error(kErrorUndefinedMethod, detail.view());
    return false;
  }
  if (!row->construct(*made, code, scope)) {
    // Freed without Done: a statement that was not built never acts.
    delete made;
    made = nullptr;
  }
  if (made == nullptr || ErrorFlag) {
    // A constructor that failed without saying why, or one that reported
    // an error and still answered true.
    if (!ErrorFlag) Report_Error(kErrorOutOfMemory, Keyword_Name(code, kKindStatement));
    delete made;
    return false;
  }
  bool built = Read_Rest(code, row->kind, *made) && !ErrorFlag;
  if (code == kStmtRoot) {
    // The main program keeps the root even when the reading failed.
    statement = made;
    return built;
  }
  if (!built) {
    delete made;
    return false;
  }
  statement = made;
  return true;
}

bool Parse_Statement_List(Statement* parent, CodeList allowed, Statement*& tail) {
  Statement* previous = parent;
  Statement** link = &tail;
  Statement* first_read = nullptr;
  ListNameIndex index(parent);
  uint16_t code = 0;
  while (CurrentReader->GetKeyword(allowed, code)) {
    Statement* made = nullptr;
    if (!Create_Statement(code, made, previous)) return false;
    *link = made;
    link = &made->next_sibling;
    if (first_read == nullptr) first_read = made;
    previous = made;
    index.Add(made);
  }
  // The names are checked once the whole list is known, each against the
  // statements before it.
  index.Restart();
  for (Statement* s = first_read; s != nullptr; s = s->next_sibling) {
    s->Check();
    index.Add(s);
  }
  return !ErrorFlag;
}

}  // namespace zelnor
