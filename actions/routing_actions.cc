/*
 * Two message actions driven by a data list that their configuration line names. Each Init stores
 * the reference in data_reference and moves the reader to the next statement; Execute later casts
 * that reference to a DataDefinition and picks items from it, by the message's destination or by
 * taking the whole list. The result lands in one field, route_to or attributes_as_read, which is
 * compared with a copy taken on entry so that only a real change is logged.
 */
#include "actions/routing_actions.h"

#include "actions/attribute_names.h"
#include "base/address.h"
#include "base/error_codes.h"
#include "base/keyword_codes.h"
#include "base/keywords.h"
#include "base/log.h"
#include "base/pstring.h"
#include "core/config_reader.h"
#include "core/message.h"
#include "core/message_key.h"
#include "data/data_reference.h"

namespace zelnor {

namespace {

const uint16_t kRoutingCodes[] = {kStmtROUTING, 0};
const uint16_t kFlavourCodes[] = {kStmtATTRIBUTE, kStmtADDRESSATTR, kStmtROUTING, 0};

// Null comes back both for a null statement and for one of another kind, so callers need a single
// test.
DataDefinition* Definition(Statement* statement) { return dynamic_cast<DataDefinition*>(statement); }

// The first item of the data that matches the message's destination side.
DataItem* Find_For_Destination(DataDefinition& data, Message& message) {
  MessageKey key;
  Message_Key_Init_To(key, message);
  DataItem* found = data.Find_Item(0, key);
  key.Done();
  return found;
}

// Either set may be absent. Removal comes second, so an attribute named in both sets ends up
// removed.
void Apply_Flavour(AttributeSet& set, DataItem& item) {
  if (const AttributeSet* add = item.Get_Attributes()) Attributes_Add(set, *add);
  if (const AttributeSet* remove = item.Get_Negated_Attributes()) Attributes_Remove(set, *remove);
}

}  // namespace

bool SetRoutingStatement::Setrouting_Init(uint16_t statement_code, Statement* scope) {
  if (!Action_Init(statement_code, scope)) return false;
  DataReferenceFlags flags;
  Statement* found = nullptr;
  // A missing reference and a reference to something other than a DataDefinition end in the same
  // error. Done() is called because Action_Init has already succeeded by then.
  if (!Parse_Data_Reference(kRoutingCodes, found, flags, scope) || Definition(found) == nullptr) {
    Report_Error(kErrorDataNotDefined, Keyword_Name(statement_code, kKindStatement));
    Done();
    return false;
  }
  data_reference = found;
  CurrentReader->NextStatement();
  return true;
}

bool SetRoutingStatement::Execute(Message& message) {
  const NetAddress before = message.route_to;
  if (DataDefinition* data = Definition(data_reference)) {
    if (DataItem* item = Find_For_Destination(*data, message)) {
      if (const NetAddress* target = item->Get_Second_Address()) {
        // The order matters: the destination goes in first and the target is merged over it.
        // Without a matching item, or with an item that has no second address, neither merge runs
        // and route_to keeps its value.
        Address_Merge(message.to_address, message.route_to);
        Address_Merge(*target, message.route_to);
      }
    }
  }
  if (!Address_Match_Symmetric(message.route_to, before, false)) {
    message.attributes.add(kAttrCHANGED);
    Log_Line(PString("   Changed Routing to ") + Address_To_Str(message.route_to).view(), '/');
  }
  return true;
}

bool SetFlavourStatement::Setflavour_Init(uint16_t statement_code, Statement* scope) {
  if (!Action_Init(statement_code, scope)) return false;
  DataReferenceFlags flags;
  Statement* found = nullptr;
  // A line without a name leaves the statement without data; a name that is
  // not defined has been reported.
  if (Parse_Data_Reference(kFlavourCodes, found, flags, scope)) data_reference = found;
  CurrentReader->NextStatement();
  return true;
}

bool SetFlavourStatement::Execute(Message& message) {
  const AttributeSet before = message.attributes_as_read;
  DataDefinition* data = Definition(data_reference);
  // Also taken when the reference is not a DataDefinition. A list without items is different: it
  // leaves attributes_as_read as it was.
  if (data == nullptr) {
    message.attributes_as_read = message.attributes;
  } else if (DataItem* first = data->First_Item()) {
    // The first item alone decides how the whole list is read. Without an address there, the items
    // apply in list order, so a later one can undo an earlier one.
    if (first->Get_Address() != nullptr) {
      if (DataItem* item = Find_For_Destination(*data, message))
        Apply_Flavour(message.attributes_as_read, *item);
    } else {
      for (DataItem* item = first; item != nullptr; item = item->Data_Item_Next())
        Apply_Flavour(message.attributes_as_read, *item);
    }
  }
  if (!(message.attributes_as_read == before))
    Log_Line(PString("   Changed Flavour to ") + Flavour_Names(message.attributes_as_read).view(), '/');
  return true;
}

}  // namespace zelnor
