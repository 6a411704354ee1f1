#include "core/message.h"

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

bool Pattern_Matches(std::string_view pattern, const HeapString* text) {
  if (text == nullptr || text->absent()) return false;
  return Pattern_Matches(pattern, text->view());
}

// Answers the field of the first message along the OldMessage chain that
// has it present.
const HeapString* Along_Old_Chain(const Message& message, HeapString Message::*field) {
  for (const Message* m = &message; m != nullptr; m = m->OldMessage)
    if ((m->*field).present()) return &(m->*field);
  return nullptr;
}

}  // namespace

void Text_Lines_Free(TextLine* first) {
  while (first != nullptr) {
    TextLine* next = first->next;
    delete first;
    first = next;
  }
}

bool Message_Init(Message& message) {
  Text_Lines_Free(message.FirstLine);
  message.Killed = false;
  message.StoredElsewhere.clear();
  message.SourceArea = nullptr;
  message.SystemAddress = nullptr;
  message.SystemDomain.reset();
  message.FromAddress = NetAddress{MainAddress.zone, 0, 0, 0};
  message.FromName.reset();
  message.ToAddress = NetAddress{MainAddress.zone, 0, 0, 0};
  message.ToName.reset();
  message.DateText.reset();
  message.DateWritten = 0;
  message.DateArrived = 0;
  message.Cost = 0;
  message.Subject.reset();
  message.IntlOrigin = NetAddress{};
  message.IntlDestination = NetAddress{};
  message.MsgidAddress = NetAddress{};
  message.MsgidKludge.reset();
  message.ReplyKludge.reset();
  message.PidKludge.reset();
  message.FlagsText.clear();
  message.ReplyAddress = NetAddress{};
  message.ViaLine.reset();
  message.FirstLine = nullptr;
  message.LastLine = nullptr;
  message.TextParent = nullptr;
  message.KludgeEnd = nullptr;
  message.LastViaLine = nullptr;
  message.Attributes.clear();
  message.Attributes.add(kAttrNULL);
  message.AttributesAsRead.clear();
  message.TimesRead = 0;
  message.ReplyTo = 0;
  message.NextReply = 0;
  message.OldMessage = nullptr;
  message.IterMessage = nullptr;
  message.IterLine = nullptr;
  message.RouteTo = NetAddress{};
  message.MadeHere = false;
  message.ComposedHere = false;
  return true;
}

void Message_Clear(Message& message) {
  // Message_Init frees the heap strings and the message's own nodes.
  Message_Init(message);
}

bool Message_Derive(Message& fresh, Message& source) {
  fresh.FromAddress = source.FromAddress;
  fresh.ToAddress = source.ToAddress;
  fresh.IntlOrigin = source.IntlOrigin;
  fresh.IntlDestination = source.IntlDestination;
  fresh.MsgidAddress = source.MsgidAddress;
  fresh.RouteTo = source.RouteTo;
  fresh.Cost = source.Cost;
  fresh.AttributesAsRead = source.AttributesAsRead;
  fresh.SystemAddress = source.SystemAddress;
  fresh.SystemDomain = source.SystemDomain;
  fresh.SourceArea = source.SourceArea;
  fresh.Attributes = source.Attributes;
  fresh.Attributes.remove(kAttrCHANGED);
  fresh.MadeHere = source.MadeHere;
  fresh.ComposedHere = source.ComposedHere;

  fresh.FromName.reset();
  fresh.ToName.reset();
  fresh.DateText.reset();
  fresh.Subject.reset();
  fresh.MsgidKludge.reset();
  fresh.ReplyKludge.reset();
  fresh.PidKludge.reset();
  Text_Lines_Free(fresh.FirstLine);
  fresh.FirstLine = nullptr;
  fresh.LastLine = nullptr;
  fresh.KludgeEnd = nullptr;
  fresh.LastViaLine = nullptr;
  fresh.FlagsText.clear();
  fresh.DateWritten = 0;
  fresh.DateArrived = 0;

  fresh.TextParent = &source;
  fresh.OldMessage = &source;
  return true;
}

void Message_Move_Content(Message& source, Message& target) {
  Address_Merge(source.FromAddress, target.FromAddress);
  Address_Merge(source.IntlOrigin, target.IntlOrigin);
  Address_Merge(source.ToAddress, target.ToAddress);
  Address_Merge(source.RouteTo, target.RouteTo);
  Address_Merge(source.IntlDestination, target.IntlDestination);

  for (HeapString Message::*field :
       {&Message::FromName, &Message::ToName, &Message::DateText, &Message::Subject}) {
    if ((source.*field).present()) target.*field = std::move(source.*field);
    (source.*field).reset();
  }

  if (source.FirstLine != nullptr) {
    TextLine* follower;
    if (target.KludgeEnd != nullptr) {
      follower = target.KludgeEnd->next;
      target.KludgeEnd->next = source.FirstLine;
    } else {
      follower = target.FirstLine;
      target.FirstLine = source.FirstLine;
    }
    source.LastLine->next = follower;
    if (source.KludgeEnd != nullptr) target.KludgeEnd = source.KludgeEnd;
    if (follower == nullptr) target.LastLine = source.LastLine;
  }

  target.Attributes = source.Attributes;

  source.FirstLine = nullptr;
  source.LastLine = nullptr;
  source.KludgeEnd = nullptr;
  // The Via node now belongs to the target; keeping it would leave the
  // source pointing into lines it no longer owns.
  source.LastViaLine = nullptr;
}

