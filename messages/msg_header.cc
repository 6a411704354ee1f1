#include "messages/msg_header.h"

#include "base/globals.h"
#include "base/strings.h"
#include "core/message.h"

namespace zelnor {

namespace {

uint16_t Get_Word(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Get_Long(const uint8_t* p) {
  return static_cast<uint32_t>(Get_Word(p)) | (static_cast<uint32_t>(Get_Word(p + 2)) << 16);
}
void Put_Word(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void Put_Long(uint8_t* p, uint32_t v) {
  Put_Word(p, static_cast<uint16_t>(v));
  Put_Word(p + 2, static_cast<uint16_t>(v >> 16));
}

// Field offsets and sizes.
constexpr int kFrom = 0, kFromSize = 36;
constexpr int kTo = 36, kToSize = 36;
constexpr int kSubject = 72, kSubjectSize = 72;
constexpr int kDate = 144, kDateSize = 20;
constexpr int kTimesRead = 164, kDestNode = 166, kOrigNode = 168, kCost = 170, kOrigNet = 172, kDestNet = 174;
constexpr int kDateWritten = 176, kDateArrived = 180;
constexpr int kReplyTo = 184, kAttribute = 186, kNextReply = 188;

void Text_Of(const HeapString* s, PString& out) {
  if (s != nullptr)
    out = s->view();
  else
    out.clear();
}

}  // namespace

void Msg_Header_Decode(const uint8_t* bytes, MsgHeader& h) {
  Field_To_Str(bytes + kFrom, kFromSize, h.from_name);
  Field_To_Str(bytes + kTo, kToSize, h.to_name);
  Field_To_Str(bytes + kSubject, kSubjectSize, h.subject);
  Field_To_Str(bytes + kDate, kDateSize, h.date_text);
  h.times_read = Get_Word(bytes + kTimesRead);
  h.dest_node = Get_Word(bytes + kDestNode);
  h.orig_node = Get_Word(bytes + kOrigNode);
  h.cost = Get_Word(bytes + kCost);
  h.orig_net = Get_Word(bytes + kOrigNet);
  h.dest_net = Get_Word(bytes + kDestNet);
  h.date_written = Get_Long(bytes + kDateWritten);
  h.date_arrived = Get_Long(bytes + kDateArrived);
  h.reply_to = Get_Word(bytes + kReplyTo);
  h.attribute = Get_Word(bytes + kAttribute);
  h.next_reply = Get_Word(bytes + kNextReply);
}

void Msg_Header_Encode(const MsgHeader& h, uint8_t* bytes) {
  Str_To_Field(bytes + kFrom, kFromSize, h.from_name.view());
  Str_To_Field(bytes + kTo, kToSize, h.to_name.view());
  Str_To_Field(bytes + kSubject, kSubjectSize, h.subject.view());
  Str_To_Field(bytes + kDate, kDateSize, h.date_text.view());
  Put_Word(bytes + kTimesRead, h.times_read);
  Put_Word(bytes + kDestNode, h.dest_node);
  Put_Word(bytes + kOrigNode, h.orig_node);
  Put_Word(bytes + kCost, h.cost);
  Put_Word(bytes + kOrigNet, h.orig_net);
  Put_Word(bytes + kDestNet, h.dest_net);
  Put_Long(bytes + kDateWritten, h.date_written);
  Put_Long(bytes + kDateArrived, h.date_arrived);
  Put_Word(bytes + kReplyTo, h.reply_to);
  Put_Word(bytes + kAttribute, h.attribute);
  Put_Word(bytes + kNextReply, h.next_reply);
}

void Msg_Header_From_Message(const Message& m, MsgHeader& h) {
  Text_Of(Message_Get_From_Name(m), h.from_name);
  Text_Of(Message_Get_To_Name(m), h.to_name);
  Text_Of(Message_Get_Subject(m), h.subject);
  Text_Of(Message_Get_Date(m), h.date_text);
  h.times_read = m.TimesRead;
  h.dest_node = m.ToAddress.node;
  h.dest_net = m.ToAddress.net;
  h.orig_node = m.FromAddress.node;
  h.orig_net = m.FromAddress.net;
  h.cost = m.Cost;
  h.date_written = m.DateWritten;
  h.date_arrived = m.DateArrived;
  h.reply_to = static_cast<uint16_t>(m.ReplyTo);
  h.next_reply = static_cast<uint16_t>(m.NextReply);
  h.attribute = 0;
  for (uint16_t code = 1; code <= 16; ++code)
    if (m.Attributes.has(code)) h.attribute = static_cast<uint16_t>(h.attribute | (1u << (code - 1)));
}

void Msg_Header_To_Message(const MsgHeader& h, Message& m) {
  m.FromAddress = NetAddress{MainAddress.zone, h.orig_net, h.orig_node, 0};
  m.ToAddress = NetAddress{MainAddress.zone, h.dest_net, h.dest_node, 0};
  m.TimesRead = h.times_read;
  m.Cost = h.cost;
  m.DateWritten = h.date_written;
  m.DateArrived = h.date_arrived;
  m.ReplyTo = h.reply_to;
  m.NextReply = h.next_reply;
  for (uint16_t code = 1; code <= 16; ++code)
    if (h.attribute & (1u << (code - 1))) m.Attributes.add(code);
  m.FromName = New_Str(h.from_name.view());
  m.ToName = New_Str(h.to_name.view());
  m.Subject = New_Str(h.subject.view());
  m.DateText = New_Str(h.date_text.view());
}

}  // namespace zelnor
