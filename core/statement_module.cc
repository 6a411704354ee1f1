/*
 * Starts with an empty DataList and, at exit, frees nodelist nodes before statements.
 */
#include "core/statement_module.h"

#include "base/exit_chain.h"
#include "core/statement.h"

namespace zelnor {

DataLists TheDataLists;

void Statements_Unit_Init() {
  DataList = nullptr;
  Exit_Chain_Push(Statements_Exit_Procedure);
}

void Statements_Exit_Procedure() {
  // Take the head first, then clear the globals, so none points at a deleted node.
  NodelistNode* node = NodelistListHead;
  NodelistListHead = nullptr;
  NodelistListTail = nullptr;
  ActiveNodelists = nullptr;
  while (node != nullptr) {
    NodelistNode* next = node->next;
    delete node;
    node = next;
  }
  Statement_List_Done(DataList);
}

}  // namespace zelnor
