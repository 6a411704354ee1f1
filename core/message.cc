/*
 * Builds, derives, merges, edits and searches messages whose text is a singly linked chain of
 * TextLine nodes. A derived message starts without text of its own and points at its source: the
 * field getters, line counting and line search fall back along old_message, while iteration and
 * text length follow text_parent. Code that relinks the chain has to keep first_line, last_line,
 * kludge_end and last_via_line in step with it. Freed nodes are kept per thread for reuse.
 */
#include "core/message.h"

#include <sanitizer/asan_interface.h>

#include <array>
#include <new>

#include "base/address.h"
#include "base/globals.h"
#include "base/log.h"
#include "base/strings.h"
#include "base/tokeniser.h"
#include "base/wildcard.h"

namespace zelnor {

namespace {

constexpr char kKludgeByte = '\x01';

// The matcher takes possibly absent texts; these are always present.
bool Pattern_Matches(std::string_view pattern, std::string_view text) {
  return SharedWildcardMatcher.Match(MatchText(pattern), MatchText(text));
}

// An absent text matches no pattern, not even one that would match an empty text.
bool Pattern_Matches(std::string_view pattern, const HeapString* text) {
  if (text == nullptr || text->absent()) return false;
  return Pattern_Matches(pattern, text->view());
}

// Answers the field of the first message along the old_message chain that
// has it present.
const HeapString* Along_Old_Chain(const Message& message, HeapString Message::*field) {
  // The walk starts at the message itself, so its own field hides those of older messages. The
  // pointer returned refers into whichever message had the field, and is good only while that
  // message keeps it.
  for (const Message* m = &message; m != nullptr; m = m->old_message)
    if ((m->*field).present()) return &(m->*field);
  return nullptr;
}

}  // namespace

namespace {

// Freed nodes, kept by their addresses. A kept node is closed to the
// address checker, so a use of it after it was freed is still caught.
constexpr std::size_t kSpareLines = 1024;
// One store per thread, so taking and keeping nodes needs no lock.
thread_local std::array<void*, kSpareLines> spare_lines;
thread_local std::size_t spare_line_count = 0;

void* Take_Spare_Line(std::size_t size) {
  // Kept nodes are exactly the size of a TextLine; a request of another size, as from a derived
  // class, has to go to the heap.
  if (size != sizeof(TextLine) || spare_line_count == 0) return nullptr;
  void* node = spare_lines[--spare_line_count];
  // The node was closed when it was kept and must be opened before the constructor writes to it.
  ASAN_UNPOISON_MEMORY_REGION(node, sizeof(TextLine));
  return node;
}

}  // namespace

void* TextLine::operator new(std::size_t size) {
  if (void* node = Take_Spare_Line(size)) return node;
  return ::operator new(size);
}

void* TextLine::operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (void* node = Take_Spare_Line(size)) return node;
  return ::operator new(size, std::nothrow);
}

// Runs after the destructor, so the node's text is already released and only raw memory is kept.
// Once the store holds kSpareLines nodes, further ones go back to the heap, which bounds what a
// thread holds on to.
void TextLine::operator delete(void* node) noexcept {
  if (node == nullptr) return;
  if (spare_line_count == kSpareLines) {
    ::operator delete(node);
    return;
  }
  ASAN_POISON_MEMORY_REGION(node, sizeof(TextLine));
  spare_lines[spare_line_count++] = node;
}

void Text_Lines_Free(TextLine* first) {
  while (first != nullptr) {
    // The link has to be read before the delete, since the node is closed or gone afterwards.
    TextLine* next = first->next;
    delete first;
    first = next;
  }
}

// Serves new and used messages alike. It frees the message's own lines first, so first_line must
// be null or a valid chain on entry. Lines reached through text_parent belong to the other message
// and are left alone.
bool Message_Init(Message& message) {
  Text_Lines_Free(message.first_line);
  message.killed = false;
  message.stored_elsewhere.clear();
  message.source_area = nullptr;
  message.system_address = nullptr;
  message.system_domain.reset();
  // Only the zone is taken over: with a main address of zone 2, net 240, node 5, the result is
  // zone 2 with net, node and point 0.
  message.from_address = NetAddress{MainAddress.zone, 0, 0, 0};
  message.from_name.reset();
  message.to_address = NetAddress{MainAddress.zone, 0, 0, 0};
  message.to_name.reset();
  message.date_text.reset();
  message.date_written = 0;
  message.date_arrived = 0;
  message.cost = 0;
  message.subject.reset();
  message.intl_origin = NetAddress{};
  message.intl_destination = NetAddress{};
  message.msgid_address = NetAddress{};
  message.msgid_kludge.reset();
  message.reply_kludge.reset();
  message.pid_kludge.reset();
  message.flags_text.clear();
  message.reply_address = NetAddress{};
  message.via_line.reset();
  message.first_line = nullptr;
  message.last_line = nullptr;
  message.text_parent = nullptr;
  message.kludge_end = nullptr;
  message.last_via_line = nullptr;
  message.attributes.clear();
  message.attributes.add(kAttrNULL);
  message.attributes_as_read.clear();
  message.times_read = 0;
  message.reply_to = 0;
  message.next_reply = 0;
  message.old_message = nullptr;
  message.iter_message = nullptr;
  message.iter_line = nullptr;
  message.route_to = NetAddress{};
  message.made_here = false;
  message.composed_here = false;
  message.scan_pass = Message::ScanPass::kNone;
  return true;
}

