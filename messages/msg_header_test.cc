/*
 * Tests the header codec and the conversion to and from Message. The codec tests look at the
 * encoded bytes themselves as well as the decoded result, so an encoder and a decoder that share
 * the same mistake do not pass by agreeing with each other. The message test sends one message
 * through all four functions in the order of a save followed by a load, and checks what the stored
 * form loses: zone, point, high reply bits and attribute codes above 16.
 */
#include "messages/msg_header.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/globals.h"
#include "base/keyword_codes.h"
#include "core/message.h"

namespace zelnor {
namespace {

// Puts the word together low byte first without the codec's own reader, so the byte order is
// checked independently.
uint16_t Word_At(const uint8_t* b, int at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }

// Every number field sits at its offset, little-endian, and reads back.
TEST(MsgHeader, NumberFieldsAtTheirOffsets) {
  // No byte value occurs twice in these numbers, so swapped fields and swapped bytes both show up
  // in the table below.
  MsgHeader h;
  h.times_read = 0x0102;
  h.dest_node = 0x0304;
  h.orig_node = 0x0506;
  h.cost = 0x0708;
  h.orig_net = 0x090A;
  h.dest_net = 0x0B0C;
  h.date_written = 0x11223344;
  h.date_arrived = 0x55667788;
  h.reply_to = 0x99AA;
  h.attribute = 0xBBCC;
  h.next_reply = 0xDDEE;
  uint8_t b[kMsgHeaderSize];
  // Filled with ones so that a byte the encoder fails to write stays 0xFF and is noticed.
  std::memset(b, 0xFF, sizeof b);
  Msg_Header_Encode(h, b);

  // The two longs are checked as two words each, low word first: 0x11223344 gives 0x3344 at 176
  // and 0x1122 at 178.
  struct {
    int offset;
    uint16_t value;
  } const table[] = {{164, 0x0102}, {166, 0x0304}, {168, 0x0506}, {170, 0x0708}, {172, 0x090A},
                     {174, 0x0B0C}, {176, 0x3344}, {178, 0x1122}, {180, 0x7788}, {182, 0x5566},
                     {184, 0x99AA}, {186, 0xBBCC}, {188, 0xDDEE}};
  for (const auto& row : table) EXPECT_EQ(Word_At(b, row.offset), row.value) << "offset " << row.offset;
  // No text: every text byte is NUL.
  for (int i = 0; i < 164; ++i) ASSERT_EQ(b[i], 0) << "byte " << i;

  MsgHeader back;
  EXPECT_TRUE(Msg_Header_Decode(b, back));
  EXPECT_EQ(back.times_read, h.times_read);
  EXPECT_EQ(back.dest_node, h.dest_node);
  EXPECT_EQ(back.orig_node, h.orig_node);
  EXPECT_EQ(back.cost, h.cost);
  EXPECT_EQ(back.orig_net, h.orig_net);
  EXPECT_EQ(back.dest_net, h.dest_net);
  EXPECT_EQ(back.date_written, h.date_written);
  EXPECT_EQ(back.date_arrived, h.date_arrived);
  EXPECT_EQ(back.reply_to, h.reply_to);
  EXPECT_EQ(back.attribute, h.attribute);
  EXPECT_EQ(back.next_reply, h.next_reply);
}

// A header cut short is a failed decode, never a read past the bytes given.
TEST(MsgHeader, ShortHeaderIsAFailedDecode) {
  MsgHeader h;
  h.attribute = 0x1234;
  h.subject = "kept";
  uint8_t b[kMsgHeaderSize];
  Msg_Header_Encode(h, b);
  // No bytes at all, a cut inside the subject (which covers 72 to 143), and a header lacking just
  // its last byte.
  for (std::size_t size : {std::size_t{0}, std::size_t{100}, kMsgHeaderSize - 1}) {
    MsgHeader back;
    EXPECT_FALSE(Msg_Header_Decode(std::span<const uint8_t>(b, size), back)) << size;
    // next_reply is the last field, so each of the three sizes cuts it off.
    EXPECT_EQ(back.next_reply, 0) << size;
  }
  MsgHeader back;
  EXPECT_TRUE(Msg_Header_Decode(b, back));
  EXPECT_EQ(back.attribute, 0x1234);
  EXPECT_EQ(back.subject, "kept");
}

// Texts: padded with NUL, cut at the field, no NUL when they fill it; read
// back up to the first NUL, whatever another program left behind it.
TEST(MsgHeader, TextFields) {
  // The member pointer lets one loop run the same checks on all four text fields.
  struct {
    int offset, size;
    PString MsgHeader::*field;
  } const table[] = {{0, 36, &MsgHeader::from_name},
                     {36, 36, &MsgHeader::to_name},
                     {72, 72, &MsgHeader::subject},
                     {144, 20, &MsgHeader::date_text}};
  for (const auto& row : table) {
    SCOPED_TRACE(row.offset);
    // Empty, short, one below the field, exactly full and too long; for a field of 36 these are 0,
    // 5, 35, 36 and 46.
    for (int len : {0, 5, row.size - 1, row.size, row.size + 10}) {
      MsgHeader h;
      std::string text(static_cast<std::size_t>(len), 'x');
      // Running letters instead of a single repeated one, so that a text shifted by a few places
      // compares as different.
      for (int i = 0; i < len; ++i) text[static_cast<std::size_t>(i)] = static_cast<char>('A' + i % 26);
      h.*row.field = text;
      uint8_t b[kMsgHeaderSize];
      std::memset(b, 0xFF, sizeof b);
      Msg_Header_Encode(h, b);
      // The part that fits: 46 characters in a field of 36 store 36, while 5 store 5 and leave 31
      // bytes of padding.
      int stored = len < row.size ? len : row.size;
      EXPECT_EQ(std::string(reinterpret_cast<char*>(b + row.offset), static_cast<std::size_t>(stored)),
                text.substr(0, static_cast<std::size_t>(stored)));
      // Does not run when the text fills the field, as there is no padding then.
      for (int i = stored; i < row.size; ++i) ASSERT_EQ(b[row.offset + i], 0);
      MsgHeader back;
      Msg_Header_Decode(b, back);
      EXPECT_EQ((back.*row.field).view(), text.substr(0, static_cast<std::size_t>(stored)));
    }
    // Garbage behind the first NUL is not part of the text.
    uint8_t b[kMsgHeaderSize] = {};
    // Eleven bytes are "Joe", the NUL and "Garbage" without the literal's own terminator; they fit
    // even the smallest field of 20.
    std::memcpy(b + row.offset, "Joe\0Garbage", 11);
    MsgHeader back;
    Msg_Header_Decode(b, back);
    EXPECT_EQ((back.*row.field).view(), "Joe");
  }
}

TEST(MsgHeader, FromAndToMessage) {
  NetAddress saved = MainAddress;
  // Zone 2 differs from the sender's zone 1 below, which makes the replacement of the zone
  // visible.
  MainAddress = NetAddress{2, 240, 100, 0};
  Message m;
  m.from_name = New_Str("Sender Name");
  m.to_name = New_Str("Receiver");
  m.subject = New_Str("Subject line");
  m.date_text = New_Str("17 Dec 26  01:02:03");
  m.from_address = NetAddress{1, 105, 6, 3};
  m.to_address = NetAddress{2, 240, 5, 0};
  m.times_read = 4;
  m.cost = 9;
  m.date_written = 0x12345678;
  m.date_arrived = 0x9ABCDEF0;
  m.reply_to = 0x12345;  // only the low 16 bits are stored
  m.next_reply = 7;
  m.attributes.clear();
  m.attributes.add(kAttrPRIVATE);
  m.attributes.add(kAttrKILLSENT);
  m.attributes.add(kAttrUPDATE);
  m.attributes.add(kAttrLOK);  // not a header bit

  MsgHeader h;
  Msg_Header_From_Message(m, h);
  // PRIVATE, KILLSENT and UPDATE give bits 0, 7 and 15: 0x0001 + 0x0080 + 0x8000.
  EXPECT_EQ(h.attribute, 0x8081);
  EXPECT_EQ(h.reply_to, 0x2345);
  EXPECT_EQ(h.orig_net, 105);
  EXPECT_EQ(h.dest_node, 5);

  uint8_t b[kMsgHeaderSize];
  Msg_Header_Encode(h, b);
  MsgHeader h2;
  Msg_Header_Decode(b, h2);
  Message r;
  r.attributes.add(kAttrLOK);  // as Open_Message leaves it
  Msg_Header_To_Message(h2, r);
  EXPECT_EQ(r.from_name.view(), "Sender Name");
  EXPECT_EQ(r.to_name.view(), "Receiver");
  EXPECT_EQ(r.subject.view(), "Subject line");
  EXPECT_EQ(r.date_text.view(), "17 Dec 26  01:02:03");
  // The sender went in as zone 1, point 3. Net 105 and node 6 survive, the zone is now that of
  // MainAddress and the point is 0.
  EXPECT_EQ(r.from_address, (NetAddress{2, 105, 6, 0}));
  EXPECT_EQ(r.to_address, (NetAddress{2, 240, 5, 0}));
  EXPECT_EQ(r.times_read, 4);
  EXPECT_EQ(r.cost, 9);
  EXPECT_EQ(r.date_written, 0x12345678u);
  EXPECT_EQ(r.date_arrived, 0x9ABCDEF0u);
  EXPECT_EQ(r.reply_to, 0x2345u);
  EXPECT_EQ(r.next_reply, 7u);
  EXPECT_TRUE(r.attributes.has(kAttrPRIVATE));
  EXPECT_TRUE(r.attributes.has(kAttrKILLSENT));
  EXPECT_TRUE(r.attributes.has(kAttrUPDATE));
  // Still present because loading adds codes and does not clear the set first; the header itself
  // could not have carried it.
  EXPECT_TRUE(r.attributes.has(kAttrLOK));
  EXPECT_FALSE(r.attributes.has(kAttrCRASH));
  // MainAddress is global, so later tests need the old value back. The checks above are EXPECTs,
  // which do not leave the function on failure, so this line is still reached.
  MainAddress = saved;
}

// A message without texts (and no source to borrow them from) stores empty
// fields.
TEST(MsgHeader, MissingTextsAreEmpty) {
  Message m;
  MsgHeader h;
  // Old content shows that a missing text empties the field and does not just leave it alone.
  h.from_name = "old";
  Msg_Header_From_Message(m, h);
  EXPECT_TRUE(h.from_name.empty());
  EXPECT_TRUE(h.subject.empty());
}

}  // namespace
}  // namespace zelnor
