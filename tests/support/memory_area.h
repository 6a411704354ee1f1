// Tests only: a message area held in memory.
//
// It stores a message the way a *.MSG header does (net and node of both
// addresses, no zones or points, the names, the subject and attribute bits
// 1-16) plus the text lines exactly as written, so that what one writing
// stored can be read back. Writes can be made to fail at the n-th line, and
// the end-of-write commits nothing when the area was told the writing
// failed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/keyword_codes.h"
#include "messages/message_area.h"

namespace zelnor {

struct StoredMessage {
  uint16_t from_net = 0, from_node = 0, to_net = 0, to_node = 0;
  std::string from_name, to_name, subject;
  uint16_t attributes = 0;  // bits of codes 1-16
  std::vector<std::string> lines;

  std::string Text() const {
    std::string all;
    for (const auto& l : lines) all += l;
    return all;
  }
};

class MemoryArea : public MessageArea {
 public:
  MemoryArea() { Init(kStmtFIDOAREA, nullptr); }

  // --- Reading: `current` is the message Open_Message opens. ---
  StoredMessage current;
  bool open_ok = true, header_ok = true, close_ok = true;
  int opened = 0, closed = 0;

  bool Open_Message(Message&) override {
    ++opened;
    next_line = 0;
    return open_ok;
  }
  bool Read_Header(Message& m) override {
    if (!header_ok) return false;
    m.from_address = NetAddress{0, current.from_net, current.from_node, 0};
    m.to_address = NetAddress{0, current.to_net, current.to_node, 0};
    m.from_name = New_Str(current.from_name);
    m.to_name = New_Str(current.to_name);
    m.subject = New_Str(current.subject);
    for (uint16_t code = 1; code <= 16; ++code)
      if (current.attributes & (1u << (code - 1))) m.attributes.add(code);
    return true;
  }
  bool Read_Textline(PString& line) override {
    if (next_line >= current.lines.size()) return false;
    line = current.lines[next_line++];
    return true;
  }
  bool Close_Message(Message&) override {
    ++closed;
    return close_ok;
  }

  // --- Writing: committed messages land in `stored` (new) or replace
  // `current` (update). `fail_at_write` n > 0 fails the n-th
  // Write_Textline of a writing; `fail_header` fails Write_Header. ---
  std::vector<StoredMessage> stored;
  int fail_at_write = 0;
  bool fail_header = false;
  bool begin_ok = true;
  bool end_ok = true;
  int ends_called = 0;
  bool saw_write_failed = false;

  bool Begin_Write(Message&) override {
    pending = StoredMessage();
    writes = 0;
    return begin_ok;
  }
  bool Write_Header(Message& m) override {
    if (fail_header) return false;
    pending.from_net = m.from_address.net;
    pending.from_node = m.from_address.node;
    pending.to_net = m.to_address.net;
    pending.to_node = m.to_address.node;
    if (const HeapString* s = Message_Get_From_Name(m)) pending.from_name = s->view();
    if (const HeapString* s = Message_Get_To_Name(m)) pending.to_name = s->view();
    if (const HeapString* s = Message_Get_Subject(m)) pending.subject = s->view();
    for (uint16_t code = 1; code <= 16; ++code)
      if (m.attributes.has(code)) pending.attributes |= static_cast<uint16_t>(1u << (code - 1));
    return true;
  }
  bool Write_Textline(std::string_view line) override {
    if (++writes == fail_at_write) return false;
    pending.lines.emplace_back(line);
    return true;
  }
  bool End_Write_New(Message&) override { return Commit(false); }
  bool End_Write_Update(Message&) override { return Commit(true); }

  // What the last writing sent, committed or not.
  const StoredMessage& Pending() const { return pending; }

 private:
  bool Commit(bool update) {
    ++ends_called;
    saw_write_failed = write_failed;
    if (write_failed || !end_ok) return false;
    if (update) {
      current = pending;
    } else {
      stored.push_back(pending);
    }
    return true;
  }

  std::size_t next_line = 0;
  StoredMessage pending;
  int writes = 0;
};

}  // namespace zelnor
