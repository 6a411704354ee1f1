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
  Reader(MessageArea& area, Message& message, bool full) : area_(area), m_(message), full_(full) {}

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

  MessageArea& area_;
  Message& m_;
  const bool full_;
  PString line_;
  bool body_started_ = false;
  int32_t memory_estimate_ = 0;
  // The header gave the zone: the MSGID kludge does not change it.
  bool from_zone_given_ = false;
  bool to_zone_given_ = false;
};

bool Reader::Memory_Guard() {
  if (memory_estimate_ >= kMemoryThreshold) return true;
  memory_estimate_ = Memory_Available().total_free;
  if (memory_estimate_ >= kMemoryThreshold) return true;
  Report_Error(1000, " << 8 kByte in message read - skipping this message");
  return false;
}

void Reader::Append() {
  if (!Message_Append_Textline(m_, line_.view())) line_.clear();
}

void Reader::Keep_Invalid() {
  line_[0] = '@';
  Append();
}

void Reader::Intl() {
  std::string_view text = line_.view();
  uint16_t pos = 6, given = 0;
  NetAddress dest, orig;
  bool good = Number_Ahead(text, pos) && Parse_Address_Strict(text, pos, dest, given) &&
              Flags_Have(given, kFullAddress);
  given = 0;
  good = good && Number_Ahead(text, pos) && Parse_Address_Strict(text, pos, orig, given) &&
         Flags_Have(given, kFullAddress) && Nothing_Follows(text, pos);
  if (!good) {
    m_.intl_destination = NetAddress{0, 0, 0, 0};
    m_.intl_origin = NetAddress{0, 0, 0, 0};
    Keep_Invalid();
  } else {
    m_.intl_destination = dest;
    m_.intl_origin = orig;
    m_.attributes.add(kAttrINTL);
    m_.intl_destination.point = 0;
    m_.intl_origin.point = 0;
    m_.kludge_end = nullptr;
    if (m_.from_address.net == m_.intl_origin.net && m_.from_address.node == m_.intl_origin.node) {
      m_.from_address.zone = m_.intl_origin.zone;
      m_.to_address.zone = m_.intl_origin.zone;
    }
    if (m_.to_address.net == m_.intl_destination.net && m_.to_address.node == m_.intl_destination.node) {
      m_.to_address.zone = m_.intl_destination.zone;
      if (m_.from_address.zone == 0) m_.from_address.zone = m_.intl_destination.zone;
    }
  }
  if (m_.intl_destination.zone != m_.intl_origin.zone) m_.attributes.add(kAttrINTERZONE);
}

void Reader::Msgid() {
  std::string_view text = line_.view();
  uint16_t pos = 8, given = 0;
  NetAddress address;
  if (Number_Ahead(text, pos) && Parse_Address_Strict(text, pos, address, given)) {
    m_.msgid_address = address;
    if (!from_zone_given_ && (m_.intl_origin.zone == 0 || m_.intl_origin.zone != m_.from_address.zone))
      m_.from_address.zone = m_.msgid_address.zone;
    if (!to_zone_given_ && (m_.intl_destination.zone == 0 || m_.to_address.net != m_.intl_destination.net ||
                            m_.to_address.node != m_.intl_destination.node))
      m_.to_address.zone = m_.msgid_address.zone;
  }
  if (m_.msgid_kludge.absent()) m_.msgid_kludge = New_Str(text);
}

void Reader::Reply() {
  std::string_view text = line_.view();
  uint16_t pos = 8, given = 0;
  NetAddress address;
  if (Number_Ahead(text, pos) && Parse_Address_Strict(text, pos, address, given)) m_.reply_address = address;
  if (m_.reply_kludge.absent()) m_.reply_kludge = New_Str(text);
}

