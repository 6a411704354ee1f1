// The in-memory message: the stored header, the addresses and texts taken
// from kludge lines, the attribute and processing flags, and the text as a
// singly linked list of lines.
//
// A plain record worked on by free functions. A message derived from another
// one borrows that message's text (`text_parent`) and its missing header
// texts (`old_message`) instead of copying them; both must outlive it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>
#include <string_view>
#include <vector>

#include "base/heap_string.h"
#include "base/keywords.h"
#include "base/pstring.h"
#include "base/types.h"

namespace zelnor {

class MessageArea;

// One line of a message's text, with its line end (CR, and LF after it when
// one was read or added). A kludge line starts with byte 1.
struct TextLine {
  TextLine* next = nullptr;
  HeapString text;

  // Nodes that were freed are kept for the next ones: every message read
  // makes one for each of its lines.
  static void* operator new(std::size_t size);
  static void* operator new(std::size_t size, const std::nothrow_t&) noexcept;
  static void operator delete(void* node) noexcept;
};

// Frees a chain of nodes linked through `next`, with their texts.
void Text_Lines_Free(TextLine* first);

struct Message;
bool Message_Init(Message& message);

// A message stored elsewhere on behalf of a scanned message (the target of
// MOVE, the parts of SPLIT): the area, the number it got there, and what
// identifies its file, so that it can be taken back when the scanned
// message cannot be removed.
struct StoredCopy {
  MessageArea* area = nullptr;
  int32_t number = 0;
  uint64_t identity = 0;
};

// The fields stand in the record's order. The message owns its heap strings
// and every node reachable from first_line; it owns nothing reached through
// text_parent, old_message, source_area, system_address or system_domain.
struct Message {
  Message() { Message_Init(*this); }
  ~Message() { Text_Lines_Free(first_line); }
  Message(const Message&) = delete;
  Message& operator=(const Message&) = delete;

