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

// The run-time lists of the data definitions.
struct DataLists {
  // Every loaded nodelist, in the order loaded.
  NodelistNode* nodelist_list_head = nullptr;
  NodelistNode* nodelist_list_tail = nullptr;
  // The nodelists in use, in the order ACTIVENODELISTS named them; the nodes
  // belong to that statement. nodelist_list_head (every loaded nodelist) when
  // no ACTIVENODELISTS names any; nullptr when none is loaded.
  NodelistNode* active_nodelists = nullptr;
  // The first item of the first MACRO definition, nullptr when there is
  // none; the items follow through Data_Item_Next. A MACRO item answers its
  // name with Get_Name and its value with Get_Text (nullptr: no value).
  DataItem* macro_list = nullptr;
  // The inline data definitions built at run time, chained through their
  // next-sibling field; owned here.
  Statement* data_list = nullptr;
};
extern DataLists TheDataLists;

inline NodelistNode*& NodelistListHead = TheDataLists.nodelist_list_head;
inline NodelistNode*& NodelistListTail = TheDataLists.nodelist_list_tail;
inline NodelistNode*& ActiveNodelists = TheDataLists.active_nodelists;
inline DataItem*& MacroList = TheDataLists.macro_list;
inline Statement*& DataList = TheDataLists.data_list;

// The module's initialiser: data_list empty, and the exit procedure chained
// in front of those in force (so it runs before the configuration module's).
void Statements_Unit_Init();

// Frees the nodes of the nodelist list (not the items), empties
// active_nodelists, and destroys every
// statement of data_list in order (Done, then its storage).
void Statements_Exit_Procedure();

}  // namespace zelnor
