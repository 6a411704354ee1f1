// The address kinds of data items: ADDRESS, READDRESSLIST, ROUTING, SYSTEM,
// POINT, ATTRIBUTE and ADDRESSATTR.
//
// Each item is read from the rest of its line through current_reader by its
// constructor, which answers false on a line it cannot read and reports
// nothing itself; the DATA statement reports the line.
#pragma once

#include <cstdint>
#include <vector>

#include "base/heap_string.h"
#include "base/types.h"
#include "core/data_item.h"

namespace zelnor {

// ADDRESS: one address pattern.
class AddressItem : public DataItem {
 public:
  // Address_Item_Init: the pattern.
  bool Address_Item_Init();
  const NetAddress* Get_Address() override { return &address; }
  // Address_Item_Match: the key's address against the pattern.
  bool Match(uint8_t mode, DataItem& key) override;

  NetAddress address;
};

// READDRESSLIST: a pattern and the address mail for it goes to instead.
class ReaddressListItem : public AddressItem {
 public:
  // ReaddressList_Item_Init: the pattern, then the target; both required.
  bool ReaddressList_Item_Init();
  const NetAddress* Get_Second_Address() override { return &target; }

  NetAddress target;
};

// ROUTING: attribute words, the route target, then the patterns the target
// serves. `address` holds the target as written.
class RoutingItem : public AddressItem {
 public:
  // Routing_Item_Init: true only when the line ended after the patterns.
  bool Routing_Item_Init();
  // The target with its `#` parts resolved by the last Match (0xFFFF in a
  // part that was not resolved). Read it right after that Match.
  const NetAddress* Get_Second_Address() override;
  const AttributeSet* Get_Attributes() override { return &attributes; }
  const AttributeSet* Get_Negated_Attributes() override { return &negated_attributes; }
  // Routing_Item_Match: the first pattern that matches decides; its region
  // and hub are looked up for the target's `#` parts.
  bool Match(uint8_t mode, DataItem& key) override;

  std::vector<NetAddress> patterns;
  NetAddress resolved_target;
  uint16_t resolved_hub = kAnyWord;
  uint16_t resolved_region = kAnyWord;
  AttributeSet attributes;
  AttributeSet negated_attributes;
};

// SYSTEM: one of this system's addresses, its domain (case kept) and the
// zones it serves. Without zones it serves none.
class SystemItem : public DataItem {
 public:
  // System_Item_Init: address, domain, then any zone numbers.
  bool System_Item_Init();
  const NetAddress* Get_Address() override { return &address; }
  // System_Item_Match: the key's address against the item's.
  bool Match(uint8_t mode, DataItem& key) override;
  // True when the zone list holds the zone.
  bool Serves_Zone(uint16_t zone) const;

  NetAddress address;
  HeapString domain;
  // None (no zones given) or the zones; has_zones tells which.
  std::vector<uint16_t> zones;
  bool has_zones = false;
};

// POINT: a point number, 2D or 4D, and a name pattern.
class PointItem : public DataItem {
 public:
  // Point_Item_Init: point, 2D/4D, the rest of the line as the name.
  bool Point_Item_Init();
  const NetAddress* Get_Address() override { return &address; }
  const HeapString* Get_Name() override { return &name; }
  // Point_Item_Match: the point decides; under `~` also the key's name.
  bool Match(uint8_t mode, DataItem& key) override;

  NetAddress address;  // *:*/*.point
  HeapString name;
  bool is_2d = false;
};

// ATTRIBUTE: attributes a message must have and (`!`) must not have.
class AttributeItem : public DataItem {
 public:
  // Attribute_Item_Init: at least one attribute word, up to the line end.
  bool Attribute_Item_Init();
  const AttributeSet* Get_Attributes() override { return &attributes; }
  const AttributeSet* Get_Negated_Attributes() override { return &negated_attributes; }
  // Attribute_Item_Match: the key's attributes against both sets.
  bool Match(uint8_t mode, DataItem& key) override;

 protected:
  // The attribute words up to the line end; at least one.
  bool Read_Attribute_Words();
  // Every attribute of the set is in the key's and none of the negated.
  bool Attributes_Fit(const AttributeSet& key_set) const;

 public:
  AttributeSet attributes;
  AttributeSet negated_attributes;
};

// ADDRESSATTR: an address pattern and attribute words.
class AddressAttrItem : public AttributeItem {
 public:
  // AddressAttr_Item_Init: the address, then the attribute words.
  bool AddressAttr_Item_Init();
  const NetAddress* Get_Address() override { return &address; }
  // AddressAttr_Item_Match: the address; without `~` also the attributes
  // (a key without attributes passes).
  bool Match(uint8_t mode, DataItem& key) override;

  NetAddress address;
};

}  // namespace zelnor
