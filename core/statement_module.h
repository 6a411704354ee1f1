// The statement module's start and exit, and the run-time lists of data
// definitions it frees at the end of the program.
#pragma once

namespace zelnor {

class Statement;
class DataItem;

// One loaded nodelist (a NODELIST or NODELIST4D item); the item belongs to
// its DATA statement, the node to the list.
struct NodelistNode {
  NodelistNode* next = nullptr;
  DataItem* item = nullptr;
};

// Every loaded nodelist, in the order loaded.
extern NodelistNode* NodelistListHead;
extern NodelistNode* NodelistListTail;

// The nodelists in use for address patterns, routing and templates: a
// node of NodelistList's chain (or of an ACTIVENODELISTS statement's own
// list) from which the chain is the set in use. Not owned; none while no
// nodelist is loaded.
extern NodelistNode* ActiveNodelists;

// The first MACRO item of the configured data, which template expansion
// consults; the item belongs to its DATA statement. None when there is none.
extern DataItem* MacroList;

// The inline data definitions built at run time, chained through their
// next-sibling field; owned here.
extern Statement* DataList;

// The module's initialiser: DataList empty, and the exit procedure chained
// in front of those in force (so it runs before the configuration module's).
void Statements_Unit_Init();

// Frees the nodes of the nodelist list (not the items) and destroys every
// statement of DataList in order (Done, then its storage).
void Statements_Exit_Procedure();

}  // namespace zelnor
