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
  if (message.ToAddress.net == PointNet) {
    message.Attributes.add(kAttrTO2D);
    NetAddress own = System_Address_For(area, message.IntlDestination.zone, message.FromAddress.zone);
    message.ToAddress = NetAddress{own.zone, own.net, own.node, message.ToAddress.node};
    if (message.IntlDestination.zone != 0)
      message.IntlDestination = NetAddress{own.zone, own.net, own.node, message.IntlDestination.point};
  }
  if (message.FromAddress.net == PointNet) {
    message.Attributes.add(kAttrFROM2D);
    NetAddress own = System_Address_For(area, message.IntlOrigin.zone, message.ToAddress.zone);
    message.FromAddress = NetAddress{own.zone, own.net, own.node, message.FromAddress.node};
    if (message.IntlOrigin.zone != 0)
      message.IntlOrigin = NetAddress{own.zone, own.net, own.node, message.IntlOrigin.point};
  }
}

void Address_To_Pointnet(Message& message) {
  if (message.Attributes.has(kAttrTO2D)) {
    if (Address_Match(message.RouteTo, message.ToAddress, false))
      message.RouteTo = On_Pointnet(message.RouteTo.point);
    message.ToAddress = On_Pointnet(message.ToAddress.point);
    if (message.IntlDestination.zone != 0)
      message.IntlDestination =
          NetAddress{MainAddress.zone, PointNet, message.ToAddress.node, message.IntlDestination.point};
  }
  if (message.Attributes.has(kAttrFROM2D)) {
    message.FromAddress = On_Pointnet(message.FromAddress.point);
    if (message.IntlOrigin.zone != 0)
      message.IntlOrigin =
          NetAddress{MainAddress.zone, PointNet, message.FromAddress.node, message.IntlOrigin.point};
  }
}

}  // namespace zelnor
