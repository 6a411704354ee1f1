/*
 * Rewrites the addresses of a message between the point-net form and the 4D form, in place. The
 * two directions are tied together by the TO2D and FROM2D attributes: Pointnet_To_4D sets them,
 * and Address_To_Pointnet converts just the sides that carry them. Code that drops these
 * attributes in between leaves the address in 4D form.
 */
#include "messages/pointnet.h"

#include "base/address.h"
#include "base/globals.h"
#include "base/keyword_codes.h"
#include "messages/message_area.h"
#include "messages/system_data.h"

namespace zelnor {
namespace {

// This system's address for the first zone that has a SYSTEM item: `first`
// when it is not 0, then `second`; MainAddress when neither has one.
NetAddress System_Address_For(MessageArea* area, uint16_t first, uint16_t second) {
  Statement* system_data = area ? area->Get_System_Data() : nullptr;
  SystemIdentity item;
  if (first != 0 && System_Data_Find_Zone(system_data, first, item)) return *item.address;
  if (System_Data_Find_Zone(system_data, second, item)) return *item.address;
  return MainAddress;
}

NetAddress On_Pointnet(uint16_t point) { return NetAddress{MainAddress.zone, PointNet, point, 0}; }

}  // namespace

void Pointnet_To_4D(MessageArea* area, Message& message) {
  if (message.to_address.net == PointNet) {
    message.attributes.add(kAttrTO2D);
    NetAddress own = System_Address_For(area, message.intl_destination.zone, message.from_address.zone);
    // The old node is read before the assignment: node 7 on PointNet, with own 2:240/100, becomes
    // 2:240/100.7.
    message.to_address = NetAddress{own.zone, own.net, own.node, message.to_address.node};
    if (message.intl_destination.zone != 0)
      message.intl_destination = NetAddress{own.zone, own.net, own.node, message.intl_destination.point};
  }
  if (message.from_address.net == PointNet) {
    message.attributes.add(kAttrFROM2D);
    // If the block above ran, to_address already has its new zone, so the order of the two blocks
    // matters.
    NetAddress own = System_Address_For(area, message.intl_origin.zone, message.to_address.zone);
    message.from_address = NetAddress{own.zone, own.net, own.node, message.from_address.node};
    if (message.intl_origin.zone != 0)
      message.intl_origin = NetAddress{own.zone, own.net, own.node, message.intl_origin.point};
  }
}

void Address_To_Pointnet(Message& message) {
  if (message.attributes.has(kAttrTO2D)) {
    // Has to come before to_address is rewritten, or route_to would be compared with the point-net
    // form.
    if (Address_Match(message.route_to, message.to_address, false))
      message.route_to = On_Pointnet(message.route_to.point);
    message.to_address = On_Pointnet(message.to_address.point);
    // to_address is converted by now, so its node holds the point number.
    if (message.intl_destination.zone != 0)
      message.intl_destination =
          NetAddress{MainAddress.zone, PointNet, message.to_address.node, message.intl_destination.point};
  }
  if (message.attributes.has(kAttrFROM2D)) {
    message.from_address = On_Pointnet(message.from_address.point);
    if (message.intl_origin.zone != 0)
      message.intl_origin =
          NetAddress{MainAddress.zone, PointNet, message.from_address.node, message.intl_origin.point};
  }
}

}  // namespace zelnor
