// The node lock: taken before a node's outbound files are opened and given
// back afterwards, so that a mailer and this program never work on one node
// at the same time. It is made of the semaphore items of a DATA definition
// (FDSEMAPHOR, BINKSEMAPHOR); no definition grants every lock.
#pragma once

#include "base/types.h"
#include "core/data_definition.h"
#include "core/data_item.h"

namespace zelnor {

// What every semaphore item adds to the item interface. An Acquire that
// refuses leaves nothing of its own attempt behind (a flag it made is gone
// again) and never touches a hold taken before it.
class SemaphoreItem : public DataItem {
 public:
  virtual bool Acquire(const NetAddress& address) = 0;
  virtual void Release(const NetAddress& address) = 0;
  virtual void Release_All() = 0;
};

// Takes every item of the definition for the address, all or none: at the
// first refusal the items this call took are released again (and only
// those: an outer caller's hold stays). True with no definition.
bool Semaphores_Acquire(const NetAddress& address, DataDefinition* definition);
// The same for a statement reference; one that is no data definition has
// no items.
inline bool Semaphores_Acquire(const NetAddress& address, Statement* definition) {
  return Semaphores_Acquire(address, dynamic_cast<DataDefinition*>(definition));
}
// Gives every item of the definition back for the address.
void Semaphores_Release(const NetAddress& address, DataDefinition* definition);
inline void Semaphores_Release(const NetAddress& address, Statement* definition) {
  Semaphores_Release(address, dynamic_cast<DataDefinition*>(definition));
}

}  // namespace zelnor