void Reader::Flags() {
  // The words end before the line end, whichever character it is.
  std::string_view text = line_.view();
  if (!text.empty() && Is_Line_End(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  uint16_t pos = 7;
  PString word;
  while (Get_Word_Upper_Comma(text, pos, word, 10)) {
    uint16_t code = 0;
    if (Keyword_Find_Allowed(word.view(), kKindAttribute, kFlagsAttributes, code)) {
      m_.attributes.add(code);
    } else {
      m_.flags_text += ' ';
      m_.flags_text += word;
    }
  }
}

void Reader::Point(bool from) {
  std::string_view text = line_.view();
  uint16_t pos = 6, point = 0;
  if (Number_Ahead(text, pos) && Parse_Word_Strict(text, pos, point) && Nothing_Follows(text, pos)) {
    (from ? m_.from_address : m_.to_address).point = point;
    m_.kludge_end = nullptr;
  } else {
    Keep_Invalid();
  }
}

void Reader::Via() {
  m_.last_via_line = nullptr;
  Append();
  if (line_.empty()) return;
  if (m_.via_line.absent()) Message_Set_Via_Line(m_, area_.Get_System_Data());
  if (!Begins_Nocase(line_.view(), m_.via_line.view())) {
    if (m_.attributes.has(kAttrLASTVIA)) {
      // A foreign Via line after our own: the message came back.
      if (m_.attributes.has(kAttrLOOP)) {
        if (m_.attributes.has(kAttrLOOP2)) m_.attributes.add(kAttrLOOP3);
        m_.attributes.add(kAttrLOOP2);
      }
      m_.attributes.add(kAttrLOOP);
    }
    m_.attributes.remove(kAttrLASTVIA);
    m_.last_via_line = nullptr;
  } else if (line_.view().find("Zelnor") != std::string_view::npos) {
    m_.attributes.add(kAttrSEEN);
    m_.attributes.add(kAttrLASTVIA);
    m_.last_via_line = m_.last_line;
  }
}

void Reader::Kludge_Line() {
  switch (Kludge_Kind(line_.view())) {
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
      if (m_.pid_kludge.absent()) m_.pid_kludge = New_Str(line_.view());
      break;
    case Kludge::Fmpt:
      Point(true);
      break;
    case Kludge::Topt:
      Point(false);
      break;
    case Kludge::Area:
      if (!body_started_) m_.attributes.add(kAttrROUTEDECHO);
      break;
    case Kludge::Other:
      Append();
      break;
  }
}

void Reader::Body_Line() {
  if (!body_started_) {
    if (line_ == "\n") return;  // a lone LF before the body
    if (Begins_Nocase(line_.view(), "AREA:")) m_.attributes.add(kAttrECHOMAIL);
    m_.kludge_end = m_.last_line;
    body_started_ = true;
    if (!full_) line_.clear();
  }
  if (!Message_Append_Textline(m_, line_.view())) {
    line_.clear();
    return;
  }
  std::string_view text = line_.view();
  if (m_.attributes.has(kAttrNULL) && !Str_Is_Blank(text) && !Begins_Nocase(text, "---"))
    m_.attributes.remove(kAttrNULL);
  if (m_.attributes.has(kAttrSEEN) && !Str_Is_Blank(text)) {
    m_.attributes.remove(kAttrSEEN);
    m_.attributes.remove(kAttrLOOP);
    m_.attributes.remove(kAttrLASTVIA);
  }
}

bool Reader::Run() {
  if (!Memory_Guard()) return false;
  m_.route_to.zone = 0;
  m_.source_area = &area_;
  if (!Memory_Guard()) return false;

  bool result = false;
  if (area_.Open_Message(m_)) {
    if (area_.Read_Header(m_)) {
      from_zone_given_ = area_.Header_Gives_Zones() && m_.from_address.zone != 0;
      to_zone_given_ = area_.Header_Gives_Zones() && m_.to_address.zone != 0;
      for (;;) {
        if (!Memory_Guard()) {
          area_.Close_Message(m_);
          return false;
        }
        line_.clear();
        if (!area_.Read_Textline(line_)) break;
        memory_estimate_ -= static_cast<int32_t>(line_.size()) + 16;
        if (!line_.empty()) {
          if (line_.byte1(1) == 1) {
            Kludge_Line();
          } else {
            Body_Line();
          }
        }
        if (line_.empty()) break;
      }
      if (m_.from_address.zone == 0) m_.from_address.zone = MainAddress.zone;
      if (m_.to_address.zone == 0) m_.to_address.zone = MainAddress.zone;
      m_.attributes_as_read = m_.attributes;
      m_.made_here = m_.attributes.has(kAttrLOCAL) && area_.Local_Mark_Trusted();
      result = true;
      Pointnet_To_4D(&area_, m_);
      ++MessagesRead;
      if (m_.via_line.absent()) Message_Set_Via_Line(m_, area_.Get_System_Data());
      if (!m_.attributes.has(kAttrLASTVIA)) m_.attributes.add(kAttrCHANGED);
    }
    if (!area_.Close_Message(m_)) result = false;
  }
  if (m_.route_to.zone == 0) Address_Merge(m_.to_address, m_.route_to);
  return result;
}

}  // namespace

bool Read_Message_Common(MessageArea& area, Message& message, bool full) {
  return Reader(area, message, full).Run();
}

}  // namespace zelnor
