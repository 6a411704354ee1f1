// Point-net conversions.
//
// Stores that cannot hold a point address (the 2D form) write this system's
// points as net PointNet, node = the point number. Reading turns such an
// address into a 4D point address of this system (Pointnet_To_4D, marking
// TO2D / FROM2D); writing turns it back (Address_To_Pointnet).
#pragma once

#include "core/message.h"

namespace zelnor {

class MessageArea;

// After reading: a to_address on net PointNet becomes this system's address
// (the area's SYSTEM item for the zone of intl_destination, else of
// from_address, else MainAddress) with the former node as point, and TO2D is
// added; intl_destination follows when its zone is not 0. Then from_address
// likewise (zones of intl_origin, else of the converted to_address) with
// FROM2D. `area` may be nullptr.
void Pointnet_To_4D(MessageArea* area, Message& message);

// Before writing: with TO2D, to_address (and route_to when it equals
// to_address, and intl_destination when its zone is not 0) go back to the
// zone of MainAddress, net PointNet, node = the point; with FROM2D
// from_address and intl_origin likewise. TO2D and FROM2D stay set.
void Address_To_Pointnet(Message& message);

}  // namespace zelnor
