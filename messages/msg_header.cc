#include "messages/msg_header.h"

#include <algorithm>

#include "base/codec.h"
#include "base/globals.h"
#include "base/strings.h"
#include "core/message.h"

namespace zelnor {

namespace {

// The text fields' sizes; the offsets follow from the order (see the header).
constexpr std::size_t kFromSize = 36, kToSize = 36, kSubjectSize = 72, kDateSize = 20;

void Text_Of(const HeapString* s, PString& out) {
  if (s != nullptr)
    out = s->view();
  else
    out.clear();
}

}  // namespace

bool Msg_Header_Decode(std::span<const uint8_t> bytes, MsgHeader& h) {
  ByteReader in(bytes);
  h.from_name = in.Fixed_Text(kFromSize);
  h.to_name = in.Fixed_Text(kToSize);
  h.subject = in.Fixed_Text(kSubjectSize);
  h.date_text = in.Fixed_Text(kDateSize);
  h.times_read = in.Word();
  h.dest_node = in.Word();
  h.orig_node = in.Word();
  h.cost = in.Word();
  h.orig_net = in.Word();
  h.dest_net = in.Word();
  h.date_written = in.Long();
  h.date_arrived = in.Long();
  h.reply_to = in.Word();
  h.attribute = in.Word();
  h.next_reply = in.Word();
  return in.ok();
}

void Msg_Header_Encode(const MsgHeader& h, std::span<uint8_t, kMsgHeaderSize> bytes) {
  ByteWriter out;
  out.Fixed_Text(h.from_name.view(), kFromSize, false);
  out.Fixed_Text(h.to_name.view(), kToSize, false);
  out.Fixed_Text(h.subject.view(), kSubjectSize, false);
  out.Fixed_Text(h.date_text.view(), kDateSize, false);
  out.Word(h.times_read);
  out.Word(h.dest_node);
  out.Word(h.orig_node);
  out.Word(h.cost);
  out.Word(h.orig_net);
  out.Word(h.dest_net);
  out.Long(h.date_written);
  out.Long(h.date_arrived);
  out.Word(h.reply_to);
  out.Word(h.attribute);
  out.Word(h.next_reply);
  // The fields above are the whole header.
  std::copy(out.bytes().begin(), out.bytes().end(), bytes.begin());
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
