/*
 * Turns the lines an area delivers into the fields, flags and kept text of a message. Run opens
 * the message, reads the header and then takes one line at a time, passing lines that begin with
 * byte 1 to Kludge_Line and the others to Body_Line. The member line is both buffer and signal: a
 * handler that empties it makes Run stop. Zones settle in steps, from header, INTL and MSGID to
 * the main address as the last resort, and only then is the point net translated and route_to
 * filled in.
 */
#include "messages/message_read.h"

#include <string_view>

#include "base/address.h"
#include "base/globals.h"
#include "base/keyword_codes.h"
#include "base/keywords.h"
#include "base/log.h"
#include "base/numbers.h"
#include "base/strings.h"
#include "base/tokeniser.h"
#include "messages/message_area.h"
#include "messages/pointnet.h"
#include "messages/via.h"
#include "platform/memory.h"

namespace zelnor {
namespace {

constexpr int32_t kMemoryThreshold = 8192;
// The parts both INTL addresses must give. A point is not demanded, so 2:240/100.4 passes while
// 240/100 fails for want of a zone.
constexpr uint16_t kFullAddress = kGivenZone | kGivenNet | kGivenNode;

// The FLAGS words that are attributes. K/S (26) is not among them: read, it
// stays in flags_text.
constexpr uint16_t kFlagsAttributes[] = {kAttrDIR, kAttrIMM, kAttrXMA, kAttrCFM, kAttrZON, kAttrLOK,
                                         kAttrTFS, kAttrKFS, kAttrFPU, kAttrHUB, kAttrIT1, kAttrIT2,
                                         kAttrIT3, kAttrPGM, kAttrNPD, 0};

enum class Kludge { Via, Intl, Reply, Flags, Msgid, Pid, Fmpt, Topt, Area, Other };

struct KludgeWord {
  const char* text;
  Kludge kind;
};

// Compared from the line's second character, any case, as a prefix; the
// first that matches decides.
constexpr KludgeWord kKludgeWords[] = {
    {"VIA", Kludge::Via},     {"INTL", Kludge::Intl},    {"REPLY:", Kludge::Reply},
    {"FLAGS", Kludge::Flags}, {"MSGID:", Kludge::Msgid}, {"PID:", Kludge::Pid},
    {"FMPT", Kludge::Fmpt},   {"TOPT", Kludge::Topt},    {"AREA:", Kludge::Area},
};

Kludge Kludge_Kind(std::string_view line) {
  for (const KludgeWord& k : kKludgeWords) {
    if (Str_Match_At_Nocase(k.text, line, 2)) return k.kind;
  }
  return Kludge::Other;
}

bool Begins_Nocase(std::string_view line, std::string_view start) {
  return Str_Match_At_Nocase(start, line, 1);
}

// Nothing but blanks and line-end characters from the position on.
bool Nothing_Follows(std::string_view line, uint16_t pos) { return !Skip_Blanks(line, pos); }

class Reader {
 public:
  Reader(MessageArea& area, Message& message, bool full) : area(area), m(message), full(full) {}

  bool Run();

 private:
  bool Memory_Guard();
  // Appends the line to the text; a failure (reported by the append) ends
  // the reading.
  void Append();
  void Kludge_Line();
  void Body_Line();
  void Intl();
  void Msgid();
  void Reply();
  void Flags();
  void Point(bool from);
  void Via();
  // A bad INTL, FMPT or TOPT line stays visible as an ordinary line.
  void Keep_Invalid();

