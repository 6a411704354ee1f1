// Reading a message with its kludges: the common Read_Message of every area.
//
// The area delivers the header and the raw text lines; reading sorts the
// lines into kludges it consumes into fields (INTL, FMPT, TOPT, MSGID,
// REPLY, PID, FLAGS, AREA), kludges and Via lines it keeps in the text, and
// the body, and derives the zones, the INTL, FLAGS, echomail and loop flags
// and whether this system's own Via line is the last one. Every line from
// the store is outside input: it is parsed only inside its 255 characters.
#pragma once

#include <cstdint>

#include "core/message.h"

namespace zelnor {

class MessageArea;

// Reads the area's current message into `message` (freshly initialised or
// cleared): Open_Message, Read_Header, Read_Textline until the end,
// Close_Message. With `full` false the reading stops at the first body
// line, which becomes one empty line. True when the header was read and the
// message closed without failure; counts MessagesRead. Low memory is error
// 1000 and false.
bool Read_Message_Common(MessageArea& area, Message& message, bool full);

}  // namespace zelnor
