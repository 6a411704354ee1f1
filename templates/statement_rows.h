// The statements this folder builds, registered with the factory at
// start-up.
#pragma once

#include <span>

#include "core/statement_factory.h"

namespace zelnor {

std::span<const StatementRow> Templates_Statement_Rows();

}  // namespace zelnor