  MessageArea& area;
  Message& m;
  const bool full;
  PString line;
  bool body_started = false;
  int32_t memory_estimate = 0;
  // The header gave the zone: the MSGID kludge does not change it.
  bool from_zone_given = false;
  // Both flags hold back Msgid only; a matching INTL line still replaces a zone from the header.
  bool to_zone_given = false;
};

// Free memory is queried only when the running estimate is below the threshold; it starts at 0, so
// the first call queries. Run takes each line's length plus 16 off it: from 20000 bytes, lines of
// 84 characters cost 100 each, and the estimate falls below 8192 after 119 of them.
bool Reader::Memory_Guard() {
  if (memory_estimate >= kMemoryThreshold) return true;
  memory_estimate = Memory_Available().total_free;
  if (memory_estimate >= kMemoryThreshold) return true;
  Report_Error(1000, " << 8 kByte in message read - skipping this message");
  return false;
}

void Reader::Append() {
  if (!Message_Append_Textline(m, line.view())) line.clear();
}

// Replaces the leading byte 1, so the line no longer counts as a kludge when the stored text is
// read again. Needs a line of at least one character, which a kludge line has.
void Reader::Keep_Invalid() {
  line[0] = '@';
  Append();
}

void Reader::Intl() {
  std::string_view text = line.view();
  // Positions count from 1: byte 1 is at 1, the word at 2 to 5, and the arguments begin at 6.
  uint16_t pos = 6, given = 0;
  NetAddress dest, orig;
  bool good = Number_Ahead(text, pos) && Parse_Address_Strict(text, pos, dest, given) &&
              Flags_Have(given, kFullAddress);
  // Cleared so that parts given by the first address cannot count for the second.
  given = 0;
  good = good && Number_Ahead(text, pos) && Parse_Address_Strict(text, pos, orig, given) &&
         Flags_Have(given, kFullAddress) && Nothing_Follows(text, pos);
  if (!good) {
    // Also wipes what an earlier valid INTL line gave. With both zones at 0 the comparison at the
    // end finds no difference.
    m.intl_destination = NetAddress{0, 0, 0, 0};
    m.intl_origin = NetAddress{0, 0, 0, 0};
    Keep_Invalid();
  } else {
    m.intl_destination = dest;
    m.intl_origin = orig;
    m.attributes.add(kAttrINTL);
    m.intl_destination.point = 0;
    m.intl_origin.point = 0;
    m.kludge_end = nullptr;
    // INTL zones apply only where net and node agree with the header. For 105/6 writing to
    // 240/100, "2:240/100 1:105/6" first gives both addresses zone 1, then the destination test
    // corrects the receiver to zone 2. If the header names another receiver, that one keeps the
    // sender's zone.
    if (m.from_address.net == m.intl_origin.net && m.from_address.node == m.intl_origin.node) {
      m.from_address.zone = m.intl_origin.zone;
      m.to_address.zone = m.intl_origin.zone;
    }
    if (m.to_address.net == m.intl_destination.net && m.to_address.node == m.intl_destination.node) {
      m.to_address.zone = m.intl_destination.zone;
      if (m.from_address.zone == 0) m.from_address.zone = m.intl_destination.zone;
    }
  }
  if (m.intl_destination.zone != m.intl_origin.zone) m.attributes.add(kAttrINTERZONE);
}

void Reader::Msgid() {
  std::string_view text = line.view();
  uint16_t pos = 8, given = 0;
  NetAddress address;
  if (Number_Ahead(text, pos) && Parse_Address_Strict(text, pos, address, given)) {
    m.msgid_address = address;
    // MSGID yields to an INTL origin that already agrees with the sender's zone. An INTL line that
    // comes later overrides the zone set here, if net and node match.
    if (!from_zone_given && (m.intl_origin.zone == 0 || m.intl_origin.zone != m.from_address.zone))
      m.from_address.zone = m.msgid_address.zone;
    if (!to_zone_given && (m.intl_destination.zone == 0 || m.to_address.net != m.intl_destination.net ||
                           m.to_address.node != m.intl_destination.node))
      m.to_address.zone = m.msgid_address.zone;
  }
  // The first MSGID text is kept, while msgid_address follows the last line that parses, so the
  // two may stem from different lines.
  if (m.msgid_kludge.absent()) m.msgid_kludge = New_Str(text);
}

// Works as Msgid does, but the address found here has no say in the zones.
void Reader::Reply() {
  std::string_view text = line.view();
  uint16_t pos = 8, given = 0;
  NetAddress address;
  if (Number_Ahead(text, pos) && Parse_Address_Strict(text, pos, address, given)) m.reply_address = address;
  if (m.reply_kludge.absent()) m.reply_kludge = New_Str(text);
}

void Reader::Flags() {
  // The words end before the line end, whichever character it is.
  std::string_view text = line.view();
  if (!text.empty() && Is_Line_End(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  uint16_t pos = 7;
  PString word;
  // A word longer than 10 characters comes back in pieces, and each piece is looked up as a word
  // of its own.
  while (Get_Word_Upper_Comma(text, pos, word, 10)) {
    uint16_t code = 0;
    if (Keyword_Find_Allowed(word.view(), kKindAttribute, kFlagsAttributes, code)) {
      m.attributes.add(code);
    } else {
      m.flags_text += ' ';
      m.flags_text += word;
    }
  }
}

void Reader::Point(bool from) {
  std::string_view text = line.view();
  uint16_t pos = 6, point = 0;
  // The point must fit 16 bits and stand alone: 65535 is taken, while 70000, -1 and "3 4" are
  // refused and leave the address as it was.
  if (Number_Ahead(text, pos) && Parse_Word_Strict(text, pos, point) && Nothing_Follows(text, pos)) {
    (from ? m.from_address : m.to_address).point = point;
    m.kludge_end = nullptr;
  } else {
    Keep_Invalid();
  }
}

void Reader::Via() {
  m.last_via_line = nullptr;
  Append();
  if (line.empty()) return;
  // Our own Via text is built on first need and must exist before the comparison below.
  if (m.via_line.absent()) Message_Set_Via_Line(m, area.Get_System_Data());
  if (!Begins_Nocase(line.view(), m.via_line.view())) {
    if (m.attributes.has(kAttrLASTVIA)) {
      // A foreign Via line after our own: the message came back.
      if (m.attributes.has(kAttrLOOP)) {
        // The higher flags are tested before the lower ones are set, so one return raises the
        // count by one step only: LOOP, then LOOP2, then LOOP3. Setting LOOP first would raise two
        // steps at once.
        if (m.attributes.has(kAttrLOOP2)) m.attributes.add(kAttrLOOP3);
        m.attributes.add(kAttrLOOP2);
      }
      m.attributes.add(kAttrLOOP);
    }
    m.attributes.remove(kAttrLASTVIA);
    m.last_via_line = nullptr;
  } else if (line.view().find("Zelnor") != std::string_view::npos) {
    m.attributes.add(kAttrSEEN);
    m.attributes.add(kAttrLASTVIA);
    // Append has just put this line at the end, so last_line is the Via line itself.
    m.last_via_line = m.last_line;
  }
}

void Reader::Kludge_Line() {
  switch (Kludge_Kind(line.view())) {
    case Kludge::Via:
      Via();
      break;
    case Kludge::Intl:
      Intl();
      break;
    case Kludge::Reply:
      Reply();
      break;
    case Kludge::Flags:
      Flags();
      break;
    case Kludge::Msgid:
      Msgid();
      break;
    case Kludge::Pid:
      if (m.pid_kludge.absent()) m.pid_kludge = New_Str(line.view());
      break;
    case Kludge::Fmpt:
      Point(true);
      break;
    case Kludge::Topt:
      Point(false);
      break;
    case Kludge::Area:
      // After the body has begun, such a line sets nothing, and it is not stored either.
      if (!body_started) m.attributes.add(kAttrROUTEDECHO);
      break;
    case Kludge::Other:
      Append();
      break;
  }
}

void Reader::Body_Line() {
  if (!body_started) {
    // Returns with the line still filled, so Run reads on and the body has not started yet.
    if (line == "\n") return;  // a lone LF before the body
    if (Begins_Nocase(line.view(), "AREA:")) m.attributes.add(kAttrECHOMAIL);
    // Taken before the append below, so it points to the last kludge kept ahead of the body, or is
    // null when there was none.
    m.kludge_end = m.last_line;
    body_started = true;
    // The emptied line is still appended, and then ends the loop in Run.
    if (!full) line.clear();
  }
  if (!Message_Append_Textline(m, line.view())) {
    line.clear();
    return;
  }
  std::string_view text = line.view();
  if (m.attributes.has(kAttrNULL) && !Str_Is_Blank(text) && !Begins_Nocase(text, "---"))
    m.attributes.remove(kAttrNULL);
  // Real text below our own Via line takes back what that line proved; blank lines do not.
  if (m.attributes.has(kAttrSEEN) && !Str_Is_Blank(text)) {
    m.attributes.remove(kAttrSEEN);
    m.attributes.remove(kAttrLOOP);
    m.attributes.remove(kAttrLASTVIA);
  }
}

bool Reader::Run() {
  if (!Memory_Guard()) return false;
  // Zone 0 marks the route as not set; the end of Run tests for it.
  m.route_to.zone = 0;
  m.source_area = &area;
  if (!Memory_Guard()) return false;

  bool result = false;
  if (area.Open_Message(m)) {
    if (area.Read_Header(m)) {
      from_zone_given = area.Header_Gives_Zones() && m.from_address.zone != 0;
      to_zone_given = area.Header_Gives_Zones() && m.to_address.zone != 0;
      for (;;) {
        // This exit closes the message but skips the zone defaults, the message count and the
        // filling of route_to.
        if (!Memory_Guard()) {
          area.Close_Message(m);
          return false;
        }
        line.clear();
        if (!area.Read_Textline(line)) break;
        memory_estimate -= static_cast<int32_t>(line.size()) + 16;
        if (!line.empty()) {
          if (line.byte1(1) == 1) {
            Kludge_Line();
          } else {
            Body_Line();
          }
        }
        // The area gave an empty line or a handler cleared it. Either way the text ends here and
        // the message still counts as read.
        if (line.empty()) break;
      }
      // Must wait until all lines are read, because zone 0 is how the kludge handlers recognise a
      // zone not yet known.
      if (m.from_address.zone == 0) m.from_address.zone = MainAddress.zone;
      if (m.to_address.zone == 0) m.to_address.zone = MainAddress.zone;
      // The snapshot comes before the point net and CHANGED flags are added, so it holds only what
      // header and text gave.
      m.attributes_as_read = m.attributes;
      m.made_here = m.attributes.has(kAttrLOCAL) && area.Local_Mark_Trusted();
      result = true;
      Pointnet_To_4D(&area, m);
      ++MessagesRead;
      if (m.via_line.absent()) Message_Set_Via_Line(m, area.Get_System_Data());
      if (!m.attributes.has(kAttrLASTVIA)) m.attributes.add(kAttrCHANGED);
    }
    // A failed close makes the answer false, though MessagesRead has already gone up.
    if (!area.Close_Message(m)) result = false;
  }
  if (m.route_to.zone == 0) Address_Merge(m.to_address, m.route_to);
  return result;
}

}  // namespace

bool Read_Message_Common(MessageArea& area, Message& message, bool full) {
  return Reader(area, message, full).Run();
}

}  // namespace zelnor
