/*
 * Moves a message header between three forms: raw file bytes, the flat MsgHeader and the in-memory
 * Message. Loading runs Msg_Header_Decode and then Msg_Header_To_Message; saving runs
 * Msg_Header_From_Message and then Msg_Header_Encode. The codec calls name no offsets, so their
 * order is the file layout, and a field added or moved in one must be added or moved in the other.
 * The stored header has no zone, so loading takes it from the global MainAddress.
 */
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

// Clearing matters when a MsgHeader is filled a second time: without it a missing text would keep
// the earlier one.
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
  // The nets are stored origin first, the nodes above destination first. Swapping either pair
  // would still decode without an error.
  h.orig_net = in.Word();
  h.dest_net = in.Word();
  h.date_written = in.Long();
  h.date_arrived = in.Long();
  h.reply_to = in.Word();
  h.attribute = in.Word();
  h.next_reply = in.Word();
  // The single check for all reads above; on false, h has already been overwritten.
  return in.ok();
}

void Msg_Header_Encode(const MsgHeader& h, std::span<uint8_t, kMsgHeaderSize> bytes) {
  ByteWriter out(kMsgHeaderSize);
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
  h.times_read = m.times_read;
  h.dest_node = m.to_address.node;
  h.dest_net = m.to_address.net;
  h.orig_node = m.from_address.node;
  h.orig_net = m.from_address.net;
  h.cost = m.cost;
  h.date_written = m.date_written;
  h.date_arrived = m.date_arrived;
  h.reply_to = static_cast<uint16_t>(m.reply_to);
  h.next_reply = static_cast<uint16_t>(m.next_reply);
  h.attribute = 0;
  // Code 1 lands in bit 0 and code 16 in bit 15. Codes above 16 have no bit and are not stored.
  for (uint16_t code = 1; code <= 16; ++code)
    if (m.attributes.has(code)) h.attribute = static_cast<uint16_t>(h.attribute | (1u << (code - 1)));
}

void Msg_Header_To_Message(const MsgHeader& h, Message& m) {
  m.from_address = NetAddress{MainAddress.zone, h.orig_net, h.orig_node, 0};
  m.to_address = NetAddress{MainAddress.zone, h.dest_net, h.dest_node, 0};
  m.times_read = h.times_read;
  m.cost = h.cost;
  m.date_written = h.date_written;
  m.date_arrived = h.date_arrived;
  m.reply_to = h.reply_to;
  m.next_reply = h.next_reply;
  // The reverse of the loop above: 0x8081 has bits 0, 7 and 15 set and so adds codes 1, 8 and 16.
  for (uint16_t code = 1; code <= 16; ++code)
    if (h.attribute & (1u << (code - 1))) m.attributes.add(code);
  m.from_name = New_Str(h.from_name.view());
  m.to_name = New_Str(h.to_name.view());
  m.subject = New_Str(h.subject.view());
  m.date_text = New_Str(h.date_text.view());
}

}  // namespace zelnor
