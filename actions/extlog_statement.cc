/*
 * Writes the details of one message to the log as a block, one topic after another. The
 * description, routing and flavour lines are unconditional, while attributes, subject, date and
 * the statement's own text appear only when there is something to show.
 */
#include "actions/extlog_statement.h"

#include "actions/attribute_names.h"
#include "base/address.h"
#include "base/keyword_codes.h"
#include "base/keywords.h"
#include "base/log.h"
#include "base/pstring.h"
#include "core/message.h"
#include "messages/message_stamps.h"
#include "templates/template_expansion.h"

namespace zelnor {

namespace {

constexpr uint16_t kLastNamedCode = 60;
constexpr std::size_t kAttributeLineLength = 40;

// Only codes 1 to 60 are looked at, and a set with none of them logs nothing.
void Log_Attributes(const AttributeSet& set) {
  PString collected;
  for (uint16_t code = 1; code <= kLastNamedCode; ++code) {
    if (!set.has(code)) continue;
    collected += ' ';
    collected += Keyword_Name(code, kKindAttribute);
    // Tested after the name is added, so names are never split and a line may pass 40: 38
    // characters, a blank and a 4-letter name give 43, which is logged.
    if (collected.size() > kAttributeLineLength) {
      Log_Line(PString("   Attr    :") + collected.view(), 'F');
      collected.clear();
    }
  }
  if (!collected.empty()) Log_Line(PString("   Attr    :") + collected.view(), 'F');
}

}  // namespace

bool ExtLogStatement::Execute(Message& message) {
  Log_Line("   Extended Log :", '~');
  Log_Line(PString("   ") + Message_Describe(message).view(), '~');
  Log_Line(PString("   Routing : ") + Address_To_Str(message.route_to).view(), '~');
  // This uses the attributes as read, the next call the current ones, so the two can disagree.
  Log_Line(PString("   Flavour :") + Flavour_Names(message.attributes_as_read).view(), 'F');
  Log_Attributes(message.attributes);
  if (const HeapString* subject = Message_Get_Subject(message); subject != nullptr && subject->present())
    Log_Line(PString("   Subject : ") + subject->view(), 'S');
  if (const HeapString* date = Message_Get_Date(message); date != nullptr && date->present())
    Log_Line(PString("   Time    : ") + date->view(), 'T');
  if (!text.view().empty())
    Log_Line(PString("   Macro   : ") + Expand_Template(text.view(), message).view(), 'M');
  return true;
}

}  // namespace zelnor
