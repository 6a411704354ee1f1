/*
 * Turns the nodelists named on a configuration line into a chain of nodes and points the shared
 * ActiveNodelists at it. The switch happens as the line is read and again at each Execute, so the
 * choice holds until another statement makes its own. An empty chain stands for NodelistListHead.
 */
#include "engine/activenodelists_statement.h"

#include "base/keyword_codes.h"
#include "base/log.h"
#include "base/pstring.h"
#include "core/config_reader.h"
#include "core/data_definition.h"
#include "core/data_item.h"

namespace zelnor {

namespace {

constexpr uint16_t kErrorDataNotDefined = 346;
constexpr uint16_t kNodelistCodes[] = {kStmtNODELIST, 0};

}  // namespace

ActiveNodelistsStatement::~ActiveNodelistsStatement() { Free_Nodes(); }

bool ActiveNodelistsStatement::Activenodelists_Init(uint16_t statement_code, Statement* scope) {
  nodelists = nullptr;
  if (!Init(statement_code, scope)) return false;
  NodelistNode* last = nullptr;
  PString word;
  while (CurrentReader->GetWord(word, 255)) {
    Statement* found = nullptr;
    if (!Find_Name(found, word.view(), kNodelistCodes)) {
      Report_Error(kErrorDataNotDefined, word.view());
      return false;
    }
    // A definition without items adds no node. If that is so for each name, nodelists stays null
    // and Activate picks NodelistListHead, as if no name had been given.
    auto* definition = dynamic_cast<DataDefinition*>(found);
    DataItem* first = definition != nullptr ? definition->First_Item() : nullptr;
    for (DataItem* item = first; item != nullptr; item = item->Data_Item_Next()) {
      auto* node = new NodelistNode;
      node->item = item;
      if (last == nullptr)
        nodelists = node;
      else
        last->next = node;
      last = node;
    }
  }
  CurrentReader->NextStatement();
  Activate();
  return true;
}

bool ActiveNodelistsStatement::Execute(Message&) {
  Activate();
  return true;
}

void ActiveNodelistsStatement::Done() {
  Free_Nodes();
  Statement::Done();
}

void ActiveNodelistsStatement::Activate() {
  ActiveNodelists = nodelists != nullptr ? nodelists : NodelistListHead;
}

void ActiveNodelistsStatement::Free_Nodes() {
  // Must run before the deletes below, or ActiveNodelists could be left pointing at a freed node.
  for (NodelistNode* node = nodelists; node != nullptr; node = node->next)
    if (ActiveNodelists == node) ActiveNodelists = NodelistListHead;
  while (nodelists != nullptr) {
    NodelistNode* next = nodelists->next;
    delete nodelists;
    nodelists = next;
  }
}

}  // namespace zelnor
