// Writing a message with its kludges: the common Write_Message of every area.
//
// Between an area's Begin_Write and its end-of-write, stores the header and
// then the lines in the order FidoNet readers expect: [the echomail AREA
// line], INTL, TOPT, FMPT, FLAGS, MSGID, REPLY, PID, the kept kludge lines,
// the bodies of the message and its text_parent chain, and this system's own
// Via line.
#pragma once

#include <string_view>

#include "base/pstring.h"
#include "core/message.h"

namespace zelnor {

class MessageArea;

// True when every write succeeded; the first failed Write_Header or
// Write_Textline stops the writing. Counts MessagesWritten on success. The
// message changes only in the points of its INTL addresses (set to 0) and
// in via_line, system_address and system_domain (chosen for this area).
bool Write_Message_Common(MessageArea& area, Message& message);

// This system's Via line for the message as it would be written now:
// via_line, " @", the Via stamp, " Zelnor- 2.0", CR [LF with ADDLF].
PString Own_Via_Line(const Message& message);

}  // namespace zelnor
