// The semaphore items that make the node lock.
//
// FDSEMAPHOR <directory> [<first task> [<second task>]]: per-node flag
// files `<crc>.` + grave accent + task digits in the directory; Acquire and
// Release use the second task number, the busy test the first. When it is
// read, the item removes every flag of its two task numbers that it finds
// (a killed run's), so configurations that run at the same time use task
// numbers of their own; at the end it removes the flags it made.
//
// BINKSEMAPHOR <semaphore directory> <outbound directory> [NOMAINZONE]: the
// node's busy flag in the outbound, created only when no flag of the node
// exists in any case; it holds this process's id. Locks nest per address.
#pragma once

#include <list>
#include <string>

#include "base/heap_string.h"
#include "base/pstring.h"
#include "outbound/node_lock.h"

namespace zelnor {

class FdSemaphorItem : public SemaphoreItem {
 public:
  bool FdSemaphor_Item_Init();
  const HeapString* Get_Text() override { return &semaphore_dir; }
  // The busy test on the routing address of the key's message.
  bool Match(uint8_t mode, DataItem& key) override;
  void Done() override;
  bool Acquire(const NetAddress& address) override;
  void Release(const NetAddress& address) override;
  void Release_All() override;

  PString first_task = "ff";
  PString second_task = "fe";
  HeapString semaphore_dir;

 private:
  PString Flag(const NetAddress& address, const PString& task) const;
  // Deletes every plain file of the directory whose extension is the grave
  // accent and one of the two task numbers, whatever its node.
  void Remove_Stale_Flags();
  // Another task's flag of the node, other than `own` and `also_own`.
  bool Other_Flag(const NetAddress& address, std::string_view own, std::string_view also_own) const;
  // Touches the flag, remembering it when this item made it.
  void Make_Flag(const PString& path);
  void Remove_Flag(const PString& path);

  std::list<std::string> made;  // flags this item made and holds
};

class BinkSemaphorItem : public SemaphoreItem {
 public:
  bool BinkSemaphor_Item_Init();
  const HeapString* Get_Text() override { return &semaphore_dir; }
  bool Match(uint8_t mode, DataItem& key) override;
  void Done() override;
  bool Acquire(const NetAddress& address) override;
  void Release(const NetAddress& address) override;
  void Release_All() override;

  HeapString outbound_dir;
  HeapString semaphore_dir;
  bool no_main_zone = false;

 private:
  struct HeldFlag {
    NetAddress address;
    uint16_t count = 0;
    PString name;
  };
  std::list<HeldFlag> held_flags;  // newest first
};

}  // namespace zelnor
