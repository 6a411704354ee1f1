#include "outbound/node_lock.h"

namespace zelnor {

bool Semaphores_Acquire(const NetAddress& address, DataDefinition* definition) {
  if (definition == nullptr) return true;
  const NetAddress copy = address;
  for (DataItem* item = definition->First_Item(); item != nullptr; item = item->Data_Item_Next()) {
    auto* semaphore = dynamic_cast<SemaphoreItem*>(item);
    if (semaphore == nullptr || semaphore->Acquire(copy)) continue;
    for (DataItem* taken = definition->First_Item(); taken != item; taken = taken->Data_Item_Next())
      if (auto* held = dynamic_cast<SemaphoreItem*>(taken)) held->Release(copy);
    return false;
  }
  return true;
}

void Semaphores_Release(const NetAddress& address, DataDefinition* definition) {
  if (definition == nullptr) return;
  const NetAddress copy = address;
  for (DataItem* item = definition->First_Item(); item != nullptr; item = item->Data_Item_Next())
    if (auto* semaphore = dynamic_cast<SemaphoreItem*>(item)) semaphore->Release(copy);
}

}  // namespace zelnor
