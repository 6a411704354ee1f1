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
  for (uint16_t code = 1; code <= kLastStoredCode; ++code) message.Attributes.remove(code);
  message.Attributes.add(kAttrPRIVATE);
  message.Attributes.add(kAttrLOCAL);
  message.Attributes.add(kAttrCHANGED);
  Log_Line("   Attributes cleared ", '/');
  return true;
}

bool AddIntlStatement::Execute(Message& message) {
  message.Attributes.add(kAttrINTL);
  if (message.IntlDestination.zone == 0) {
    Address_Merge(message.ToAddress, message.IntlDestination);
    message.IntlDestination.point = 0;
    message.Attributes.add(kAttrCHANGED);
  }
  if (message.IntlOrigin.zone == 0) {
    Address_Merge(message.FromAddress, message.IntlOrigin);
    message.IntlOrigin.point = 0;
    message.Attributes.add(kAttrCHANGED);
  }
  return true;
}

bool ZoneGateStatement::Execute(Message& message) {
  if (!message.Attributes.has(kAttrINTL) || message.IntlDestination.zone == 0 ||
      message.IntlOrigin.zone == 0 ||
      Address_Match_Symmetric(message.IntlDestination, message.ToAddress, true))
    return true;
  const uint16_t point = message.ToAddress.point;
  Address_Merge(message.IntlDestination, message.ToAddress);
  message.ToAddress.point = point;
  Address_Merge(message.ToAddress, message.RouteTo);
  Log_Line(PString("   Zonegated to ") + Message_Describe(message).view(), '/');
  message.Attributes.add(kAttrCHANGED);
  return true;
}

bool SetMessageTimeStatement::Execute(Message& message) {
  Message_Set_Date_Now(message);
  message.Attributes.add(kAttrCHANGED);
  Log_Line("   Changed Messagetime to current time", '/');
  return true;
}

bool Origin_Line_Address(std::string_view line, NetAddress& address) {
  // Columns count from 1; the last "(" from column 11 on wins.
  std::size_t start = kOriginAddressColumn;
  for (std::size_t i = kOriginAddressColumn; i + 1 <= line.size(); ++i)
    if (line[i - 1] == '(') start = i + 1;
  if (start >= line.size()) return false;
  uint16_t pos = static_cast<uint16_t>(start);
  uint16_t given = 0;
  NetAddress found;
  if (!Parse_Address_Strict(line, pos, found, given)) return false;
  const uint16_t needed = kGivenZone | kGivenNet | kGivenNode;
  if ((given & needed) != needed) return false;
  address = found;
  return true;
}

bool SetEchoOriginStatement::Execute(Message& message) {
  NetAddress address;  // zone 0: none
  if (message.MsgidAddress.zone != 0) {
    Address_Merge(message.MsgidAddress, address);
  } else if (const HeapString* origin = Message_Find_Origin(message)) {
    NetAddress found;
    if (Origin_Line_Address(origin->view(), found) && found.zone != 0) {
      Address_Merge(found, message.FromAddress);
      Message_Make_Msgid(message);
      address = found;
    }
  }
  if (address.zone == 0) {
    Log_Line("   EchoOrigin not found ", '/');
    return true;
  }
  Address_Merge(address, message.FromAddress);
  message.Attributes.add(kAttrCHANGED);
  Log_Line(PString("   Set EchoOrigin : ") + Address_To_Str(message.FromAddress).view(), '/');
  return true;
}

}  // namespace zelnor