void Message_Clear(Message& message) {
  // Message_Init frees the heap strings and the message's own nodes.
  Message_Init(message);
}

// Copies addresses, attributes and origin but leaves names, subject, kludges and lines empty, so
// the getters answer the source's values until `fresh` has its own. Since `fresh` keeps plain
// pointers to the source, the source must outlive it.
bool Message_Derive(Message& fresh, Message& source) {
  fresh.from_address = source.from_address;
  fresh.to_address = source.to_address;
  fresh.intl_origin = source.intl_origin;
  fresh.intl_destination = source.intl_destination;
  fresh.msgid_address = source.msgid_address;
  fresh.route_to = source.route_to;
  fresh.cost = source.cost;
  fresh.attributes_as_read = source.attributes_as_read;
  fresh.system_address = source.system_address;
  fresh.system_domain = source.system_domain;
  fresh.source_area = source.source_area;
  fresh.attributes = source.attributes;
  // Message_Delete_Lines sets this attribute; the new message has had no edit of its own yet.
  fresh.attributes.remove(kAttrCHANGED);
  fresh.made_here = source.made_here;
  fresh.composed_here = source.composed_here;

  fresh.from_name.reset();
  fresh.to_name.reset();
  fresh.date_text.reset();
  fresh.subject.reset();
  fresh.msgid_kludge.reset();
  fresh.reply_kludge.reset();
  fresh.pid_kludge.reset();
  Text_Lines_Free(fresh.first_line);
  fresh.first_line = nullptr;
  fresh.last_line = nullptr;
  fresh.kludge_end = nullptr;
  fresh.last_via_line = nullptr;
  fresh.flags_text.clear();
  fresh.date_written = 0;
  fresh.date_arrived = 0;

  fresh.text_parent = &source;
  fresh.old_message = &source;
  return true;
}

// Moves the source's lines into the target without copying a node. A name, date or subject
// replaces the target's only when the source has one, while the attributes are replaced in any
// case.
void Message_Move_Content(Message& source, Message& target) {
  Address_Merge(source.from_address, target.from_address);
  Address_Merge(source.intl_origin, target.intl_origin);
  Address_Merge(source.to_address, target.to_address);
  Address_Merge(source.route_to, target.route_to);
  Address_Merge(source.intl_destination, target.intl_destination);

  for (HeapString Message::*field :
       {&Message::from_name, &Message::to_name, &Message::date_text, &Message::subject}) {
    if ((source.*field).present()) target.*field = std::move(source.*field);
    (source.*field).reset();
  }

  if (source.first_line != nullptr) {
    TextLine* follower;
    // The source's lines go in behind the target's kludge lines and ahead of its text. With a
    // target of K1 T1 and a source of K2 A, the result is K1 K2 A T1; without a kludge end they go
    // in at the head.
    if (target.kludge_end != nullptr) {
      follower = target.kludge_end->next;
      target.kludge_end->next = source.first_line;
    } else {
      follower = target.first_line;
      target.first_line = source.first_line;
    }
    source.last_line->next = follower;
    // The source's kludge lines now stand right after the target's, so the block ends at the
    // source's last one, K2 in the example.
    if (source.kludge_end != nullptr) target.kludge_end = source.kludge_end;
    // Nothing follows the inserted lines, so the source's tail becomes the target's tail.
    if (follower == nullptr) target.last_line = source.last_line;
  }

  target.attributes = source.attributes;

  // Without this both messages would own the same nodes, and Message_Init on each would free them
  // twice.
  source.first_line = nullptr;
  source.last_line = nullptr;
  source.kludge_end = nullptr;
  // The Via node now belongs to the target; keeping it would leave the
  // source pointing into lines it no longer owns.
  source.last_via_line = nullptr;
}

