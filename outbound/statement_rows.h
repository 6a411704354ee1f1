// The statements this folder builds, registered with the factory at
// start-up.
#pragma once

#include <span>

#include "core/statement_factory.h"
#include "data/data_item_factory.h"

namespace zelnor {

std::span<const StatementRow> Outbound_Statement_Rows();
// The data kinds this folder builds: the semaphore items of the node lock.
std::span<const DataKindRow> Outbound_Data_Kind_Rows();

}  // namespace zelnor
