// The marks this system puts on a message it makes or changes: a new MSGID,
// the date of now, the turning of a message into this system's reply; the
// one-line description of a message for the log; the origin line of an
// echomail text; and the two text repairs TOSSCANFIX and IMAILFIX.
//
// Each works only on the message it is given and keeps no state.
#pragma once

#include <cstdint>

#include "base/heap_string.h"
#include "base/pstring.h"
#include "base/types.h"
#include "core/message.h"

namespace zelnor {

// The PID text of this system's replies: byte 1, "PID: ZLN2.0", CR.
inline constexpr const char* kReplyPidText = "\x01PID: ZLN2.0\r";
// The To name IMAILFIX gives a message with an over-long line.
inline constexpr const char* kWrongAreafixName = "Wrong_AreaFix";

// The eight-digit serial of a MSGID made at this moment: the last six hex
// digits of the packed date and time (date word high), then the hundredths
// as two hex digits.
PString Msgid_Serial(const DateTimeRec& now);

// Replaces msgid_kludge by byte 1, "MSGID: ", from_address ["@" system_domain],
// a blank, the serial of now, CR [LF with ADDLF]; msgid_address takes the
// given parts of from_address. True when the text was stored.
bool Message_Make_Msgid(Message& message);

// date_text becomes "DD Mon YY  hh:mm:ss"; date_written and date_arrived the
// swapped packed stamp (date word low). True when the text was stored.
bool Message_Set_Date(Message& message, const DateTimeRec& when);
bool Message_Set_Date_Now(Message& message);

// "<from name> (<from address>) To <to name> (<to address>)", "Unknown" for
// a missing name; cut at 255 characters.
PString Message_Describe(const Message& message);

// The first line beginning with " * Origin:" (case counts), over the
// message's own lines and then its old_message chain; nullptr when none.
const HeapString* Message_Find_Origin(const Message& message);

// TOSSCANFIX: blanks the tear lines ("---", every character above the
// blank), puts an LF behind every CR that lacks one in every own line and in
// the MSGID, REPLY and PID texts, and adds ADDLF and CHANGED. Always true.
bool Message_Add_Linefeeds(Message& message);

// IMAILFIX: when a body line before the tear line holds a piece (between
// line-end characters) longer than 39 characters, to_name becomes
// "Wrong_AreaFix" and CHANGED is added. True when the message was marked.
bool Message_Check_Areafix(Message& message);

// Turns a message derived from the one being answered into this system's
// reply to its sender: To takes From, From takes this system's address (the
// system_address Message_Set_Via_Line chose), From name "Zelnor 2.0", this
// system's PID, PRIVATE LOCAL INTL on and INTRANSIT off, a new MSGID and the
// date of now.
void Message_Make_Reply(Message& message);

}  // namespace zelnor
