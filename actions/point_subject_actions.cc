/*
 * Changes a message's points, subject or attributes from items of a DATA list. Data_Action_Init
 * resolves the list once, while the script is parsed, and keeps it in data_reference; each Execute
 * then builds a key from the message, searches the list and applies what it finds. Changes to the
 * points go through Take_Point, which also updates the route. When nothing is found the message
 * stays as it was and Execute still returns true.
 */
#include "actions/point_subject_actions.h"

#include <string>

#include "actions/attribute_names.h"
#include "base/address.h"
#include "base/error_codes.h"
#include "base/keyword_codes.h"
#include "base/keywords.h"
#include "base/log.h"
#include "base/pstring.h"
#include "base/wildcard.h"
#include "core/config_reader.h"
#include "core/data_definition.h"
#include "core/message.h"
#include "core/message_key.h"
#include "data/address_items.h"
#include "data/data_reference.h"
#include "templates/template_expansion.h"

namespace zelnor {

namespace {

const uint16_t kPointCodes[] = {kStmtPOINT, 0};
const uint16_t kSubjectCodes[] = {kStmtPASSWORDADDRESS, kStmtSUBJECTADDRESS, kStmtVERSION7, 0};
const uint16_t kAttributeCodes[] = {kStmtATTRIBUTE, kStmtADDRESSATTR, kStmtROUTING, 0};

// Attribute lists are the default, so a new statement code without a case of its own would accept
// those.
CodeList Accepted_Codes(uint16_t statement_code) {
  switch (statement_code) {
    case kStmtPOINTFROM:
    case kStmtPOINTTO:
      return kPointCodes;
    case kStmtSETSUBJECT:
      return kSubjectCodes;
    default:
      return kAttributeCodes;
  }
}

DataDefinition* Definition(Statement* statement) { return dynamic_cast<DataDefinition*>(statement); }

PString Number_Text(uint16_t n) { return PString(std::to_string(n)); }

// Removing comes after adding, so an attribute that one item both adds and negates ends up
// removed. keep_unchanged is set here but not cleared, so one item that negates CHANGED decides
// for a whole list.
void Apply_Item(AttributeSet& set, DataItem& item, bool& keep_unchanged) {
  if (const AttributeSet* add = item.Get_Attributes()) Attributes_Add(set, *add);
  if (const AttributeSet* remove = item.Get_Negated_Attributes()) {
    Attributes_Remove(set, *remove);
    if (remove->has(kAttrCHANGED)) keep_unchanged = true;
  }
}

// The point of the side changes to the item's; the route follows the
// destination.
void Take_Point(Message& message, NetAddress& side, uint16_t point, const char* what) {
  // Equal points return before anything is logged or marked, so running the statement again on a
  // mapped message changes nothing.
  if (side.point == point) return;
  // The line is built before the point is overwritten because it shows both values: from 5 to 12
  // it ends "5 changed to 12".
  PString line = what;
  line += Number_Text(side.point).view();
  line += " changed to ";
  line += Number_Text(point).view();
  Log_Line(line.view(), '/');
  side.point = point;
  Address_Merge(message.to_address, message.route_to);
  message.attributes.add(kAttrCHANGED);
}

}  // namespace

bool DataActionStatement::Data_Action_Init(uint16_t statement_code, Statement* scope) {
  if (!Action_Init(statement_code, scope)) return false;
  DataReferenceFlags flags;
  Statement* found = nullptr;
  // A reference that parses but does not lead to a DataDefinition fails in the same way as one
  // that does not parse. The reader moves on only after success.
  if (!Parse_Data_Reference(Accepted_Codes(statement_code), found, flags, scope) ||
      Definition(found) == nullptr) {
    Report_Error(kErrorDataNotDefined, Keyword_Name(statement_code, kKindStatement));
    Done();
    return false;
  }
  data_reference = found;
  CurrentReader->NextStatement();
  return true;
}

// The search goes on after an exact match, so later items replace earlier ones of the same rank.
// For a side with point 5, an item with point 7 fills name_only and an item with point 5 whose
// pattern does not match fills point_only; with no exact item, the one with point 7 is returned.
DataItem* Choose_Point_Item(Statement* data_reference, Message& message, bool origin) {
  DataDefinition* data = Definition(data_reference);
  if (data == nullptr) return nullptr;
  MessageKey key;
  if (origin)
    Message_Key_Init_From(key, message);
  else
    Message_Key_Init_To(key, message);
  const uint16_t point = origin ? message.from_address.point : message.to_address.point;
  const HeapString* name = origin ? Message_Get_From_Name(message) : Message_Get_To_Name(message);
  DataItem* exact = nullptr;
  DataItem* name_only = nullptr;
  DataItem* point_only = nullptr;
  for (DataItem* item = data->Find_Item(1, key); item != nullptr; item = data->Find_Next_Item(1, item, key)) {
    const NetAddress* address = item->Get_Address();
    // Skipping items without an address is what lets the callers use Get_Address() on the chosen
    // item without a null check.
    if (address == nullptr) continue;
    if (address->point != point) {
      name_only = item;
      continue;
    }
    // The item's name is the pattern, as when the item is matched.
    const HeapString* pattern = item->Get_Name();
    const bool name_fits = pattern != nullptr && pattern->present() && name != nullptr && name->present() &&
                           SharedWildcardMatcher.Match(pattern->view(), name->view());
    if (name_fits)
      exact = item;
    else
      point_only = item;
  }
  // The key is released only here because every step of the search needs it.
  key.Done();
  if (exact != nullptr) return exact;
  if (name_only != nullptr) return name_only;
  return point_only;
}

bool PointFromStatement::Execute(Message& message) {
  DataItem* item = Choose_Point_Item(data_reference, message, true);
  if (item == nullptr) return true;
  // This is separate from the change of point: a 2D origin that already has the right point is
  // still turned into 4D and marked CHANGED. It comes first so that the log shows the old point.
  if (message.attributes.has(kAttrFROM2D)) {
    PString line = "   From 2D Point ";
    line += Number_Text(message.from_address.point).view();
    line += " changed to 4D ";
    Log_Line(line.view(), '/');
    message.attributes.remove(kAttrFROM2D);
    message.attributes.add(kAttrCHANGED);
  }
  Take_Point(message, message.from_address, item->Get_Address()->point, "   Original From Point ");
  return true;
}

bool PointToStatement::Execute(Message& message) {
  DataItem* item = Choose_Point_Item(data_reference, message, false);
  if (item == nullptr) return true;
  const uint16_t point = item->Get_Address()->point;
  auto* point_item = dynamic_cast<PointItem*>(item);
  // An item that is not a PointItem counts as 4D, so it takes the 2D mark off the destination.
  const bool is_2d = point_item != nullptr && point_item->is_2d;
  const bool to_2d = message.attributes.has(kAttrTO2D);
  // Only a difference between the item's form and the message's is logged and marked; when they
  // agree, neither branch runs.
  if (is_2d && !to_2d) {
    Log_Line(PString("   mapped to 2D Point ") + Number_Text(point).view(), '/');
    message.attributes.add(kAttrTO2D);
    message.attributes.add(kAttrCHANGED);
  } else if (!is_2d && to_2d) {
    Log_Line(PString("   mapped to 4D Point ") + Number_Text(point).view(), '/');
    message.attributes.remove(kAttrTO2D);
    message.attributes.add(kAttrCHANGED);
  }
  Take_Point(message, message.to_address, point, "   Original To Point ");
  return true;
}

bool SetSubjectStatement::Execute(Message& message) {
  DataItem* item = nullptr;
  // A reference that is not a DataDefinition leaves item null and is reported as no match.
  if (DataDefinition* data = Definition(data_reference)) {
    MessageKey key;
    Message_Key_Init_To(key, message);
    item = data->Find_Item(1, key);
    key.Done();
  }
  if (item == nullptr) {
    Log_Line("   SETSUBJECT no match ", '!');
    return true;
  }
  const HeapString* text = item->Get_Text();
  // An item without text counts as found, so the subject is kept and no mismatch is logged.
  if (text == nullptr || text->absent()) return true;
  // A nodelist's password is data, not a template of the operator's.
  PString subject =
      item->kind == kStmtVERSION7 ? PString(text->view()) : Expand_Template(text->view(), message);
  Message_Set_Subject(message, subject.view());
  message.attributes.add(kAttrCHANGED);
  PString line = "   Subject Changed : ";
  if (item->kind == kStmtPASSWORDADDRESS || item->kind == kStmtVERSION7)
    line += std::string(subject.size(), '*');
  else
    line += subject.view();
  Log_Line(line.view(), '/');
  return true;
}

bool SetAttributeStatement::Execute(Message& message) {
  DataDefinition* data = Definition(data_reference);
  if (data == nullptr) return true;
  DataItem* first = data->First_Item();
  if (first == nullptr) return true;
  // Changes are made on a copy and compared at the end, so adding an attribute that is already set
  // causes neither a log line nor a CHANGED mark.
  const AttributeSet before = message.attributes;
  AttributeSet after = message.attributes;
  bool keep_unchanged = false;
  // The first item decides how the whole list is read. Without an address, all items apply in
  // order and a later one can undo an earlier one; with an address, only the item found for the
  // destination applies.
  if (first->Get_Address() == nullptr) {
    for (DataItem* item = first; item != nullptr; item = item->Data_Item_Next())
      Apply_Item(after, *item, keep_unchanged);
  } else {
    // A ROUTING item is found as for routing (points compared); an
    // ADDRESSATTR item by its address alone, since one that also had to
    // fit the message's attributes could change nothing.
    const uint8_t mode = first->kind == kStmtROUTING ? 0 : 1;
    MessageKey key;
    Message_Key_Init_To(key, message);
    DataItem* item = data->Find_Item(mode, key);
    key.Done();
    if (item != nullptr) Apply_Item(after, *item, keep_unchanged);
  }
  if (after == before) return true;
  message.attributes = after;
  // Logged before CHANGED is added below, so the names include CHANGED only if the set already
  // held it.
  Log_Line(PString("   Changed Attributes : ") + Attribute_Names(message.attributes).view(), '/');
  if (!keep_unchanged) message.attributes.add(kAttrCHANGED);
  return true;
}

}  // namespace zelnor
