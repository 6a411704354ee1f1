// The node lock: taken before a node's outbound files are opened and given
// back afterwards, so that a mailer and this program never work on one node
// at the same time. It is made of the semaphore items of a DATA definition
// (FDSEMAPHOR, BINKSEMAPHOR); no definition grants every lock.
#pragma once

#include <string>
#include <string_view>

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

// The node lock for a node's files in a Binkley-style outbound under
// `outbound_root` (the root of the default zone `default_zone`): with a
// definition, Semaphores_Acquire. Without one, a mailer's busy flag of the
// node (`.bsy` or `.csy`, in any case) that this run did not make refuses
// the node, which is then left alone as a locked one. Given back with
// Semaphores_Release.
bool Node_Lock_Acquire(const NetAddress& address, DataDefinition* definition, std::string_view outbound_root,
                       uint16_t default_zone);
inline bool Node_Lock_Acquire(const NetAddress& address, Statement* definition,
                              std::string_view outbound_root, uint16_t default_zone) {
  return Node_Lock_Acquire(address, dynamic_cast<DataDefinition*>(definition), outbound_root, default_zone);
}

// The busy flags this run holds (made by a BINKSEMAPHOR item): they never
// refuse the run's own work.
void Busy_Flag_Held_Here(std::string_view path);
void Busy_Flag_Let_Go(std::string_view path);

// The node's busy flag (`.bsy`) in a Binkley-style outbound, made as a
// mailer makes it, held while this run changes the node's bundles and flow
// files: a mailer that honours it starts no session with the node
// meanwhile and never finds a line whose file is still being made. It is
// taken whatever semaphore data the statement has; a flag this run holds
// already (a BINKSEMAPHOR lock of the same node) counts as taken. Given
// back by Release or when the object ends.
class NodeBusyFlag {
 public:
  NodeBusyFlag() = default;
  NodeBusyFlag(const NodeBusyFlag&) = delete;
  NodeBusyFlag& operator=(const NodeBusyFlag&) = delete;
  ~NodeBusyFlag() { Release(); }
  // Makes the flag of the node under `outbound_root` (its zone and point
  // directories must exist). False when another process holds it, or when
  // it cannot be made; nothing is reported.
  bool Take(std::string_view outbound_root, const NetAddress& address, uint16_t default_zone);
  // Deletes the flag when this object made it.
  void Release();

 private:
  std::string path;
  bool made = false;
};

}  // namespace zelnor
