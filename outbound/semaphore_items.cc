/*
 * Marks nodes as in use through flag files on disk, in two schemes that share one interface. The
 * init methods read their words from the configuration and must succeed before the other methods
 * run, as those build file names from the directories read there. The first scheme writes its own
 * flag and then looks for flags of other tasks; the second lets the creation of one file decide.
 * Both remember what they made in a list, and releasing goes by that list, so foreign flags stay.
 * Match answers true for a busy node, and Done drops whatever is still held.
 */
#include "outbound/semaphore_items.h"

#include "base/address.h"
#include "base/file_access.h"
#include "base/file_info.h"
#include "base/file_ops.h"
#include "base/globals.h"
#include "base/log.h"
#include "base/numbers.h"
#include "base/strings.h"
#include "core/config_reader.h"
#include "core/message.h"
#include "outbound/outbound_names.h"
#include "platform/dir_search.h"
#include "platform/environment.h"

namespace zelnor {

namespace {

constexpr uint16_t kErrorDataDefinition = 355;
constexpr uint16_t kDirectoryMax = 254;

// Ignores case, so a flag left as .`FE counts as task fe. The sizes are compared first, which
// keeps b[i] in range.
bool Same_Name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Char_Upper(a[i]) != Char_Upper(b[i])) return false;
  return true;
}

// The result points into `path`, which must outlive it. A path without a separator comes back
// whole.
std::string_view Name_Of(std::string_view path) {
  std::size_t cut = path.find_last_of("/\\");
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

// Reads a directory word, ends it with a separator and, when `check`,
// has Check_Path accept it.
bool Read_Directory(HeapString& dir, bool check) {
  PString word;
  if (!Get_Whole_Word(word, kDirectoryMax)) return false;
  Add_Backslash(word);
  // `dir` is set even when the check then fails, so callers must go by the return value. DebugRun
  // skips Check_Path.
  dir = New_Str(word.view());
  return !check || DebugRun || Check_Path(word.view());
}

// Null when the key has no message; both Match methods then answer false, not busy.
const NetAddress* Routing_Address(DataItem& key) {
  Message* message = key.Get_Message();
  return message != nullptr ? &message->route_to : nullptr;
}

}  // namespace

// --- FDSEMAPHOR ---

bool FdSemaphorItem::FdSemaphor_Item_Init() {
  first_task = "ff";
  second_task = "fe";
  if (!Read_Directory(semaphore_dir, true)) return false;
  PString* tasks[] = {&first_task, &second_task};
  for (PString* task : tasks) {
    PString word;
    // Words fill the tasks in order and a missing one keeps its default: with only 10 on the line
    // the tasks are 0a and fe.
    if (!CurrentReader->GetWord(word, 255)) break;
    int32_t value = 0;
    // At most three digits keeps `value` at 999 or below, so the sum can't overflow.
    bool digits = !word.empty() && word.size() <= 3;
    for (char c : word.view()) {
      digits = digits && c >= '0' && c <= '9';
      if (!digits) break;  // a longer or other word is no number at all
      value = value * 10 + (c - '0');
    }
    // 300 is all digits but would not fit the two hex digits of a flag name. Returning here also
    // means that a bad line deletes no flags.
    if (!digits || value < 0 || value > 255) {
      Report_Error(kErrorDataDefinition, word.view());
      return false;
    }
    *task = Hex_Digits(static_cast<uint32_t>(value), 2);
  }
  // A check of the configuration alone leaves the directory as it is.
  if (!DebugRun) Remove_Stale_Flags();
  return true;
}

void FdSemaphorItem::Remove_Stale_Flags() {
  PString mask(semaphore_dir.view());
  mask += "*.`*";
  DirSearch search;
  if (search.First(mask.view(), 0x27) != 0) return;
  for (const FoundEntry& e : search.Entries()) {
    if ((e.attributes & 0x10) != 0) continue;
    std::string_view name = e.name;
    std::size_t dot = name.find_last_of('.');
    // From the dot on, a flag has four characters: in 12345678.`01 the size is 12 and the dot is
    // at 8. 12345678.`1 leaves three and is passed over.
    if (dot == std::string_view::npos || name.size() - dot != 4 || name[dot + 1] != '`') continue;
    std::string_view task = name.substr(dot + 2);
    if (!Same_Name(task, first_task.view()) && !Same_Name(task, second_task.view())) continue;
    // Uses the name as found, since .`FE and .`fe are different files where the file system tells
    // case apart.
    PString path(semaphore_dir.view());
    path += name;
    File_Delete_Wait(path.view());
  }
}

PString FdSemaphorItem::Flag(const NetAddress& address, const PString& task) const {
  PString path(semaphore_dir.view());
  path += Address_Crc_Name(address);
  path += ".`";
  path += task;
  return path;
}

bool FdSemaphorItem::Other_Flag(const NetAddress& address, std::string_view own,
                                std::string_view also_own) const {
  PString mask(semaphore_dir.view());
  mask += Address_Crc_Name(address);
  mask += ".`*";
  DirSearch search;
  if (search.First(mask.view(), 0x20) != 0) return false;
  // Entries carry bare names, so the full paths are cut down first. Acquire passes both of the
  // item's flags; Match passes its own twice, so there the second task's flag counts as another.
  for (const FoundEntry& e : search.Entries())
    if (!Same_Name(e.name, Name_Of(own)) && !Same_Name(e.name, Name_Of(also_own))) return true;
  return false;
}

