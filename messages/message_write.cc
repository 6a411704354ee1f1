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
      : area_(area), m_(message), suffix_(message.attributes.has(kAttrADDLF) ? "\n" : "") {}

  bool Run();

 private:
  // Writes one generated or stored text; false once a write has failed.
  bool Put(std::string_view text);
  // The line writer for text lines: kludges left out or made visible on
  // request; the line becomes the last text written.
  bool Put_Line(std::string_view line);
  bool Field_Kludges();
  // A MSGID, REPLY or PID text as held, ended with CR and the suffix when
  // it lacks a line end.
  bool Put_Kludge_Text(std::string_view text);
  const TextLine* First_Body_Line(const Message& m) const {
    return m.kludge_end ? m.kludge_end->next : m.first_line;
  }

  MessageArea& area_;
  Message& m_;
  const std::string_view suffix_;
  bool failed_ = false;
  bool kludges_ = true;  // false with REMOVEKLUDGES
  const TextLine* echo_line_ = nullptr;
  PString last_text_;
  bool have_last_text_ = false;
};

bool Writer::Put(std::string_view text) {
  if (failed_) return false;
  if (!area_.Write_Textline(text)) failed_ = true;
  return !failed_;
}

bool Writer::Put_Line(std::string_view line) {
  if (!line.empty() && line[0] == '\x01') {
    if (!kludges_) return !failed_;
    const bool via = Is_Via_Line(line);
    if ((via && m_.attributes.has(kAttrINVALIDVIAS)) || (!via && m_.attributes.has(kAttrINVKLUDGES))) {
      PString visible(line);
      visible[0] = '@';
      last_text_ = visible;
      have_last_text_ = true;
      return Put(visible.view());
    }
  }
  last_text_ = line;
  have_last_text_ = true;
  return Put(line);
}

bool Writer::Field_Kludges() {
  if (m_.attributes.has(kAttrINTL) && m_.intl_destination.zone != 0 && m_.intl_origin.zone != 0) {
    m_.intl_destination.point = 0;
    m_.intl_origin.point = 0;
    PString line = "\x01INTL ";
    line += Address_To_Str(m_.intl_destination) + " " + Address_To_Str(m_.intl_origin) + "\r" + suffix_;
    if (!Put(line.view())) return false;
  }
  if (m_.to_address.point != 0 &&
      !Put((PString("\x01TOPT ") + Int_To_Str(m_.to_address.point) + "\r" + suffix_).view()))
    return false;
  if (m_.from_address.point != 0 && !Put((PString("\x01"
                                                  "FMPT ") +
                                          Int_To_Str(m_.from_address.point) + "\r" + suffix_)
                                             .view()))
    return false;

  // The attribute words always go in; when the line is full, the words kept
  // only as text are left out whole from the end, so that a rewrite reads
  // back what it wrote and no attribute is lost.
  PString attribute_words;
  bool any_flag = false;
  for (uint16_t code = kAttrDIR; code <= kAttrKFS; ++code) {
    if (!m_.attributes.has(code)) continue;
    any_flag = true;
    attribute_words += ' ';
    attribute_words += Keyword_Name(code, kKindAttribute);
  }
  PString flags =
      "\x01"
      "FLAGS";
  std::string_view text_words = m_.flags_text.view();
  const std::size_t text_room = Line_Room(suffix_) - flags.size() - attribute_words.size();
  if (text_words.size() > text_room) {
    std::size_t cut = text_words.rfind(' ', text_room);
    text_words = text_words.substr(0, cut == std::string_view::npos ? 0 : cut);
  }
  flags += text_words;
  flags += attribute_words;
  if ((any_flag || !m_.flags_text.empty()) && !Put(With_Line_End(flags, suffix_).view())) return false;

  if (const HeapString* msgid = Message_Get_Msgid(m_); msgid && !Put_Kludge_Text(msgid->view())) return false;
  if (const HeapString* reply = Message_Get_Reply(m_); reply && !Put_Kludge_Text(reply->view())) return false;
  if (const HeapString* pid = Message_Get_Pid(m_)) {
    last_text_ = pid->view();
    have_last_text_ = true;
    if (!Put_Kludge_Text(pid->view())) return false;
  }
  return true;
}

bool Writer::Put_Kludge_Text(std::string_view text) {
  const bool ended = !text.empty() && Is_Line_End(static_cast<unsigned char>(text.back()));
  // A kludge held without its line end (the start of an overlong line) is
  // cut so that it comes back whole with the end it gets here.
  if (!ended && text.size() > Line_Room(suffix_)) text = text.substr(0, Line_Room(suffix_));
  if (!Put(text)) return false;
  if (text.empty() || ended) return true;
  // Held without its line end: end it, or the next line would run on
  // inside the kludge. The ending goes as a write of its own, so that no
  // write is longer than a line.
  PString end = "\r";
  end += suffix_;
  last_text_ = end;
  return Put(end.view());
}

bool Writer::Run() {
  kludges_ = !m_.attributes.has(kAttrREMOVEKLUDGES);
  if (!area_.Write_Header(m_)) failed_ = true;

  if (!failed_ && m_.attributes.has(kAttrECHOMAIL)) {
    for (const Message* p = &m_; p != nullptr && echo_line_ == nullptr; p = p->text_parent)
      echo_line_ = First_Body_Line(*p);
    if (echo_line_) Put_Line(echo_line_->text.view());
  }

  if (!failed_ && kludges_) Field_Kludges();

  for (const Message* p = &m_; p != nullptr && !failed_; p = p->text_parent) {
    if (p->kludge_end == nullptr) continue;
    for (const TextLine* l = p->first_line; l != nullptr && !failed_; l = l->next) {
      Put_Line(l->text.view());
      if (l == p->kludge_end) break;
    }
  }
  for (const Message* p = &m_; p != nullptr && !failed_; p = p->text_parent) {
    for (const TextLine* l = First_Body_Line(*p); l != nullptr && !failed_; l = l->next) {
      if (l != echo_line_) Put_Line(l->text.view());
    }
  }

  if (!failed_ && kludges_ && !m_.attributes.has(kAttrLASTVIA)) {
    Message_Set_Via_Line(m_, area_.Get_System_Data());
    PString via;
    if (have_last_text_ && !last_text_.empty() &&
        !Is_Line_End(static_cast<unsigned char>(last_text_[last_text_.size() - 1]))) {
      via += '\r';
      via += suffix_;
    }
    via += Own_Via_Line(m_);
    Put(via.view());
  }

  if (failed_) return false;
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
