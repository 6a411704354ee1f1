#include "core/message_key.h"

#include "core/message.h"

namespace zelnor {

void MessageKey::Done() {
  key_name = nullptr;
  key_address = nullptr;
  key_second_address = nullptr;
  key_message = nullptr;
}

bool Message_Key_Init_Empty(MessageKey& key) {
  key.Done();
  key.key_text = nullptr;
  key.key_attributes = nullptr;
  return true;
}

namespace {

// The texts come through the getters, so a derived message shows those of
// the message it was derived from. A subject read as empty stays an empty
// text; only a message without any subject gives none.
void Fill_Common(MessageKey& key, Message& message, const HeapString* name) {
  key.key_name = name;
  key.key_text = Message_Get_Subject(message);
  key.key_message = &message;
}

// The INTL counterpart, or none for a message that carries no INTL kludge
// (its INTL addresses stay all 0): a nodelist then looks up the one address.
const NetAddress* Intl_Counterpart(const NetAddress& intl) { return intl.zone != 0 ? &intl : nullptr; }

}  // namespace

bool Message_Key_Init_To(MessageKey& key, Message& message) {
  key.key_address = &message.to_address;
  key.key_second_address = Intl_Counterpart(message.intl_destination);
  key.key_attributes = &message.attributes;
  Fill_Common(key, message, Message_Get_To_Name(message));
  return true;
}

bool Message_Key_Init_From(MessageKey& key, Message& message) {
  key.key_address = &message.from_address;
  key.key_second_address = Intl_Counterpart(message.intl_origin);
  key.key_attributes = &message.attributes;
  Fill_Common(key, message, Message_Get_From_Name(message));
  return true;
}

bool Message_Key_Init_Route(MessageKey& key, Message& message) {
  key.key_address = &message.route_to;
  key.key_second_address = &message.route_to;
  key.key_attributes = &message.attributes_as_read;
  Fill_Common(key, message, Message_Get_To_Name(message));
  return true;
}

}  // namespace zelnor
