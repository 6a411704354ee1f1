// BLOCK and the root of the statement tree.
//
// A block groups statements under a name that a command-line request
// chooses; an unnamed block always runs its body. The root of the tree
// (code 7, no keyword) is an unnamed block whose list is the whole
// configuration.
//
// Shape: the block's child list is its parameter list, and the body is the
// child list of the last parameter, or the block's own child list when it
// has no parameters, so the body's scope chain passes through every
// parameter.
//
// Parameters: `BLOCK <name> [<keyword> <parameter>]...`, each keyword a data
// kind, REFERDATA, ANDGROUP, ORGROUP (a data parameter, a REFERDATA made
// by data/'s Make_Data_Parameter) or AREA (an AreaAlias). A request `<name> <value>...` of the
// command line names the block and gives one value per parameter: the name
// of a definition or area, or `@` followed by a data line, which builds an
// inline definition and ends the request. Parameters are bound only while
// the body runs.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/statement.h"

namespace zelnor {

class BlockStatement : public Statement {
 public:
  // Block_Init: the base constructor, then an optional name. Without a name
  // (always so for the root, built before any line is current) the block is
  // enabled and has no parameters. A named block reads its parameters and
  // claims the command-line requests that name it (found), which enables
  // it. The closing NextStatement reads, for the root, the first line of
  // the configuration.
  bool Block_Init(uint16_t statement_code, Statement* scope);

  // Block_Execute: a disabled block does nothing and answers true; an
  // unnamed one runs its list; a named one runs once for every request
  // that names it, in command-line order, with the request's values bound,
  // and answers the last run's result.
  bool Execute(Message& message) override;
  // Frees what a request bound, then the base Done.
  void Done() override;

  // Block_Call: runs the block's list whatever the enabled byte says.
  virtual bool Call(Message& message);

  // The statement whose child list receives the body: the last parameter,
  // or the block itself when it has none.
  Statement* Body_Owner() override;

  // Block_Match_Commandline: true when the request names the block, and
  // then every parameter is bound to its value. Errors 346 and 371 are
  // reported and answer false; what was bound so far stays bound.
  bool Match_Commandline(std::string_view request);
  // Releasing the parameters: inline definitions a request built are
  // destroyed, every parameter is unbound.
  void Release_Parameters();

  // The first parameter; the parameters are chained through their next
  // sibling field and are the block's child list. Not separately owned.
  Statement* parameters = nullptr;
  // True when the run reaching the block runs it.
  bool enabled = false;
  // Inline definitions built from `@` values of the request being run;
  // owned until the parameters are released.
  std::vector<Statement*> inline_values;
};

// The fit of a value for a parameter (shared with CALL): an AREA parameter
// takes an area, a REFERDATA parameter any data definition, any other
// parameter a definition of its own code.
bool Block_Parameter_Fits(const Statement& parameter, const Statement& value);

// The codes a request value or a CALL argument may name.
CodeList Block_Value_Codes();

}  // namespace zelnor