void FdSemaphorItem::Make_Flag(const PString& path) {
  // Looked up before the touch: a flag that was already there is not added to `made`, and
  // Remove_Flag will leave it alone. The second look catches a touch that failed.
  bool existed = File_Exists(path.view(), 0x27, 0);
  File_Touch(path.view());
  if (!existed && File_Exists(path.view(), 0x27, 0)) made.emplace_back(path.view());
}

void FdSemaphorItem::Remove_Flag(const PString& path) {
  for (auto it = made.begin(); it != made.end(); ++it) {
    if (*it != path.view()) continue;
    made.erase(it);
    if (File_Exists(path.view(), 0x27, 0)) File_Delete_Wait(path.view());
    return;
  }
}

bool FdSemaphorItem::Acquire(const NetAddress& address) {
  // The flag is written before the search. Two tasks with different numbers that start together
  // may both be refused, but neither misses the other's flag.
  PString own = Flag(address, second_task);
  bool held_before = false;
  // A refusal must not remove the flag of an earlier hold on the same node.
  for (const std::string& f : made) held_before = held_before || f == own.view();
  Make_Flag(own);
  if (!Other_Flag(address, own.view(), Flag(address, first_task).view())) return true;
  // Refused: nothing of this attempt stays behind.
  if (!held_before) Remove_Flag(own);
  return false;
}

// Holds are not counted: after two Acquires of a node, the first Release removes the flag.
void FdSemaphorItem::Release(const NetAddress& address) { Remove_Flag(Flag(address, second_task)); }

void FdSemaphorItem::Release_All() {
  while (!made.empty()) Remove_Flag(PString(made.front()));
}

bool FdSemaphorItem::Match(uint8_t, DataItem& key) {
  const NetAddress* address = Routing_Address(key);
  if (address == nullptr) return false;
  PString own = Flag(*address, first_task);
  Make_Flag(own);
  // A node found free keeps the first task's flag until Release_All, as Release removes only the
  // second task's.
  if (!Other_Flag(*address, own.view(), own.view())) return false;
  Remove_Flag(own);
  return true;
}

void FdSemaphorItem::Done() { Release_All(); }

// --- BINKSEMAPHOR ---

bool BinkSemaphorItem::BinkSemaphor_Item_Init() {
  held_flags.clear();
  no_main_zone = false;
  if (!Read_Directory(semaphore_dir, true)) return false;
  if (!Read_Directory(outbound_dir, false)) return false;
  PString word;
  if (CurrentReader->GetWord(word, 255)) {
    if (!Same_Name(word.view(), "NOMAINZONE")) return false;
    no_main_zone = true;
  }
  return true;
}

bool BinkSemaphorItem::Acquire(const NetAddress& address) {
  // A node already held only counts up and the disk is not touched; two Acquires need two Releases
  // before the flag goes.
  for (HeldFlag& held : held_flags) {
    if (!Address_Match(held.address, address, false)) continue;
    ++held.count;
    return true;
  }
  // With main zone 2, node 2:280/5 gets 01180005.bsy in the outbound itself (280 is hex 118). Zone
  // 0 stands for no main zone, and the same flag goes to the directory with .002 added.
  PString name = Busy_Flag_Name(outbound_dir.view(), address, no_main_zone ? 0 : MainAddress.zone);
  if (name.empty()) return false;
  // Made only when no flag of the node exists, in any case; it tells who
  // holds it, as mailers write their own.
  std::string content = std::to_string(Process_Id()) + "\n";
  // On failure nothing is listed, so a later Release can't delete someone else's flag.
  if (!File_Create_New_With(name.view(), content)) return false;
  held_flags.push_front(HeldFlag{address, 1, name});
  Busy_Flag_Held_Here(name.view());
  return true;
}

void BinkSemaphorItem::Release(const NetAddress& address) {
  for (auto it = held_flags.begin(); it != held_flags.end(); ++it) {
    if (!Address_Match(it->address, address, false)) continue;
    if (--it->count == 0) {
      File_Delete_Wait(it->name.view());
      Busy_Flag_Let_Go(it->name.view());
      // Erased last, as both calls above read the name from this entry. The return that follows
      // keeps the loop from advancing a dead iterator.
      held_flags.erase(it);
    }
    return;
  }
}

// Drops every flag whatever its count, so nested holds end here too.
void BinkSemaphorItem::Release_All() {
  for (HeldFlag& held : held_flags) {
    File_Delete_Wait(held.name.view());
    Busy_Flag_Let_Go(held.name.view());
  }
  held_flags.clear();
}

bool BinkSemaphorItem::Match(uint8_t, DataItem& key) {
  const NetAddress* address = Routing_Address(key);
  // The test takes the lock: a free node is held, or counted once more, until it is released.
  return address != nullptr && !Acquire(*address);
}

void BinkSemaphorItem::Done() { Release_All(); }

}  // namespace zelnor
