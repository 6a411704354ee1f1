// PACKER <name> <command text>: an archiver command. ADDRESSPACKER items
// name it to say which archiver packs whose mail, and PACKPKT runs it. The
// statement does nothing when the configuration runs.
#pragma once

#include "base/heap_string.h"
#include "core/statement.h"

namespace zelnor {

class PackerStatement : public Statement {
 public:
  // Packer_Init: the name, then the raw rest of the line as the command;
  // a line without a name gives a packer without name and command.
  bool Packer_Init(uint16_t statement_code, Statement* scope);
  void Done() override;

  HeapString packer_command;  // absent when the line gives none
};

}  // namespace zelnor
