#include "messages/message_write.h"

#include <algorithm>

#include "base/address.h"
#include "base/date_text.h"
#include "base/globals.h"
#include "base/keyword_codes.h"
#include "base/keywords.h"
#include "base/numbers.h"
#include "base/strings.h"
#include "messages/message_area.h"
#include "messages/via.h"

namespace zelnor {
namespace {

// The line with CR and the suffix behind it. A line is at most 255
// characters, and a message file gives a line back whole only up to 254
// with its CR, so words that do not fit in front of the line end (FLAGS
// words gathered from several FLAGS lines) are left out whole; a cut line
// never loses its line end, which would join the next line to it.
std::size_t Line_Room(std::string_view suffix) {
  return std::min(PString::kMax - 2, PString::kMax - 1 - suffix.size());
}

PString With_Line_End(PString line, std::string_view suffix) {
  const std::size_t room = Line_Room(suffix);
  if (line.size() > room) {
    std::size_t cut = room;
    while (cut > 0 && line[cut] != ' ') --cut;
    line.truncate(cut > 0 ? cut : room);
  }
  line += '\r';
  line += suffix;
  return line;
}

class Writer {
 public:
  Writer(MessageArea& area, Message& message)
      : area(area), m(message), suffix(message.attributes.has(kAttrADDLF) ? "\n" : "") {}

  bool Run();

 private:
  // Writes one generated or stored text; false once a write has failed.
  bool Put(std::string_view text);
  // The line writer for text lines: kludges left out or made visible on
  // request; the line becomes the last text written.
  bool Put_Line(std::string_view line);
  bool Field_Kludges();
  // A message without INTL that reads back with other zones unless it gets
  // one: its zones differ from each other or from those the store gives.
  bool Intl_Needed() const;
  // A MSGID, REPLY or PID text as held, ended with CR and the suffix when
  // it lacks a line end.
  bool Put_Kludge_Text(std::string_view text);
  const TextLine* First_Body_Line(const Message& m) const {
    return m.kludge_end ? m.kludge_end->next : m.first_line;
  }

