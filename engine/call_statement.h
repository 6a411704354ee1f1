// CALL: runs a named block from inside the configuration, its parameters
// bound to the arguments of the line, whatever the command line requested.
#pragma once

#include <cstdint>
#include <vector>

#include "base/globals.h"
#include "core/statement.h"

namespace zelnor {

class BlockStatement;

class CallStatement : public Statement {
 public:
  // Call_Init: `CALL <block> <argument>...`. The block must be defined
  // before, in the same list or an enclosing one (354); each argument names
  // a definition or area (346) that fits the block's parameter of its place
  // (371), and the counts must agree (371 " Parameter count mismatch").
  bool Call_Init(uint16_t statement_code, Statement* scope);
  // Call_Execute: binds the arguments, runs the block's body (logging
  // nothing, enabled or not) and unbinds them again, giving back any
  // binding an enclosing run of the same block had. Calls nest at most 100
  // deep.
  bool Execute(Message& message) override;
  // Call_Done: forgets the arguments (not owned), then the base Done.
  void Done() override;

  // The block to run; not owned.
  BlockStatement* block = nullptr;
  // The definitions and areas named, in order; not owned.
  std::vector<Statement*> arguments;
};

// How deep CALLs are nested: CallDepth in base/globals.h.

}  // namespace zelnor
