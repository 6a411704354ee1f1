// ACTIVENODELISTS: chooses the nodelists that node lookups and the nodelist
// template fields consult.
#pragma once

#include <cstdint>

#include "core/statement.h"
#include "core/statement_module.h"

namespace zelnor {

class ActiveNodelistsStatement : public Statement {
 public:
  ~ActiveNodelistsStatement() override;
  // Activenodelists_Init: `ACTIVENODELISTS [<nodelist>...]`, each name a
  // NODELIST definition defined before (else 346; a NODELIST4D is not
  // found). Its items, in the order named, become the nodelists in use;
  // without names every loaded nodelist.
  bool Activenodelists_Init(uint16_t statement_code, Statement* scope);
  // Makes the statement's nodelists the ones in use again. Always true.
  bool Execute(Message& message) override;
  // Gives the nodelists in use back to every loaded one when they are the
  // statement's, then frees the nodes and runs the base Done.
  void Done() override;

  // Owned nodes; the items belong to their definitions.
  NodelistNode* nodelists = nullptr;

 private:
  void Activate();
  void Free_Nodes();
};

}  // namespace zelnor