void Message_Set_From_Name(Message& message, const HeapString& text) {
  if (text.present()) message.FromName = text.copy();
}
void Message_Set_From_Name(Message& message, std::string_view text) { message.FromName = New_Str(text); }
void Message_Set_Subject(Message& message, const HeapString& text) {
  if (text.present()) message.Subject = text.copy();
}
void Message_Set_Subject(Message& message, std::string_view text) { message.Subject = New_Str(text); }

const HeapString* Message_Get_From_Name(const Message& message) {
  return Along_Old_Chain(message, &Message::FromName);
}
const HeapString* Message_Get_To_Name(const Message& message) {
  return Along_Old_Chain(message, &Message::ToName);
}
const HeapString* Message_Get_Subject(const Message& message) {
  return Along_Old_Chain(message, &Message::Subject);
}
const HeapString* Message_Get_Date(const Message& message) {
  return Along_Old_Chain(message, &Message::DateText);
}
const HeapString* Message_Get_Msgid(const Message& message) {
  return Along_Old_Chain(message, &Message::MsgidKludge);
}
const HeapString* Message_Get_Reply(const Message& message) {
  return Along_Old_Chain(message, &Message::ReplyKludge);
}
const HeapString* Message_Get_Pid(const Message& message) {
  return Along_Old_Chain(message, &Message::PidKludge);
}
const HeapString* Message_Get_Last_Via(const Message& message) {
  for (const Message* m = &message; m != nullptr; m = m->OldMessage)
    if (m->LastViaLine != nullptr) return &m->LastViaLine->text;
  return nullptr;
}

bool Text_Is_Kludge(std::string_view line) { return !line.empty() && line[0] == kKludgeByte; }

bool Text_Is_Counted(std::string_view line) { return !Text_Is_Kludge(line) && !Str_Is_Blank(line); }

bool Message_Append_Textline(Message& message, std::string_view line) {
  TextLine* node = new (std::nothrow) TextLine;
  if (node != nullptr) {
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
  if (message.LastLine == nullptr)
    message.FirstLine = node;
  else
    message.LastLine->next = node;
  message.LastLine = node;
  return true;
}

void Message_Insert_Lines(Message& message, TextLine* first, TextLine* last, uint16_t n) {
  if (first == nullptr) return;
  // `after` is the node the chain goes in behind; nullptr means the head.
  TextLine* after = message.KludgeEnd;
  for (uint16_t i = 0; i < n; ++i) {
    TextLine* next = after == nullptr ? message.FirstLine : after->next;
    if (next == nullptr) break;
    after = next;
  }
  TextLine*& link = after == nullptr ? message.FirstLine : after->next;
  last->next = link;
  link = first;
  if (last->next == nullptr) message.LastLine = last;
}

const HeapString* Message_Get_Textline(const Message& message, uint16_t n) {
  uint16_t count = 0;
  for (const Message* m = &message; m != nullptr; m = m->OldMessage)
    for (const TextLine* line = m->FirstLine; line != nullptr; line = line->next)
      if (Text_Is_Counted(line->text.view()) && ++count == n) return &line->text;
  return nullptr;
}

uint16_t Message_Count_Textlines(const Message& message) {
  uint16_t count = 0;
  for (const Message* m = &message; m != nullptr; m = m->OldMessage)
    for (const TextLine* line = m->FirstLine; line != nullptr; line = line->next)
      if (Text_Is_Counted(line->text.view())) ++count;
  return count;
}

void Message_Delete_Lines(Message& message, std::string_view pattern, uint16_t n) {
  TextLine* before = nullptr;
  TextLine* line = message.FirstLine;
  uint16_t count = 0;
  for (; line != nullptr; before = line, line = line->next) {
    if (n == 0) {
      if (Pattern_Matches(pattern, line->text.view())) break;
    } else if (!Text_Is_Kludge(line->text.view()) && ++count == n) {
      break;
    }
  }
  if (line == nullptr) return;

  Log_Line(PString("   Deleteline : ") + line->text.view(), '@');
  message.Attributes.add(kAttrCHANGED);
  if (before == nullptr)
    message.FirstLine = line->next;
  else
    before->next = line->next;
  if (message.LastLine == line) message.LastLine = before;
  if (message.KludgeEnd == line) message.KludgeEnd = before;
  if (message.LastViaLine == line) message.LastViaLine = nullptr;
  delete line;
}

const HeapString* Message_Find_Line(const Message& message, std::string_view pattern, char skip,
                                    bool whole_line) {
  for (const Message* m = &message; m != nullptr; m = m->OldMessage) {
    for (const TextLine* line = m->FirstLine; line != nullptr; line = line->next) {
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
  if (skip != kKludgeByte) {
    for (const HeapString* kludge :
         {Message_Get_Pid(message), Message_Get_Msgid(message), Message_Get_Reply(message)})
      if (Pattern_Matches(pattern, kludge)) return kludge;
  }
  return nullptr;
}

uint32_t Message_Text_Length(const Message& message) {
  uint32_t length = 0;
  for (const Message* m = &message; m != nullptr; m = m->TextParent)
    for (const TextLine* line = m->FirstLine; line != nullptr; line = line->next)
      length += static_cast<uint32_t>(line->text.size());
  return length;
}

const HeapString* Message_First_Textline(Message& message) {
  message.IterMessage = &message;
  message.IterLine = message.FirstLine;
  return Message_Next_Textline(message);
}

const HeapString* Message_Next_Textline(Message& message) {
  while (message.IterLine == nullptr) {
    if (message.IterMessage == nullptr) return nullptr;
    message.IterMessage = message.IterMessage->TextParent;
    if (message.IterMessage == nullptr) return nullptr;
    message.IterLine = message.IterMessage->FirstLine;
  }
  const HeapString* text = &message.IterLine->text;
  message.IterLine = message.IterLine->next;
  return text;
}

}  // namespace zelnor
