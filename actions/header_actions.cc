/*
 * Changes header fields of the message in place and marks it with CHANGED where something was
 * altered. An Init reads nothing behind the keyword, and the Execute methods answer true even when
 * their rule does not apply. Zone 0 serves throughout as the sign of an address not filled in,
 * which decides whether ADDINTL completes, ZONEGATE acts and SETECHOORIGIN has found a sender.
 */
#include "actions/header_actions.h"

#include "base/address.h"
#include "base/keyword_codes.h"
#include "base/log.h"
#include "base/pstring.h"
#include "core/config_reader.h"
#include "core/message.h"
#include "messages/message_stamps.h"

namespace zelnor {

namespace {

constexpr uint16_t kLastStoredCode = 32;
constexpr std::size_t kOriginAddressColumn = 11;  // behind " * Origin:"

}  // namespace

bool PlainHeaderAction::Plain_Action_Init(uint16_t statement_code, Statement* scope) {
  if (!Init(statement_code, scope)) return false;
  CurrentReader->NextStatement();
  return true;
}

bool ClearAttributeStatement::Execute(Message& message) {
  for (uint16_t code = 1; code <= kLastStoredCode; ++code) message.attributes.remove(code);
  message.attributes.add(kAttrPRIVATE);
  message.attributes.add(kAttrLOCAL);
  message.attributes.add(kAttrCHANGED);
  Log_Line("   Attributes cleared ", '/');
  return true;
}

bool AddIntlStatement::Execute(Message& message) {
  message.attributes.add(kAttrINTL);
  // A filled INTL address is left alone, so a second run changes nothing. For destination
  // 2:240/100.7 the INTL destination becomes 2:240/100, without the point.
  if (message.intl_destination.zone == 0) {
    Address_Merge(message.to_address, message.intl_destination);
    message.intl_destination.point = 0;
    message.attributes.add(kAttrCHANGED);
  }
  if (message.intl_origin.zone == 0) {
    Address_Merge(message.from_address, message.intl_origin);
    message.intl_origin.point = 0;
    message.attributes.add(kAttrCHANGED);
  }
  return true;
}

bool ZoneGateStatement::Execute(Message& message) {
  if (!message.attributes.has(kAttrINTL) || message.intl_destination.zone == 0 ||
      message.intl_origin.zone == 0 ||
      Address_Match_Symmetric(message.intl_destination, message.to_address, true))
    return true;
  // Saved because the merge may overwrite it: 2:240/1.5 with INTL destination 1:105/2.7 becomes
  // 1:105/2.5. The route is merged last to get the restored point too.
  const uint16_t point = message.to_address.point;
  Address_Merge(message.intl_destination, message.to_address);
  message.to_address.point = point;
  Address_Merge(message.to_address, message.route_to);
  Log_Line(PString("   Zonegated to ") + Message_Describe(message).view(), '/');
  message.attributes.add(kAttrCHANGED);
  return true;
}

bool SetMessageTimeStatement::Execute(Message& message) {
  Message_Set_Date_Now(message);
  message.attributes.add(kAttrCHANGED);
  Log_Line("   Changed Messagetime to current time", '/');
  return true;
}

bool Origin_Line_Address(std::string_view line, NetAddress& address) {
  // Columns count from 1; the last "(" from column 11 on wins.
  std::size_t start = kOriginAddressColumn;
  // A later "(" replaces an earlier one, so "Kelp (Bay) BBS (2:240/5.1)" is read from the 2. In "
  // * Origin:(" the start becomes 12, past the 11 characters, and the line is refused.
  for (std::size_t i = kOriginAddressColumn; i + 1 <= line.size(); ++i)
    if (line[i - 1] == '(') start = i + 1;
  if (start >= line.size()) return false;
  uint16_t pos = static_cast<uint16_t>(start);
  uint16_t given = 0;
  NetAddress found;
  if (!Parse_Address_Strict(line, pos, found, given)) return false;
  const uint16_t needed = kGivenZone | kGivenNet | kGivenNode;
  if ((given & needed) != needed) return false;
  // Written only on success; a refused line leaves the caller's address as it was.
  address = found;
  return true;
}

bool SetEchoOriginStatement::Execute(Message& message) {
  NetAddress address;  // zone 0: none
  if (message.msgid_address.zone != 0) {
    Address_Merge(message.msgid_address, address);
  } else if (const HeapString* origin = Message_Find_Origin(message)) {
    NetAddress found;
    if (Origin_Line_Address(origin->view(), found) && found.zone != 0) {
      // The sender is set before the MSGID is made, as the new MSGID carries the sender's address.
      Address_Merge(found, message.from_address);
      Message_Make_Msgid(message);
      address = found;
    }
  }
  if (address.zone == 0) {
    Log_Line("   EchoOrigin not found ", '/');
    return true;
  }
  Address_Merge(address, message.from_address);
  message.attributes.add(kAttrCHANGED);
  Log_Line(PString("   Set EchoOrigin : ") + Address_To_Str(message.from_address).view(), '/');
  return true;
}

}  // namespace zelnor
