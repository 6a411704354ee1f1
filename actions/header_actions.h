// Header actions without an argument: CLEARATTRIBUTE, ADDINTL, ZONEGATE,
// SETMESSAGETIME and SETECHOORIGIN. Each follows one fixed rule and answers
// true; a change the stored message must get adds CHANGED.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/types.h"
#include "core/statement.h"

namespace zelnor {

// The constructor of the five: nothing follows the keyword.
class PlainHeaderAction : public Statement {
 public:
  bool Plain_Action_Init(uint16_t statement_code, Statement* scope);
};

// CLEARATTRIBUTE: the stored attributes and FLAGS words (codes 1-32) go;
// PRIVATE, LOCAL and CHANGED are set; the processing flags stay.
class ClearAttributeStatement : public PlainHeaderAction {
 public:
  bool Execute(Message& message) override;
};

// ADDINTL: INTL on; INTL addresses of zone 0 are completed from the header.
class AddIntlStatement : public PlainHeaderAction {
 public:
  bool Execute(Message& message) override;
};

// ZONEGATE: an inter-zone message whose INTL destination differs from its
// destination is sent to the INTL destination (the point is kept).
class ZoneGateStatement : public PlainHeaderAction {
 public:
  bool Execute(Message& message) override;
};

// SETMESSAGETIME: the message is dated now.
class SetMessageTimeStatement : public PlainHeaderAction {
 public:
  bool Execute(Message& message) override;
};

// SETECHOORIGIN: the sender of an echomail message becomes the address of
// its MSGID or, without one, the full address in the last parentheses of
// its origin line (which also gets the message a new MSGID).
class SetEchoOriginStatement : public PlainHeaderAction {
 public:
  bool Execute(Message& message) override;
};

// The address in the last parentheses of an origin line, read from column
// 11 on; true only when zone, net and node are written as plain numbers.
bool Origin_Line_Address(std::string_view line, NetAddress& address);

}  // namespace zelnor