  bool killed = false;
  MessageArea* source_area = nullptr;
  const NetAddress* system_address = nullptr;
  std::optional<std::string_view> system_domain;  // text owned elsewhere
  NetAddress from_address;
  HeapString from_name;
  NetAddress to_address;
  HeapString to_name;
  HeapString date_text;
  uint32_t date_written = 0;
  uint32_t date_arrived = 0;
  uint16_t cost = 0;
  HeapString subject;
  NetAddress intl_origin;
  NetAddress intl_destination;
  NetAddress msgid_address;
  HeapString msgid_kludge;
  HeapString reply_kludge;
  HeapString pid_kludge;
  PString flags_text;
  NetAddress reply_address;
  HeapString via_line;
  TextLine* first_line = nullptr;
  TextLine* last_line = nullptr;
  Message* text_parent = nullptr;
  TextLine* kludge_end = nullptr;
  TextLine* last_via_line = nullptr;
  AttributeSet attributes;
  AttributeSet attributes_as_read;
  uint16_t times_read = 0;
  uint32_t reply_to = 0;
  uint32_t next_reply = 0;
  Message* old_message = nullptr;
  Message* iter_message = nullptr;
  TextLine* iter_line = nullptr;
  NetAddress route_to;
  // Made on this system: read with the Local attribute from a store whose
  // Local mark this system can trust (a *.MSG folder, a text area, a message
  // base) or from a local flow file; never a packet's message. Taken when
  // the message is read and carried to the messages derived from it;
  // attribute changes do not move it. Only such a message may name files
  // outside the directories the configuration names.
  bool made_here = false;
  // What was stored elsewhere in place of this message: taken back when
  // it cannot be removed (a move is all or nothing). Not carried to
  // derived messages.
  std::vector<StoredCopy> stored_elsewhere;
  // This system wrote the header anew (a reply, forward, bounce, notice or
  // created mail, with the Local attribute): a folder stores it with Local
  // even for mail from elsewhere, so a configuration that tells its own
  // mail by Local does not treat it again. Its attach attributes are
  // dropped when it is made for mail from elsewhere.
  bool composed_here = false;
  // Where a SCAN's pass over this message stands. kRepeatable while the
  // scan runs its body and may run it again; BOUNCE, which turns the message
  // into a reply to its sender, then ends the pass (kEnded): the statements
  // after it were written for the message as it came in, and the next pass
  // treats the bounce from the top. kNone elsewhere (a derived or created
  // message, the main program's message, a scan's last pass).
  enum class ScanPass : uint8_t { kNone, kRepeatable, kEnded };
  ScanPass scan_pass = ScanPass::kNone;
};

// True when the rest of a body is skipped for the message, without failing
// it: the message is finished (killed or moved), or its scan pass ended.
inline bool Message_Pass_Over(const Message& message) {
  return message.killed || message.scan_pass == Message::ScanPass::kEnded;
}

// --- Life cycle ---

// Sets every field to its start value: From and To get the zone of
// MainAddress, Attributes = {NULL}, everything else 0, nil or empty. What
// the message owned (heap strings, its own lines) is freed.
bool Message_Init(Message& message);
// Frees the heap strings and every node of the message's own list, then
// sets the fields as Message_Init does.
void Message_Clear(Message& message);
// Makes `fresh` (a freshly initialised message) a message derived from
// `source`: addresses, cost, attributes_as_read, the system fields, source_area
// and Attributes less CHANGED are copied; texts, lines and dates emptied;
// text_parent and old_message become `source`.
bool Message_Derive(Message& fresh, Message& source);
// Moves the source's given address parts, names, date, subject and lines
// into the target; the target's Attributes become the source's. The source
// keeps no lines.
void Message_Move_Content(Message& source, Message& target);
// A present text replaces the old one; an absent text changes nothing.
void Message_Set_From_Name(Message& message, const HeapString& text);
void Message_Set_From_Name(Message& message, std::string_view text);
void Message_Set_Subject(Message& message, const HeapString& text);
void Message_Set_Subject(Message& message, std::string_view text);

// --- Getters: the message's own text, else its old_message's, else nullptr.
// The answers are references into the messages; callers copy what they keep.
const HeapString* Message_Get_From_Name(const Message& message);
const HeapString* Message_Get_To_Name(const Message& message);
const HeapString* Message_Get_Subject(const Message& message);
const HeapString* Message_Get_Date(const Message& message);
const HeapString* Message_Get_Msgid(const Message& message);
const HeapString* Message_Get_Reply(const Message& message);
const HeapString* Message_Get_Pid(const Message& message);
const HeapString* Message_Get_Last_Via(const Message& message);

// --- The text list ---

// A kludge line starts with byte 1; an empty line is never one.
bool Text_Is_Kludge(std::string_view line);
// Counted lines are neither kludge lines nor blank.
bool Text_Is_Counted(std::string_view line);

// Appends a copy of the line. False (error 1000 reported, list unchanged)
// when memory ran out.
bool Message_Append_Textline(Message& message, std::string_view line);
// Puts the ready chain first..last into the list after kludge_end (or the
// head), moved forward over n nodes but never past the last; the message
// takes the nodes over.
void Message_Insert_Lines(Message& message, TextLine* first, TextLine* last, uint16_t n);
// The n-th counted line (from 1) along the old_message chain, or nullptr.
const HeapString* Message_Get_Textline(const Message& message, uint16_t n);
// The number of counted lines along the old_message chain.
uint16_t Message_Count_Textlines(const Message& message);
// Removes from the message's own list, logging it: with n = 0 the first
// line that matches the pattern, with n > 0 the n-th line that does not
// start with byte 1. Nothing happens when no line qualifies.
void Message_Delete_Lines(Message& message, std::string_view pattern, uint16_t n);
// The first line along the old_message chain that does not start with `skip`
// and matches: the whole line, or its first word when the line does not
// start with a blank. When none does and `skip` is not byte 1, the PID,
// MSGID and REPLY texts are tried whole. nullptr when nothing matches.
const HeapString* Message_Find_Line(const Message& message, std::string_view pattern, char skip,
                                    bool whole_line);
// Total length of the text, line ends included, along the text_parent chain.
uint32_t Message_Text_Length(const Message& message);
// Iterate over the text along the text_parent chain; nullptr at the end.
const HeapString* Message_First_Textline(Message& message);
const HeapString* Message_Next_Textline(Message& message);

}  // namespace zelnor