// An absent text leaves the name as it was, whereas the string_view form replaces it each time.
void Message_Set_From_Name(Message& message, const HeapString& text) {
  if (text.present()) message.from_name = text.copy();
}
void Message_Set_From_Name(Message& message, std::string_view text) { message.from_name = New_Str(text); }
void Message_Set_Subject(Message& message, const HeapString& text) {
  if (text.present()) message.subject = text.copy();
}
void Message_Set_Subject(Message& message, std::string_view text) { message.subject = New_Str(text); }

const HeapString* Message_Get_From_Name(const Message& message) {
  return Along_Old_Chain(message, &Message::from_name);
}
const HeapString* Message_Get_To_Name(const Message& message) {
  return Along_Old_Chain(message, &Message::to_name);
}
const HeapString* Message_Get_Subject(const Message& message) {
  return Along_Old_Chain(message, &Message::subject);
}
const HeapString* Message_Get_Date(const Message& message) {
  return Along_Old_Chain(message, &Message::date_text);
}
const HeapString* Message_Get_Msgid(const Message& message) {
  return Along_Old_Chain(message, &Message::msgid_kludge);
}
const HeapString* Message_Get_Reply(const Message& message) {
  return Along_Old_Chain(message, &Message::reply_kludge);
}
const HeapString* Message_Get_Pid(const Message& message) {
  return Along_Old_Chain(message, &Message::pid_kludge);
}
// The Via text sits in a line node, not in a field, so this walks old_message itself instead of
// using Along_Old_Chain.
const HeapString* Message_Get_Last_Via(const Message& message) {
  for (const Message* m = &message; m != nullptr; m = m->old_message)
    if (m->last_via_line != nullptr) return &m->last_via_line->text;
  return nullptr;
}

bool Text_Is_Kludge(std::string_view line) { return !line.empty() && line[0] == kKludgeByte; }

bool Text_Is_Counted(std::string_view line) { return !Text_Is_Kludge(line) && !Str_Is_Blank(line); }

// The node is linked in only once its text is complete, so on failure the message is unchanged.
// kludge_end and last_via_line are not moved, whatever the line holds.
bool Message_Append_Textline(Message& message, std::string_view line) {
  TextLine* node = new (std::nothrow) TextLine;
  if (node != nullptr) {
    // New_Str can still throw although the node was allocated with nothrow; both failures end in
    // the same report and a false answer.
    try {
      node->text = New_Str(line);
    } catch (const std::bad_alloc&) {
      delete node;
      node = nullptr;
    }
  }
  if (node == nullptr) {
    Report_Error(1000, "Message_Append_Textline");
    return false;
  }
  if (message.last_line == nullptr)
    message.first_line = node;
  else
    message.last_line->next = node;
  message.last_line = node;
  return true;
}

// Links in a ready chain from `first` to `last`, which the message owns from then on. It goes in
// `n` lines below the kludge block, or at the end when fewer lines follow.
void Message_Insert_Lines(Message& message, TextLine* first, TextLine* last, uint16_t n) {
  if (first == nullptr) return;
  // `after` is the node the chain goes in behind; nullptr means the head.
  TextLine* after = message.kludge_end;
  // With lines K T1 T2 and the kludge end at K, n = 0 inserts before T1, n = 1 between T1 and T2,
  // and n = 9 stops at T2 and appends.
  for (uint16_t i = 0; i < n; ++i) {
    TextLine* next = after == nullptr ? message.first_line : after->next;
    if (next == nullptr) break;
    after = next;
  }
  // A reference to the pointer being rewired, so the head and the middle of the chain share the
  // same code. The old value must go into last->next before it is overwritten, or the rest of the
  // chain is lost.
  TextLine*& link = after == nullptr ? message.first_line : after->next;
  last->next = link;
  link = first;
  if (last->next == nullptr) message.last_line = last;
}

// Numbers the counted lines from 1, this message's first and then those of older ones: with three
// counted lines here, n = 4 is the first in old_message. Message_Count_Textlines walks the same
// way, and the two must stay in step.
const HeapString* Message_Get_Textline(const Message& message, uint16_t n) {
  uint16_t count = 0;
  for (const Message* m = &message; m != nullptr; m = m->old_message)
    for (const TextLine* line = m->first_line; line != nullptr; line = line->next)
      if (Text_Is_Counted(line->text.view()) && ++count == n) return &line->text;
  return nullptr;
}

