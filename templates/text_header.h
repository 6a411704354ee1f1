// Text headers: a block of lines made from a template and put into a
// message after its kludge lines.
//
// Actions that make or change messages from a template (a header quoting
// the message a new one was derived from, a bounce, a forward, a
// readdressing, a return message, a reminder) hand over the complete name
// of the operator's template file, if any, and the kind of built-in
// template to fall back on (1 to 7, 0 for none).
#pragma once

#include <cstdint>

#include "base/heap_string.h"

namespace zelnor {

struct Message;

// Add_Text_Header: reads the template file (when the name is given and
// names an existing entry) or else the built-in template of the kind,
// expands every line for the message and inserts the lines after the
// kludge lines and `position` further lines. A lone LF line is dropped (the
// LF of a CR LF pair); an expanded line is cut at 255 characters, keeping
// its line end. An empty template file inserts nothing. With `no_follow`
// (a name mail helped to make) a link in the file's place is not read.
void Add_Text_Header(Message& message, const HeapString* file_name, uint16_t kind, uint16_t position,
                     bool no_follow = false);

// Add_Text_Header_To_Message: Add_Text_Header on the target, then the
// content of the source moves into it (Message_Move_Content).
void Add_Text_Header_To_Message(Message& source, Message& target, const HeapString* file_name, uint16_t kind,
                                uint16_t position);

}  // namespace zelnor
