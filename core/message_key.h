// The key that presents one side of a message to the items of a data
// definition: the destination, the origin or the routing side, or nothing
// for a key its caller fills.
//
// A key owns nothing: every field points into the message or into the
// caller's data, so it is made right before a lookup and dropped after it,
// never kept across a change of the message.
#pragma once

#include <cstdint>

#include "core/data_item.h"

namespace zelnor {

struct Message;

class MessageKey : public DataItem {
 public:
  const NetAddress* Get_Address() override { return key_address; }
  const NetAddress* Get_Second_Address() override { return key_second_address; }
  const HeapString* Get_Name() override { return key_name; }
  const HeapString* Get_Text() override { return key_text; }
  const AttributeSet* Get_Attributes() override { return key_attributes; }
  Message* Get_Message() override { return key_message; }
  // A key used as an item matches every key.
  bool Match(uint8_t mode, DataItem& key) override { return true; }
  // Forgets the references; frees nothing.
  void Done() override;

  const NetAddress* key_address = nullptr;
  const NetAddress* key_second_address = nullptr;
  const HeapString* key_name = nullptr;
  const HeapString* key_text = nullptr;
  Message* key_message = nullptr;
  const AttributeSet* key_attributes = nullptr;
};

// Every field none.
bool Message_Key_Init_Empty(MessageKey& key);
// to_address, intl_destination (none when its zone is 0: no INTL kludge),
// the to-name, the subject, Attributes.
bool Message_Key_Init_To(MessageKey& key, Message& message);
// from_address, intl_origin (none when its zone is 0), the from-name, the
// subject, Attributes.
bool Message_Key_Init_From(MessageKey& key, Message& message);
// route_to twice, the to-name, the subject, attributes_as_read.
bool Message_Key_Init_Route(MessageKey& key, Message& message);

}  // namespace zelnor
