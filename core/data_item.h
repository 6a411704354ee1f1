// One item of a DATA definition, and the key a condition matches items
// against.
//
// A DATA definition is a named list of items of one kind, chained through
// `next`. Conditions and actions ask the list for the first item that
// matches a key, then read values from it through the getters. A getter
// answers nullptr when the kind has no such value; a value it answers
// points into the item (or the key) and lives as long as it does. The kinds
// live in data/; a message key presents one side of a message.
#pragma once

#include <cstdint>

#include "base/heap_string.h"
#include "base/pstring.h"
#include "base/types.h"

namespace zelnor {

struct Message;

class DataItem {
 public:
  DataItem() = default;
  virtual ~DataItem() = default;
  DataItem(const DataItem&) = delete;
  DataItem& operator=(const DataItem&) = delete;

  // The virtual operations, in this order; kinds add theirs after them.
  virtual const NetAddress* Get_Address() { return nullptr; }
  virtual const NetAddress* Get_Second_Address() { return nullptr; }
  virtual const HeapString* Get_Name() { return nullptr; }
  virtual const HeapString* Get_Second_Name() { return nullptr; }
  virtual const AttributeSet* Get_Attributes() { return nullptr; }
  virtual const AttributeSet* Get_Negated_Attributes() { return nullptr; }
  virtual const HeapString* Get_Text() { return nullptr; }
  virtual Message* Get_Message() { return nullptr; }
  // True when the item matches the key; `mode` is 1 under the `~` prefix
  // of the data reference, else 0.
  virtual bool Match(uint8_t mode, DataItem& key) = 0;
  // Frees what the item owns; the owner then deletes it.
  virtual void Done() {}
  // A nodelist item: the nodelist line of the address as read, with its
  // line end; empty when the address is not in the nodelist. Other kinds
  // have no lines.
  virtual PString Nodelist_Entry_Text(const NetAddress& /*address*/) { return PString(); }
  // A nodelist item: the names of its nodelist files, each followed by a
  // blank; empty for a disabled nodelist and for other kinds.
  virtual PString Nodelist_File_Names() { return PString(); }

  DataItem* Data_Item_Next() const { return next; }

  // The item's kind code (1000 and up).
  uint16_t kind = 0;
  // The next item of the same list; none for the last. Not owned here.
  DataItem* next = nullptr;
};

}  // namespace zelnor