  MessageArea& area;
  Message& m;
  const std::string_view suffix;
  bool failed = false;
  bool kludges = true;  // false with REMOVEKLUDGES
  const TextLine* echo_line = nullptr;
  PString last_text;
  bool have_last_text = false;
};

bool Writer::Put(std::string_view text) {
  if (failed) return false;
  if (!area.Write_Textline(text)) failed = true;
  return !failed;
}

bool Writer::Put_Line(std::string_view line) {
  if (!line.empty() && line[0] == '\x01') {
    if (!kludges) return !failed;
    const bool via = Is_Via_Line(line);
    if ((via && m.attributes.has(kAttrINVALIDVIAS)) || (!via && m.attributes.has(kAttrINVKLUDGES))) {
      PString visible(line);
      visible[0] = '@';
      last_text = visible;
      have_last_text = true;
      return Put(visible.view());
    }
  }
  last_text = line;
  have_last_text = true;
  return Put(line);
}

bool Writer::Intl_Needed() const {
  if (area.Header_Gives_Zones() || m.attributes.has(kAttrECHOMAIL)) return false;
  const uint16_t from = m.from_address.zone, to = m.to_address.zone;
  if (from == 0 || to == 0 || from >= 0xFFFE || to >= 0xFFFE) return false;
  // Read back without INTL, both addresses take the MSGID's zone, else
  // the zone the store's header gives.
  const uint16_t read_zone = Message_Get_Msgid(m) != nullptr && m.msgid_address.zone != 0
                                 ? m.msgid_address.zone
                                 : area.Header_Zone(m);
  return from != read_zone || to != read_zone;
}

bool Writer::Field_Kludges() {
  if (m.attributes.has(kAttrINTL) && m.intl_destination.zone != 0 && m.intl_origin.zone != 0) {
    m.intl_destination.point = 0;
    m.intl_origin.point = 0;
    PString line = "\x01INTL ";
    line += Address_To_Str(m.intl_destination) + " " + Address_To_Str(m.intl_origin) + "\r" + suffix;
    if (!Put(line.view())) return false;
  } else if (Intl_Needed()) {
    // Netmail from a store that holds whole addresses (a message base)
    // carries no INTL: without one the zones would be lost here.
    NetAddress to = m.to_address, from = m.from_address;
    to.point = 0;
    from.point = 0;
    PString line = "\x01INTL ";
    line += Address_To_Str(to) + " " + Address_To_Str(from) + "\r" + suffix;
    if (!Put(line.view())) return false;
  }
  if (m.to_address.point != 0 &&
      !Put((PString("\x01TOPT ") + Int_To_Str(m.to_address.point) + "\r" + suffix).view()))
    return false;
  if (m.from_address.point != 0 && !Put((PString("\x01"
                                                 "FMPT ") +
                                         Int_To_Str(m.from_address.point) + "\r" + suffix)
                                            .view()))
    return false;

  // The attribute words always go in; when the line is full, the words kept
  // only as text are left out whole from the end, so that a rewrite reads
  // back what it wrote and no attribute is lost.
  PString attribute_words;
  bool any_flag = false;
  for (uint16_t code = kAttrDIR; code <= kAttrKFS; ++code) {
    if (!m.attributes.has(code)) continue;
    any_flag = true;
    attribute_words += ' ';
    attribute_words += Keyword_Name(code, kKindAttribute);
  }
  PString flags =
      "\x01"
      "FLAGS";
  std::string_view text_words = m.flags_text.view();
  const std::size_t text_room = Line_Room(suffix) - flags.size() - attribute_words.size();
  if (text_words.size() > text_room) {
    std::size_t cut = text_words.rfind(' ', text_room);
    text_words = text_words.substr(0, cut == std::string_view::npos ? 0 : cut);
  }
  flags += text_words;
  flags += attribute_words;
  if ((any_flag || !m.flags_text.empty()) && !Put(With_Line_End(flags, suffix).view())) return false;

  if (const HeapString* msgid = Message_Get_Msgid(m); msgid && !Put_Kludge_Text(msgid->view())) return false;
  if (const HeapString* reply = Message_Get_Reply(m); reply && !Put_Kludge_Text(reply->view())) return false;
  if (const HeapString* pid = Message_Get_Pid(m)) {
    last_text = pid->view();
    have_last_text = true;
    if (!Put_Kludge_Text(pid->view())) return false;
  }
  return true;
}

bool Writer::Put_Kludge_Text(std::string_view text) {
  const bool ended = !text.empty() && Is_Line_End(static_cast<unsigned char>(text.back()));
  // A kludge held without its line end (the start of an overlong line) is
  // cut so that it comes back whole with the end it gets here.
  if (!ended && text.size() > Line_Room(suffix)) text = text.substr(0, Line_Room(suffix));
  if (!Put(text)) return false;
  if (text.empty() || ended) return true;
  // Held without its line end: end it, or the next line would run on
  // inside the kludge. The ending goes as a write of its own, so that no
  // write is longer than a line.
  PString end = "\r";
  end += suffix;
  last_text = end;
  return Put(end.view());
}

bool Writer::Run() {
  kludges = !m.attributes.has(kAttrREMOVEKLUDGES);
  if (!area.Write_Header(m)) failed = true;

  if (!failed && m.attributes.has(kAttrECHOMAIL)) {
    for (const Message* p = &m; p != nullptr && echo_line == nullptr; p = p->text_parent)
      echo_line = First_Body_Line(*p);
    if (echo_line) Put_Line(echo_line->text.view());
  }

  if (!failed && kludges) Field_Kludges();

  for (const Message* p = &m; p != nullptr && !failed; p = p->text_parent) {
    if (p->kludge_end == nullptr) continue;
    for (const TextLine* l = p->first_line; l != nullptr && !failed; l = l->next) {
      Put_Line(l->text.view());
      if (l == p->kludge_end) break;
    }
  }
  for (const Message* p = &m; p != nullptr && !failed; p = p->text_parent) {
    for (const TextLine* l = First_Body_Line(*p); l != nullptr && !failed; l = l->next) {
      if (l != echo_line) Put_Line(l->text.view());
    }
  }

  if (!failed && kludges && !m.attributes.has(kAttrLASTVIA)) {
    Message_Set_Via_Line(m, area.Get_System_Data());
    // A last line without its end is ended by a write of its own: the Via
    // line then reaches the area as a kludge line, which a text area leaves
    // out and a message base stores as a kludge.
    if (have_last_text && !last_text.empty() &&
        !Is_Line_End(static_cast<unsigned char>(last_text[last_text.size() - 1]))) {
      PString end = "\r";
      end += suffix;
      Put(end.view());
    }
    Put(Own_Via_Line(m).view());
  }

  if (failed) return false;
  ++MessagesWritten;
  return true;
}

}  // namespace

PString Own_Via_Line(const Message& message) {
  PString line(message.via_line.view());
  line += " @";
  line += Via_Time_Stamp();
  line += " Zelnor- 2.0\r";
  if (message.attributes.has(kAttrADDLF)) line += '\n';
  return line;
}

bool Write_Message_Common(MessageArea& area, Message& message) { return Writer(area, message).Run(); }

}  // namespace zelnor