uint16_t Message_Count_Textlines(const Message& message) {
  uint16_t count = 0;
  for (const Message* m = &message; m != nullptr; m = m->old_message)
    for (const TextLine* line = m->first_line; line != nullptr; line = line->next)
      if (Text_Is_Counted(line->text.view())) ++count;
  return count;
}

// Removes at most one line, and only from this message's own chain. With n = 0 it is the first
// line matching the pattern, kludge lines included. Otherwise the pattern is ignored and the n-th
// line that is not a kludge goes; blank lines count here, unlike in Message_Get_Textline.
void Message_Delete_Lines(Message& message, std::string_view pattern, uint16_t n) {
  TextLine* before = nullptr;
  TextLine* line = message.first_line;
  uint16_t count = 0;
  // `before` trails one node behind, because a node has no link back and the one ahead of it must
  // be relinked.
  for (; line != nullptr; before = line, line = line->next) {
    if (n == 0) {
      if (Pattern_Matches(pattern, line->text.view())) break;
    } else if (!Text_Is_Kludge(line->text.view()) && ++count == n) {
      break;
    }
  }
  if (line == nullptr) return;

  Log_Line(PString("   Deleteline : ") + line->text.view(), '@');
  message.attributes.add(kAttrCHANGED);
  if (before == nullptr)
    message.first_line = line->next;
  else
    before->next = line->next;
  // Each pointer that names the removed node must be moved off it before the delete. The tail and
  // the kludge end step back to `before`, which is null if the first line went; the Via pointer is
  // just cleared, so Message_Get_Last_Via then looks in older messages.
  if (message.last_line == line) message.last_line = before;
  if (message.kludge_end == line) message.kludge_end = before;
  if (message.last_via_line == line) message.last_via_line = nullptr;
  delete line;
}

// Searches the lines of this message and then of older ones, passing over lines that begin with
// `skip`. Without `whole_line` only the first word is compared, and a line starting with a blank
// cannot match.
const HeapString* Message_Find_Line(const Message& message, std::string_view pattern, char skip,
                                    bool whole_line) {
  for (const Message* m = &message; m != nullptr; m = m->old_message) {
    for (const TextLine* line = m->first_line; line != nullptr; line = line->next) {
      std::string_view text = line->text.view();
      if (!text.empty() && text[0] == skip) continue;
      bool match;
      if (whole_line) {
        match = Pattern_Matches(pattern, text);
      } else {
        // An empty line has no first character that could be blank; its
        // first word is simply empty.
        match = false;
        if (text.empty() || !Is_Blank(static_cast<unsigned char>(text[0]))) {
          PString word;
          uint16_t pos = 1;
          Get_Word(text, pos, word, 255);
          match = Pattern_Matches(pattern, word.view());
        }
      }
      if (match) return &line->text;
    }
  }
  // The PID, MSGID and REPLY kludges are held in fields apart from the lines, so they are tried
  // last, unless the caller skips kludges. They are compared as whole texts even when `whole_line`
  // is false.
  if (skip != kKludgeByte) {
    for (const HeapString* kludge :
         {Message_Get_Pid(message), Message_Get_Msgid(message), Message_Get_Reply(message)})
      if (Pattern_Matches(pattern, kludge)) return kludge;
  }
  return nullptr;
}

// Sums the characters of all lines, kludges included, without counting line ends.
uint32_t Message_Text_Length(const Message& message) {
  uint32_t length = 0;
  for (const Message* m = &message; m != nullptr; m = m->text_parent)
    for (const TextLine* line = m->first_line; line != nullptr; line = line->next)
      length += static_cast<uint32_t>(line->text.size());
  return length;
}

// The position is stored in the message itself, so only one walk over it can run at a time;
// starting another resets the first.
const HeapString* Message_First_Textline(Message& message) {
  message.iter_message = &message;
  message.iter_line = message.first_line;
  return Message_Next_Textline(message);
}

const HeapString* Message_Next_Textline(Message& message) {
  // A loop rather than a single test, because a parent may have no lines and must then be passed
  // over too.
  while (message.iter_line == nullptr) {
    // iter_message is null after the end and after Message_Init, so further calls keep answering
    // nullptr.
    if (message.iter_message == nullptr) return nullptr;
    message.iter_message = message.iter_message->text_parent;
    if (message.iter_message == nullptr) return nullptr;
    message.iter_line = message.iter_message->first_line;
  }
  const HeapString* text = &message.iter_line->text;
  // Moves on before returning, so the line just handed out may be deleted without breaking the
  // walk.
  message.iter_line = message.iter_line->next;
  return text;
}

}  // namespace zelnor
