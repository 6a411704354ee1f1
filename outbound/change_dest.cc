/*
 * Moves waiting outbound files from one node to another by renaming them to the name the new
 * node's files have. Init reads the area and the data definition; Execute then takes each data
 * item that has both a pattern and a target address and walks the outbound twice, for packets and
 * for flow files. For every file found, the new address is worked out, both nodes are locked, and
 * Rename_Or_Merge does the move. A file that cannot be locked is left where it is and the walk
 * goes on.
 */
#include "outbound/change_dest.h"

#include "base/address.h"
#include "base/keyword_codes.h"
#include "base/log.h"
#include "core/config_reader.h"
#include "outbound/node_lock.h"
#include "outbound/outbound_names.h"
#include "outbound/outbound_statement_support.h"
#include "outbound/outbound_walk.h"
#include "platform/console.h"

namespace zelnor {

namespace {

// The zero ends the list.
constexpr uint16_t kDestKinds[] = {kStmtREADDRESSLIST, kStmtREADDRESSNAME, kStmtRENAME, 0};

bool Same_Address(const NetAddress& a, const NetAddress& b) {
  return a.zone == b.zone && a.net == b.net && a.node == b.node && a.point == b.point;
}

}  // namespace

bool ChangeDestStatement::ChangeDest_Init(uint16_t statement_code, Statement* scope) {
  if (!Action_Init(statement_code, scope)) return false;
  if (!Read_Bink_Area(*this, statement_code, outbound_area)) return false;
  if (!Read_Node_Data(statement_code, kDestKinds, scope, node_data)) return false;
  data_reference = node_data;
  CurrentReader->NextStatement();
  return true;
}

bool ChangeDestStatement::Execute(Message&) {
  Console_Line_End();
  Console_Write("Change_dest");
  Console_Line_End();
  for (DataItem* item = node_data->First_Item(); item != nullptr; item = item->Data_Item_Next()) {
    const NetAddress* pattern = item->Get_Address();
    const NetAddress* target = item->Get_Second_Address();
    // An item needs both addresses; one that lacks either changes nothing.
    if (pattern == nullptr || target == nullptr) continue;
    const NetAddress from = *pattern, to = *target;
    Change_Files(from, to, true);
    Change_Files(from, to, false);
  }
  return true;
}

void ChangeDestStatement::Change_Files(const NetAddress& pattern, const NetAddress& target, bool packets) {
  BinkArea& area = *outbound_area;
  OutboundSearch search;
  search.address_pattern = pattern;
  // The "?" stands for the flavour letter, so files of every flavour are moved and keep their
  // letter.
  search.extension_pattern = packets ? "?UT" : "?LO";
  search.since_time = 0;
  search.restart_zones = true;
  while (Find_Next_Outbound_File(search, area.Place())) {
    if (search.found_extension.size() != 3) continue;
    const NetAddress node = search.found_address;
    NetAddress moved = node;
    // The merge starts from the found node, so parts the target leaves open stay as they are: a
    // target that gives only node 5 turns 2:280/10 into 2:280/5.
    Address_Merge(target, moved);
    // Equal addresses mean the file is already in place; going on would lock one node twice and
    // rename a file to itself.
    if (Same_Address(moved, node)) continue;
    PString new_base = Outbound_Name(area.outbound_root.view(), moved, area.Default_Zone());
    if (new_base.empty()) continue;
    if (!Node_Lock_Acquire(node, area.semaphore_data, area.outbound_root.view(), area.Default_Zone()))
      continue;
    if (!Node_Lock_Acquire(moved, area.semaphore_data, area.outbound_root.view(), area.Default_Zone())) {
      // The first lock must not outlive this round, or the node would stay locked after the file
      // was skipped.
      Semaphores_Release(node, area.semaphore_data);
      continue;
    }
    const PString old_name = search.found_path;
    PString new_name = new_base;
    new_name += ".";
    new_name += Lower_Text(search.found_extension.view());
    PString line = "Changing Dest : ";
    line += Address_To_Str(node);
    line += " to ";
    line += Address_To_Str(moved);
    Log_Line(line.view(), '/');
    line = " ";
    line += old_name;
    line += " to ";
    line += new_name;
    Log_Line(line.view(), '@');
    Rename_Or_Merge(old_name.view(), new_name.view(), node, packets);
    // Released in the reverse order of locking, and only after the rename is done.
    Semaphores_Release(moved, area.semaphore_data);
    Semaphores_Release(node, area.semaphore_data);
  }
}

}  // namespace zelnor
