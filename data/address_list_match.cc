#include "data/address_list_match.h"

#include "base/address.h"
#include "core/statement_module.h"

namespace zelnor {

NodelistWordReader Read_Nodelist_Region = nullptr;
NodelistWordReader Read_Nodelist_Hub = nullptr;

namespace {

uint16_t Ask_Active(NodelistWordReader reader, const NetAddress& address) {
  if (reader == nullptr) return kAnyWord;
  for (NodelistNode* node = ActiveNodelists; node != nullptr; node = node->next) {
    if (node->item == nullptr) continue;
    uint16_t answer = reader(address, *node->item);
    if (answer != kAnyWord) return answer;
  }
  return kAnyWord;
}

// A pattern word matches a value word when equal or when the pattern's word
// is `*`; the value's words never act as wildcards.
bool Word_Fits(uint16_t pattern, uint16_t value) { return pattern == kAnyWord || pattern == value; }

}  // namespace

uint16_t Active_Region_Of_Net(const NetAddress& address) { return Ask_Active(Read_Nodelist_Region, address); }

uint16_t Active_Hub_Of_Node(const NetAddress& address) { return Ask_Active(Read_Nodelist_Hub, address); }

bool Address_List_Match(const NetAddress& address, const NetAddress& pattern, uint8_t mode) {
  if (ActiveNodelists == nullptr) return Address_Match(pattern, address, mode != 0);

  NetAddress value = address;  // Y in the node and point forms
  NetAddress pat = pattern;    // X

  if (!Word_Fits(pat.zone, value.zone)) return false;

  // Node forms.
  if (pat.node == kNotGivenWord) {
    if (pat.point == kNotGivenWord && pat.net == kNotGivenWord && pat.zone == kAnyWord) {
      // The net whose number is the zone's.
      pat.net = value.zone;
      pat.point = kAnyWord;
    } else {
      uint16_t region = Active_Region_Of_Net(value);
      if (region != kAnyWord) {
        if (pat.point == kNotGivenWord && pat.net == kAnyWord) {
          // A net that is its region's own net.
          pat.net = region;
          pat.point = kAnyWord;
        } else {
          // The pattern's net names a region.
          value.net = region;
        }
      }
    }
    pat.node = kAnyWord;
  }

  if (!Word_Fits(pat.net, value.net)) return false;

  // Point form: the hub and the nodes listed under it.
  if (pat.point == kNotGivenWord) {
    uint16_t hub = Active_Hub_Of_Node(address);
    if (hub != kAnyWord) value.node = hub;
    pat.point = kAnyWord;
  }

  if (!Word_Fits(pat.node, value.node)) return false;
  if (mode != 0) return true;
  return Word_Fits(pat.point, value.point);
}

}  // namespace zelnor
