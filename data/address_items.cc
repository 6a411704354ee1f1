/*
 * Fills each item from the words left on its line, in a fixed order through the shared
 * CurrentReader, and later tests a key item against it. An initialiser returns false at the first
 * required word it cannot read and leaves the fields already set as they are. Address tests pass
 * the caller's mode to Address_List_Match, except for PointItem, which uses Address_Match.
 * RoutingItem also keeps the outcome of its last Match for Get_Second_Address to read.
 */
#include "data/address_items.h"

#include <algorithm>

#include "base/address.h"
#include "base/pstring.h"
#include "base/wildcard.h"
#include "core/config_reader.h"
#include "data/address_list_match.h"

namespace zelnor {

namespace {

constexpr uint16_t kDomainMax = 255;

bool Read_Address(NetAddress& address) {
  bool at_end = false;
  return CurrentReader->GetAddress(address, at_end);
}

// Bits only accumulate: 0x01 merged with 0x04 gives 0x05, and a repeated word changes nothing.
void Add_Set(AttributeSet& into, const AttributeSet& from) {
  for (std::size_t i = 0; i < sizeof into.bits; ++i)
    into.bits[i] = static_cast<uint8_t>(into.bits[i] | from.bits[i]);
}

}  // namespace

// --- ADDRESS, READDRESSLIST ---

bool AddressItem::Address_Item_Init() { return Read_Address(address); }

bool AddressItem::Match(uint8_t mode, DataItem& key) {
  const NetAddress* a = key.Get_Address();
  return a != nullptr && Address_List_Match(*a, address, mode);
}

bool ReaddressListItem::ReaddressList_Item_Init() { return Read_Address(address) && Read_Address(target); }

// --- ROUTING ---

bool RoutingItem::Routing_Item_Init() {
  attributes.clear();
  negated_attributes.clear();
  AttributeSet set;
  AttributeSet negated;
  bool at_end = false;
  // The loop may read no word at all, since attributes are optional here. Whatever ends it must
  // then be readable as the target address.
  while (CurrentReader->GetAttribute(set, negated, at_end)) {
    Add_Set(attributes, set);
    Add_Set(negated_attributes, negated);
  }
  if (!Read_Address(address)) return false;
  NetAddress pattern;
  while (CurrentReader->GetAddress(pattern, at_end)) patterns.push_back(pattern);
  // A word that is no address leaves the line unfinished.
  return at_end;
}

bool RoutingItem::Match(uint8_t mode, DataItem& key) {
  // Reset before any return, so a failed match cannot leave the region or hub of an earlier key
  // behind.
  resolved_target = NetAddress{};
  resolved_hub = kAnyWord;
  resolved_region = kAnyWord;
  const NetAddress* a = key.Get_Address();
  if (a == nullptr) return false;
  for (const NetAddress& pattern : patterns) {
    if (!Address_List_Match(*a, pattern, mode)) continue;
    // Both lookups start from the key's address, not from the pattern, and run only for target
    // parts written as kNotGivenWord.
    if (address.net == kNotGivenWord) resolved_region = Active_Region_Of_Net(*a);
    if (address.node == kNotGivenWord) resolved_hub = Active_Hub_Of_Node(*a);
    return true;
  }
  return false;
}

// Works on a copy, so address stays as written for the next key. If the net is given, the node is
// kNotGivenWord and Match found hub 100, only the node changes, to 100. The result points into
// this item and is overwritten by the next call or Match.
const NetAddress* RoutingItem::Get_Second_Address() {
  resolved_target = address;
  if (resolved_target.net == kNotGivenWord) resolved_target.net = resolved_region;
  if (resolved_target.node == kNotGivenWord) resolved_target.node = resolved_hub;
  return &resolved_target;
}

// --- SYSTEM ---

bool SystemItem::System_Item_Init() {
  if (!Read_Address(address)) return false;
  PString text;
  if (!CurrentReader->GetString(text, kDomainMax)) return false;
  domain = New_Str(text.view());
  uint16_t count = 0;
  // Counting first separates a line without zones from one with them; once counted, a number that
  // cannot be read fails the whole item.
  if (CurrentReader->CountNumbers(count) && count > 0) {
    has_zones = true;
    zones.reserve(count);
    for (uint16_t i = 0; i < count; ++i) {
      int16_t zone = 0;
      bool at_end = false;
      if (!CurrentReader->GetNumber(zone, at_end)) return false;
      // The cast keeps the 16 bits, so a value of -1 would be stored as 65535.
      zones.push_back(static_cast<uint16_t>(zone));
    }
  }
  return true;
}

bool SystemItem::Match(uint8_t mode, DataItem& key) {
  const NetAddress* a = key.Get_Address();
  return a != nullptr && Address_List_Match(*a, address, mode);
}

bool SystemItem::Serves_Zone(uint16_t zone) const {
  return has_zones && std::find(zones.begin(), zones.end(), zone) != zones.end();
}

// --- POINT ---

bool PointItem::Point_Item_Init() {
  // Zone, net and node are wildcards, so the point number alone decides the address test.
  address = NetAddress{kAnyWord, kAnyWord, kAnyWord, 0};
  int16_t point = 0;
  bool at_end = false;
  if (!CurrentReader->GetNumber(point, at_end)) return false;
  address.point = static_cast<uint16_t>(point);
  if (!CurrentReader->Get2D4D(is_2d)) return false;
  PString text;
  if (!CurrentReader->GetRestOfLine(text)) return false;
  name = New_Str(text.view());
  return true;
}

bool PointItem::Match(uint8_t mode, DataItem& key) {
  const NetAddress* a = key.Get_Address();
  if (a == nullptr) return true;
  // A fitting point is enough by itself; the name is tried only after it fails, and only in a
  // non-zero mode.
  if (Address_Match(address, *a, false)) return true;
  if (mode == 0) return false;
  const HeapString* key_name = key.Get_Name();
  if (key_name == nullptr || key_name->absent()) return false;
  return SharedWildcardMatcher.Match(name.view(), key_name->view());
}

// --- ATTRIBUTE, ADDRESSATTR ---

bool AttributeItem::Read_Attribute_Words() {
  attributes.clear();
  negated_attributes.clear();
  AttributeSet set;
  AttributeSet negated;
  bool at_end = false;
  int words = 0;
  while (CurrentReader->GetAttribute(set, negated, at_end)) {
    Add_Set(attributes, set);
    Add_Set(negated_attributes, negated);
    ++words;
  }
  // The line must end after the words; a word that is no attribute fails.
  return words > 0 && at_end;
}

bool AttributeItem::Attributes_Fit(const AttributeSet& key_set) const {
  // With required bits 0x05, a key of 0x07 passes because no required bit is absent; a negated
  // 0x02 would still reject it.
  for (std::size_t i = 0; i < sizeof key_set.bits; ++i) {
    if ((attributes.bits[i] & ~key_set.bits[i]) != 0) return false;
    if ((negated_attributes.bits[i] & key_set.bits[i]) != 0) return false;
  }
  return true;
}

bool AttributeItem::Attribute_Item_Init() { return Read_Attribute_Words(); }

bool AttributeItem::Match(uint8_t, DataItem& key) {
  const AttributeSet* set = key.Get_Attributes();
  return set != nullptr && Attributes_Fit(*set);
}

bool AddressAttrItem::AddressAttr_Item_Init() { return Read_Address(address) && Read_Attribute_Words(); }

bool AddressAttrItem::Match(uint8_t mode, DataItem& key) {
  const NetAddress* a = key.Get_Address();
  if (a == nullptr) return false;
  bool ok = Address_List_Match(*a, address, mode);
  if (mode != 0 || !ok) return ok;
  const AttributeSet* set = key.Get_Attributes();
  return set == nullptr || Attributes_Fit(*set);
}

}  // namespace zelnor
