/*
 * Changes the flavour letter in the names of waiting outbound files. For each data item with an
 * address, Execute gets one target letter from the item's attributes and a list of source letters
 * from its negated ones. Change_Letter then runs for each source, once for packets and once for
 * flow files, and renames or merges what the outbound walk finds while holding the node's lock.
 * Letters are handled in packet form, with "o" for normal, until Change_Letter turns them into the
 * flow file form.
 */
#include "outbound/change_flavour.h"

#include "base/address.h"
#include "base/keyword_codes.h"
#include "base/log.h"
#include "core/config_reader.h"
#include "outbound/node_lock.h"
#include "outbound/outbound_statement_support.h"
#include "outbound/outbound_walk.h"
#include "platform/console.h"

namespace zelnor {

namespace {

constexpr uint16_t kFlavourKinds[] = {kStmtADDRESSATTR, kStmtROUTING, 0};

struct LetterOf {
  uint16_t attribute;
  char letter;
};

}  // namespace

// With CRASH and IMM both set, "c" is replaced by "i". NORMAL stands first in the table, so it
// never overrides another flavour.
char Change_Flavour_Target(const AttributeSet* attributes) {
  // Each hit replaces the letter: the later ones win.
  static constexpr LetterOf kOrder[] = {
      {kAttrNORMAL, 'o'}, {kAttrCRASH, 'c'}, {kAttrIMM, 'i'}, {kAttrHOLD, 'h'}, {kAttrDIR, 'd'}};
  char target = 'o';
  // No attribute set gives the same answer as a set without a flavour: normal.
  if (attributes == nullptr) return target;
  for (const LetterOf& l : kOrder)
    if (attributes->has(l.attribute)) target = l.letter;
  return target;
}

// The result follows the table, not the order in the configuration: NORMAL and HOLD give "ho". A
// letter appears at most once, and an empty result means the item changes nothing.
std::string Change_Flavour_Sources(const AttributeSet* negated) {
  static constexpr LetterOf kOrder[] = {
      {kAttrDIR, 'd'}, {kAttrCRASH, 'c'}, {kAttrIMM, 'i'}, {kAttrHOLD, 'h'}, {kAttrNORMAL, 'o'}};
  std::string sources;
  if (negated == nullptr) return sources;
  for (const LetterOf& l : kOrder)
    if (negated->has(l.attribute)) sources += l.letter;
  return sources;
}

bool ChangeFlavourStatement::ChangeFlavour_Init(uint16_t statement_code, Statement* scope) {
  if (!Action_Init(statement_code, scope)) return false;
  if (!Read_Bink_Area(*this, statement_code, outbound_area)) return false;
  if (!Read_Node_Data(statement_code, kFlavourKinds, scope, node_data)) return false;
  data_reference = node_data;
  CurrentReader->NextStatement();
  return true;
}

bool ChangeFlavourStatement::Execute(Message&) {
  Console_Line_End();
  Console_Write("Changeflavour");
  Console_Line_End();
  for (DataItem* item = node_data->First_Item(); item != nullptr; item = item->Data_Item_Next()) {
    const NetAddress* pattern = item->Get_Address();
    if (pattern == nullptr) continue;
    const NetAddress address = *pattern;
    const char target = Change_Flavour_Target(item->Get_Attributes());
    for (char source : Change_Flavour_Sources(item->Get_Negated_Attributes())) {
      // A file that has the target letter already would be renamed to itself. Skipping it also
      // means that files changed for one source are not picked up again for a later source of the
      // same item.
      if (source == target) continue;
      Change_Letter(address, source, target, true);
      Change_Letter(address, source, target, false);
    }
  }
  return true;
}

void ChangeFlavourStatement::Change_Letter(const NetAddress& pattern, char source, char target,
                                           bool packets) {
  // A normal packet ends in "out" but a normal flow file in "flo", so "o" becomes "f" here. This
  // comes after the caller's comparison and maps both sides alike, so source and target still
  // differ.
  if (!packets) {
    if (source == 'o') source = 'f';
    if (target == 'o') target = 'f';
  }
  BinkArea& area = *outbound_area;
  OutboundSearch search;
  search.address_pattern = pattern;
  search.extension_pattern = "";
  search.extension_pattern += source;
  search.extension_pattern += packets ? "ut" : "lo";
  search.since_time = 0;
  search.restart_zones = true;
  while (Find_Next_Outbound_File(search, area.Place())) {
    // A three-character extension is what the cutting below relies on: one letter replaced, two
    // kept.
    if (search.found_extension.size() != 3) continue;
    const NetAddress node = search.found_address;
    const PString address = Address_To_Str(node);
    // A locked node is logged and passed over; the walk goes on with the next file.
    if (!Node_Lock_Acquire(node, area.semaphore_data, area.outbound_root.view(), area.Default_Zone())) {
      PString line = " Changeflavour : SESSION with ";
      line += address;
      line += " skipping";
      Log_Line(line.view(), 'P');
      continue;
    }
    const PString old_name = search.found_path;
    // The new name is made in lower case, whatever the old one's case.
    PString new_name = old_name;
    std::size_t dot = new_name.view().find_last_of('.');
    // Everything up to and including the last dot is kept and the extension is built anew: with
    // target "c", "00010002.OUT" becomes "00010002.cut".
    new_name.truncate(dot + 1);
    new_name += target;
    new_name += Lower_Text(search.found_extension.view().substr(1));
    PString line = "Changing Flavour for ";
    line += address;
    Log_Line(line.view(), '/');
    line = " ";
    line += old_name;
    line += " to ";
    line += new_name;
    Log_Line(line.view(), '@');
    Rename_Or_Merge(old_name.view(), new_name.view(), node, packets);
    Semaphores_Release(node, area.semaphore_data);
  }
}

}  // namespace zelnor
