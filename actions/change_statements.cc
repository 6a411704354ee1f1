/*
 * Rewrites a message's header from a configured text whose variables are filled in when the
 * statement runs. The subject takes the expanded text directly. The other three statements share
 * one Execute, which parses the text as a data line, hands the first item to the class's own Apply
 * and then releases the data. Apply compares with the old values, so that a log line and CHANGED
 * stand for a real difference.
 */
#include "actions/change_statements.h"

#include "actions/attribute_names.h"
#include "base/address.h"
#include "base/keyword_codes.h"
#include "base/log.h"
#include "base/pstring.h"
#include "core/data_item.h"
#include "core/message.h"
#include "data/data_statement.h"
#include "messages/message_stamps.h"
#include "templates/template_expansion.h"

namespace zelnor {

namespace {

// A missing or absent old text counts as different whatever replaces it, even an empty name.
bool Differs(const HeapString* old_text, const HeapString& new_text) {
  return old_text == nullptr || old_text->absent() || old_text->view() != new_text.view();
}

}  // namespace

bool ChangeSubjectStatement::Execute(Message& message) {
  if (text.absent()) return true;
  PString subject = Expand_Template(text.view(), message);
  Message_Set_Subject(message, subject.view());
  Log_Line(PString("   Subject Changed : ") + subject.view(), '/');
  message.attributes.add(kAttrCHANGED);
  return true;
}

bool ChangeFromDataStatement::Execute(Message& message) {
  if (text.absent()) return true;
  PString line = Expand_Template(text.view(), message);
  DataStatement data;
  if (!data.Data_Add_Line(line.view(), this, code, true)) {
    data.Done();
    PString shown = Error_Text();
    shown += Data_Line_For_Log(line.view()).view();
    shown += " not recognized";
    Log_Line(shown.view(), '@');
    return true;
  }
  // The item comes from `data`, so Apply has to be finished with it before Done.
  if (DataItem* item = data.First_Item()) Apply(*item, message);
  data.Done();
  return true;
}

void ChangeFromStatement::Apply(DataItem& item, Message& message) {
  bool changed = false;
  if (const NetAddress* address = item.Get_Address()) {
    // Compared before the merge: afterwards from_address holds the new parts and the difference
    // could no longer be seen.
    changed = !Address_Match(*address, message.from_address, false);
    Address_Merge(*address, message.from_address);
    Address_Merge(*address, message.intl_origin);
    Message_Make_Msgid(message);
  }
  if (const HeapString* name = item.Get_Name(); name != nullptr && name->present()) {
    changed = changed || Differs(Message_Get_From_Name(message), *name);
    Message_Set_From_Name(message, *name);
  }
  if (!changed) return;
  Log_Line(PString("   Changed origin : ") + Message_Describe(message).view(), '/');
  message.attributes.add(kAttrCHANGED);
}

void ChangeToStatement::Apply(DataItem& item, Message& message) {
  bool changed = false;
  if (const NetAddress* address = item.Get_Address()) {
    changed = !Address_Match(*address, message.to_address, false);
    Address_Merge(*address, message.to_address);
    Address_Merge(*address, message.intl_destination);
    Address_Merge(message.to_address, message.route_to);
  }
  if (const HeapString* name = item.Get_Name(); name != nullptr && name->present()) {
    changed = changed || Differs(Message_Get_To_Name(message), *name);
    message.to_name = name->copy();
  }
  if (!changed) return;
  Log_Line(PString("   Changed dest :") + Message_Describe(message).view(), '/');
  message.attributes.add(kAttrCHANGED);
}

void ChangeAttrStatement::Apply(DataItem& item, Message& message) {
  const AttributeSet before = message.attributes;
  bool keep_unchanged = false;
  if (const AttributeSet* add = item.Get_Attributes()) Attributes_Add(message.attributes, *add);
  if (const AttributeSet* remove = item.Get_Negated_Attributes()) {
    // Removal comes after the add, so a code in both sets ends up removed.
    Attributes_Remove(message.attributes, *remove);
    keep_unchanged = remove->has(kAttrCHANGED);
  }
  if (message.attributes == before) return;
  // Logged before CHANGED is added, so the list shows the statement's own result.
  Log_Line(PString("   Changed Attributes : ") + Attribute_Names(message.attributes).view(), '/');
  if (!keep_unchanged) message.attributes.add(kAttrCHANGED);
}

}  // namespace zelnor
