/*
 * Puts identity and date on messages and adapts their text. Message_Make_Reply turns a message
 * into its own answer in place and ends by calling Message_Make_Msgid and Message_Set_Date_Now,
 * which rely on the addresses it has just exchanged. Message_Add_Linefeeds sets a flag that
 * Message_Make_Msgid reads, so an id made later gets the same line end as the text. The remaining
 * functions describe a message or search its lines.
 */
#include "messages/message_stamps.h"

#include <string>
#include <string_view>

#include "base/address.h"
#include "base/date_text.h"
#include "base/date_time.h"
#include "base/globals.h"
#include "base/keyword_codes.h"
#include "base/numbers.h"
#include "base/strings.h"
#include "base/tokeniser.h"

namespace zelnor {
namespace {

constexpr std::string_view kOriginMark = " * Origin:";

bool Is_Tear_Line(std::string_view line) { return line.size() >= 3 && line.substr(0, 3) == "---"; }

PString Two(uint16_t value) { return Int_To_Str_Zero(value, 2); }

// The line with an LF put behind every CR that is not followed by one, cut
// at 255 characters. `lf_follows`: the text that comes after the line
// starts with an LF, which already follows a CR at the line's end.
PString With_Linefeeds(std::string_view line, bool lf_follows = false) {
  PString out;
  for (std::size_t i = 0; i < line.size(); ++i) {
    out += line[i];
    const bool followed = i + 1 < line.size() ? line[i + 1] == '\n' : lf_follows;
    if (line[i] == '\r' && !followed) out += '\n';
  }
  return out;
}

// The string is replaced only when something was added. A second run finds an LF behind each CR
// and changes nothing.
void Add_Linefeeds_To(HeapString& text, bool lf_follows = false) {
  if (text.absent()) return;
  PString grown = With_Linefeeds(text.view(), lf_follows);
  if (grown.view() != text.view()) text = New_Str(grown.view());
}

}  // namespace

// Takes six hex digits from the third on, then two for the hundredths. A packed time of 12345678
// hex and 37 hundredths (25 hex) give "34567825". The zeros put in front make sure that at least
// six digits are there to cut from.
PString Msgid_Serial(const DateTimeRec& now) {
  PString packed = Int_To_Hex(DateTime_Pack(now));
  PString padded;
  for (std::size_t i = packed.size(); i < 6; ++i) padded += '0';
  padded += packed;
  PString serial = padded.substr1(3, 6);
  serial += Int_To_Hex_Zero(now.hundredths, 2);
  return serial;
}

bool Message_Make_Msgid(Message& message) {
  Dispose_Str(message.msgid_kludge);
  PString text = "\x01MSGID: ";
  text += Address_To_Str(message.from_address);
  if (message.system_domain) {
    text += '@';
    text += *message.system_domain;
  }
  text += ' ';
  // Keeps the parsed form in step with the address just written into the text.
  Address_Merge(message.from_address, message.msgid_address);

  ClockReading clock = Read_Clock();
  DateTimeRec now;
  now.hour = clock.hour;
  now.minute = clock.minute;
  now.second = clock.second;
  // The hundredths go into the serial, so two ids from the same address within one second can
  // still differ.
  now.hundredths = clock.hundredths;
  now.day = clock.day;
  now.month = clock.month;
  now.year = clock.year;
  text += Msgid_Serial(now);
  text += '\r';
  if (message.attributes.has(kAttrADDLF)) text += '\n';
  message.msgid_kludge = New_Str(text.view());
  return message.msgid_kludge.present();
}

bool Message_Set_Date(Message& message, const DateTimeRec& when) {
  Dispose_Str(message.date_text);
  const char* month = (when.month >= 1 && when.month <= 12) ? MonthNames[when.month] : "???";
  PString text = Two(when.day) + " " + month + " " + Two(when.year % 100) + "  ";
  text += Two(when.hour) + ":" + Two(when.minute) + ":" + Two(when.second);
  message.date_text = New_Str(text.view());
  message.date_written = DateTime_Pack_Swapped(when);
  message.date_arrived = message.date_written;
  return message.date_text.present();
}

bool Message_Set_Date_Now(Message& message) {
  DateTimeRec now;
  DateTime_Now(now);
  return Message_Set_Date(message, now);
}

PString Message_Describe(const Message& message) {
  const HeapString* from = Message_Get_From_Name(message);
  const HeapString* to = Message_Get_To_Name(message);
  PString text = from ? from->get() : PString("Unknown");
  text += " (";
  text += Address_To_Str(message.from_address);
  text += ") To ";
  text += to ? to->view() : std::string_view("Unknown");
  text += " (";
  text += Address_To_Str(message.to_address);
  text += ")";
  return text;
}

// Searches the message's own lines first, then those of each older message in the chain, and
// returns the first match. The pointer leads into that message, so it must not be used after the
// line is replaced or freed.
const HeapString* Message_Find_Origin(const Message& message) {
  for (const Message* m = &message; m != nullptr; m = m->old_message) {
    for (const TextLine* line = m->first_line; line != nullptr; line = line->next) {
      if (line->text.view().substr(0, kOriginMark.size()) == kOriginMark) return &line->text;
    }
  }
  return nullptr;
}

bool Message_Add_Linefeeds(Message& message) {
  for (TextLine* line = message.first_line; line != nullptr; line = line->next) {
    if (Is_Tear_Line(line->text.view())) {
      // Blanks the tear line but keeps its length and its line end: "--- ab\r" becomes six blanks
      // and the CR. Must come before the linefeed step, which works on the new text.
      PString blanked = line->text.get();
      for (std::size_t i = 0; i < blanked.size(); ++i) {
        if (static_cast<unsigned char>(blanked[i]) > 32) blanked[i] = ' ';
      }
      line->text = New_Str(blanked.view());
    }
    // A line read from a file ends at its CR; the LF behind it starts the
    // next line and must not be doubled.
    const bool lf_follows = line->next != nullptr && line->next->text.view().substr(0, 1) == "\n";
    Add_Linefeeds_To(line->text, lf_follows);
  }
  message.attributes.add(kAttrADDLF);
  message.attributes.add(kAttrCHANGED);
  Add_Linefeeds_To(message.msgid_kludge);
  Add_Linefeeds_To(message.reply_kludge);
  Add_Linefeeds_To(message.pid_kludge);
  return true;
}

// Looks for a text line too long to be a command: a piece of 39 characters passes, one of 40
// redirects the message to another name and ends the search. Kludges are skipped, and nothing
// below the tear line counts.
bool Message_Check_Areafix(Message& message) {
  for (const TextLine* line = message.first_line; line != nullptr; line = line->next) {
    std::string_view text = line->text.view();
    if (Is_Tear_Line(text)) break;
    if (Text_Is_Kludge(text)) continue;
    uint16_t pos = 1;
    // One stored line may hold several line ends, so each piece between them is measured by
    // itself.
    while (pos <= text.size()) {
      PString piece;
      Get_Rest_Of_Line(text, pos, piece);
      if (piece.size() > 39) {
        Dispose_Str(message.to_name);
        message.to_name = New_Str(kWrongAreafixName);
        message.attributes.add(kAttrCHANGED);
        return true;
      }
      ++pos;  // past the line-end character that ended the piece
    }
  }
  return false;
}

void Message_Make_Reply(Message& message) {
  // Read first, because the flag is removed below after its value has moved to TO2D.
  const bool from_2d = message.attributes.has(kAttrFROM2D);
  if (from_2d) {
    message.attributes.add(kAttrTO2D);
  } else {
    message.attributes.remove(kAttrTO2D);
  }
  message.attributes.remove(kAttrFROM2D);

  // Only Message_Set_Via_Line sets system_address; a caller that skipped it
  // gets the main address rather than a crash.
  const NetAddress system = message.system_address ? *message.system_address : MainAddress;
  // The order matters: the sender must reach to_address, and the INTL origin its destination,
  // before both sources are overwritten with our own address. A message from 1:105/6 to 2:240/100
  // thus goes back to 1:105/6.
  Address_Merge(message.from_address, message.to_address);
  Address_Merge(message.to_address, message.route_to);
  Address_Merge(message.intl_origin, message.intl_destination);
  Address_Merge(system, message.from_address);
  Address_Merge(system, message.intl_origin);

  // The sender's name may be the message's own from_name: copy it first.
  const HeapString* sender = Message_Get_From_Name(message);
  HeapString to_name = sender ? sender->copy() : HeapString();
  message.to_name = std::move(to_name);
  message.from_name = New_Str(ProgramTitle);
  message.pid_kludge = New_Str(kReplyPidText);

  message.attributes.add(kAttrPRIVATE);
  message.attributes.add(kAttrLOCAL);
  message.attributes.add(kAttrINTL);
  message.attributes.remove(kAttrINTRANSIT);
  message.composed_here = true;
  // Comes after the exchange, since the id is built from from_address, which by now is our own.
  Message_Make_Msgid(message);
  Message_Set_Date_Now(message);
}

}  // namespace zelnor
