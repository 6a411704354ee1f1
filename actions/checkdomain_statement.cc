/*
 * Decides whether a message stays within one domain and leaves the answer in the FLAG attribute.
 * Init resolves the SYSTEM list while the configuration is read; Execute walks that list later,
 * unless equal zones already settle the matter. FLAG is cleared first, so that a result of an
 * earlier statement does not survive a mismatch.
 */
#include "actions/checkdomain_statement.h"

#include "base/error_codes.h"
#include "base/keyword_codes.h"
#include "base/keywords.h"
#include "base/log.h"
#include "core/config_reader.h"
#include "core/data_definition.h"
#include "core/message.h"
#include "data/address_items.h"
#include "data/data_reference.h"

namespace zelnor {

namespace {

constexpr uint16_t kSystemKinds[] = {kStmtSYSTEM, 0};

}  // namespace

bool CheckDomainStatement::Checkdomain_Init(uint16_t statement_code, Statement* scope) {
  if (!Action_Init(statement_code, scope)) return false;
  Statement* found = nullptr;
  DataReferenceFlags flags;
  if (!Parse_Data_Reference(kSystemKinds, found, flags, scope) ||
      dynamic_cast<DataDefinition*>(found) == nullptr) {
    Report_Error(kErrorDataNotDefined, Keyword_Name(statement_code, kKindStatement));
    return false;
  }
  data_reference = found;
  CurrentReader->NextStatement();
  return true;
}

bool CheckDomainStatement::Execute(Message& message) {
  message.attributes.remove(kAttrFLAG);
  const uint16_t from_zone = message.from_address.zone;
  const uint16_t to_zone = message.to_address.zone;
  if (from_zone == to_zone) {
    message.attributes.add(kAttrFLAG);
    return true;
  }
  auto* data = dynamic_cast<DataDefinition*>(data_reference);
  for (DataItem* item = data != nullptr ? data->First_Item() : nullptr; item != nullptr;
       item = item->Data_Item_Next()) {
    auto* system = dynamic_cast<SystemItem*>(item);
    if (system == nullptr || !system->has_zones) continue;
    // Both zones must be in the same item: with one item serving 1 and 2 and another serving 3,
    // zones 1 and 3 leave FLAG clear.
    if (system->Serves_Zone(to_zone) && system->Serves_Zone(from_zone)) {
      message.attributes.add(kAttrFLAG);
      break;
    }
  }
  return true;
}

}  // namespace zelnor
