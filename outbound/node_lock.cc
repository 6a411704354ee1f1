#include "outbound/node_lock.h"

#include <string>
#include <vector>

#include "base/file_access.h"
#include "base/file_ops.h"
#include "outbound/outbound_names.h"
#include "platform/environment.h"
#include "platform/file_name_match.h"
#include "platform/file_stat.h"
#include "platform/path_ops.h"

namespace zelnor {

namespace {

std::vector<std::string>& Held_Here() {
  static std::vector<std::string> held;
  return held;
}

bool Is_Held_Here(std::string_view path) {
  for (const std::string& held : Held_Here())
    if (Names_Equal_Nocase(held, path)) return true;
  return false;
}

// The node's files in the outbound without "." and extension, as
// Outbound_Name gives them, but making no directory: a zone or point
// directory that does not exist holds no flag.
PString Node_Base(std::string_view root, const NetAddress& address, uint16_t default_zone) {
  PString path = Zone_Directory(root, address.zone, default_zone);
  if (path.empty()) return path;
  PString node = Hex_Digits(address.net, 4);
  node += Hex_Digits(address.node, 4).view();
  if (address.point != 0) {
    path += node;
    path += ".pnt/";
    path += Hex_Digits(address.point, 8).view();
  } else {
    path += node;
  }
  return path;
}

// A flag of the node that a mailer made: it is in session with the node
// (.bsy) or calling it (.csy).
bool Foreign_Busy_Flag(std::string_view root, const NetAddress& address, uint16_t default_zone) {
  PString base = Node_Base(root, address, default_zone);
  if (base.empty()) return false;
  for (const char* extension : {".bsy", ".csy"}) {
    PString flag = base;
    flag += extension;
    if (flag.size() != base.size() + 4) return false;  // would not fit
    if (File_Exists(flag.view(), 0x27, 0) && !Is_Held_Here(flag.view())) return true;
  }
  return false;
}

// A busy flag holding the id of a process that no longer runs.
bool Stale_Flag(const std::string& path) {
  FileRec f;
  if (!File_Open_Wait(f, path, OpenReadDenyNone)) return false;
  char buffer[32] = {};
  uint32_t done = 0;
  Block_Read(f, buffer, sizeof buffer - 1, done);
  File_Close(f, path);
  std::size_t digits = 0;
  while (digits < done && buffer[digits] >= '0' && buffer[digits] <= '9') ++digits;
  // Only a number a process id can be.
  if (digits == 0 || digits > 9) return false;
  const long pid = std::stol(std::string(buffer, digits));
  return pid > 0 && pid != Process_Id() && !Process_Alive(pid);
}

}  // namespace

void Busy_Flag_Held_Here(std::string_view path) { Held_Here().emplace_back(path); }

void Busy_Flag_Let_Go(std::string_view path) {
  auto& held = Held_Here();
  for (auto it = held.begin(); it != held.end(); ++it) {
    if (*it != path) continue;
    held.erase(it);
    return;
  }
}

bool Node_Lock_Acquire(const NetAddress& address, DataDefinition* definition, std::string_view outbound_root,
                       uint16_t default_zone) {
  if (definition != nullptr) return Semaphores_Acquire(address, definition);
  return !Foreign_Busy_Flag(outbound_root, address, default_zone);
}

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

bool NodeBusyFlag::Take(std::string_view outbound_root, const NetAddress& address, uint16_t default_zone) {
  Release();
  PString base = Node_Base(outbound_root, address, default_zone);
  if (base.empty()) return false;
  path = std::string(base.view()) + ".bsy";
  if (Is_Held_Here(path)) return true;
  // A mailer calling the node announces it so.
  if (Platform_Exact_Entry(std::string(base.view()) + ".csy").exists) return false;
  // The flag holds this process's id, as binkd's does: a flag whose
  // process has gone (a run that was killed) is stale and taken over.
  const std::string id = std::to_string(Process_Id());
  for (int tries = 0; tries < 2; ++tries) {
    if (File_Create_New_With(path, id)) {
      made = true;
      Busy_Flag_Held_Here(path);
      return true;
    }
    if (tries > 0 || !Stale_Flag(path) || Platform_Delete_Own(path) != 0) break;
  }
  // The flag of a BINKSEMAPHOR lock of this run, named through another
  // spelling of the outbound.
  FileTimes flag;
  if (Platform_File_Times(path, flag) != 0) return false;
  for (const std::string& held : Held_Here()) {
    FileTimes other;
    if (Platform_File_Times(held, other) == 0 && other.identity == flag.identity) return true;
  }
  return false;
}

void NodeBusyFlag::Release() {
  if (!made) return;
  made = false;
  Busy_Flag_Let_Go(path);
  if (Platform_Delete_Own(path) != 0) File_Delete_Wait(path);
}

}  // namespace zelnor
