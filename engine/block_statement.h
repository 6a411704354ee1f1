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
#pragma once

#include <cstdint>

#include "core/statement.h"

namespace zelnor {

class BlockStatement : public Statement {
 public:
  // Block_Init: the base constructor, then an optional name. Without a name
  // (always so for the root, built before any line is current) the block is
  // enabled and has no parameters. The closing NextStatement reads, for the
  // root, the first line of the configuration.
  bool Block_Init(uint16_t statement_code, Statement* scope);

  // Block_Execute: a disabled block does nothing and answers true; an
  // unnamed one runs its list.
  bool Execute(Message& message) override;

  // Block_Call: runs the block's list whatever the enabled byte says.
  virtual bool Call(Message& message);

  // The statement whose child list receives the body: the last parameter,
  // or the block itself when it has none.
  Statement* Body_Owner() override;

  // The first parameter; the parameters are chained through their next
  // sibling field and are the block's child list. Not separately owned.
  Statement* parameters = nullptr;
  // True when the run reaching the block runs it.
  bool enabled = false;
};

}  // namespace zelnor
