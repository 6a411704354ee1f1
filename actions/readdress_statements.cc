/*
 * Replaces the destination or origin of a message with what a data list answers for it. Look_Up
 * queries the list with a key built from the message, and the answer is merged into a derived
 * working message while the original keeps its old values for the log line. Both messages then go
 * to Add_Text_Header_To_Message, after which the original is marked CHANGED. When the list has no
 * answer, Execute returns true before anything is touched.
 */
#include "actions/readdress_statements.h"

#include <memory>
#include <string_view>

#include "actions/created_mail.h"
#include "base/address.h"
#include "base/error_codes.h"
#include "base/keyword_codes.h"
#include "base/keywords.h"
#include "base/log.h"
#include "base/progress_word.h"
#include "base/pstring.h"
#include "core/config_reader.h"
#include "core/data_definition.h"
#include "core/message.h"
#include "core/message_key.h"
#include "data/data_reference.h"
#include "messages/message_stamps.h"
#include "templates/text_header.h"

namespace zelnor {

namespace {

// The list is passed without a count, so the 0 has to stay last.
const uint16_t kReaddressCodes[] = {kStmtREADDRESSLIST, kStmtREADDRESSNAME, kStmtRENAME, 0};

// These two codes tell Add_Text_Header_To_Message which of the two notices is wanted.
constexpr uint16_t kKindReaddressedTo = 4;
constexpr uint16_t kKindOriginReaddressed = 5;

// A null name and an absent one both read "Unknown". The view points into the name itself, so it
// must be used while that name lives.
std::string_view Name_Or_Unknown(const HeapString* name) {
  return name != nullptr && name->present() ? name->view() : std::string_view("Unknown");
}

// What the item that answers gives: a target address and a new name.
struct Readdressing {
  // Either pointer may be null, but not both once Look_Up has returned true. Nothing here frees
  // them; Execute copies the name before keeping it.
  const NetAddress* target = nullptr;
  const HeapString* name = nullptr;
};

// Fills `found` from the first item that answers the origin or destination key. False means there
// is nothing to change: no data definition, no matching item, or an item with neither address nor
// name.
bool Look_Up(Statement* data_reference, Message& message, bool origin, Readdressing& found) {
  auto* data = dynamic_cast<DataDefinition*>(data_reference);
  if (data == nullptr) return false;
  MessageKey key;
  if (origin)
    Message_Key_Init_From(key, message);
  else
    Message_Key_Init_To(key, message);
  DataItem* item = data->Find_Item(0, key);
  // Released before the null check, so that the early return does not skip it.
  key.Done();
  if (item == nullptr) return false;
  found.target = item->Get_Second_Address();
  found.name = item->Get_Second_Name();
  // An absent name counts as no name; otherwise Execute would overwrite the message's name with
  // nothing.
  if (found.name != nullptr && found.name->absent()) found.name = nullptr;
  return found.target != nullptr || found.name != nullptr;
}

// Two addresses of the message name the same node (point 0 counts as any);
// both are values, so 65535 in either is a number like any other.
bool Same_Node(const NetAddress& a, const NetAddress& b) {
  // Point 0 on either side matches every point: 2:240/100.0 and 2:240/100.5 are the same node,
  // 2:240/100.3 and 2:240/100.5 are not.
  return a.zone == b.zone && a.net == b.net && a.node == b.node &&
         (a.point == b.point || a.point == 0 || b.point == 0);
}

}  // namespace

bool ReaddressStatement::Readdress_Init(uint16_t statement_code, Statement* scope) {
  if (!Action_Init(statement_code, scope)) return false;
  DataReferenceFlags flags;
  Statement* found = nullptr;
  if (!Parse_Data_Reference(kReaddressCodes, found, flags, scope) ||
      dynamic_cast<DataDefinition*>(found) == nullptr) {
    Report_Error(kErrorDataNotDefined, Keyword_Name(statement_code, kKindStatement));
    Done();
    return false;
  }
  // Stored only after the cast above has succeeded, so a statement that initialised holds a
  // DataDefinition.
  data_reference = found;
  if (!Read_Template_Name(template_name)) {
    Done();
    return false;
  }
  CurrentReader->NextStatement();
  return true;
}

void ReaddressStatement::Done() {
  Dispose_Str(template_name);
  Statement::Done();
}

bool ReaddressToStatement::Execute(Message& message) {
  Readdressing found;
  if (!Look_Up(data_reference, message, false, found)) return true;
  constexpr std::string_view kWord = "Readdres";
  Show_Progress_Word(kWord);
  auto working = std::make_unique<Message>();
  Message_Derive(*working, message);
  const NetAddress before = message.to_address;
  if (found.target != nullptr) {
    // The INTL destination follows only if it named the same node as the To address; a differing
    // one is left alone. The test reads the original message, so the merges into the working one
    // cannot affect it.
    if (Same_Node(message.intl_destination, message.to_address))
      Address_Merge(*found.target, working->intl_destination);
    Address_Merge(*found.target, working->to_address);
    // Merges from the To address just updated, so it must come after that line.
    Address_Merge(working->to_address, working->route_to);
  }
  if (found.name != nullptr) working->to_name = found.name->copy();
  // Built before the header call, while `message` still holds the old name and `working` the new
  // one.
  PString line = "   To Address : ";
  line += Name_Or_Unknown(Message_Get_To_Name(message));
  line += " (";
  line += Address_To_Str(before).view();
  line += ")   readdressed to : ";
  line += Name_Or_Unknown(Message_Get_To_Name(*working));
  line += " (";
  line += Address_To_Str(working->to_address).view();
  line += ") ";
  Log_Line(line.view(), '/');
  Erase_Progress_Word(kWord);
  Add_Text_Header_To_Message(*working, message, &template_name, kKindReaddressedTo, 0);
  message.attributes.add(kAttrCHANGED);
  Message_Clear(*working);
  return true;
}

bool ReaddressFromStatement::Execute(Message& message) {
  Readdressing found;
  if (!Look_Up(data_reference, message, true, found)) return true;
  constexpr std::string_view kWord = "ReAddres";
  Show_Progress_Word(kWord);
  auto working = std::make_unique<Message>();
  Message_Derive(*working, message);
  const NetAddress before = message.from_address;
  if (found.target != nullptr) {
    // Same rule as for the destination: an INTL origin naming another node than the From address
    // is kept.
    if (Same_Node(message.intl_origin, message.from_address))
      Address_Merge(*found.target, working->intl_origin);
    Address_Merge(*found.target, working->from_address);
  }
  if (found.name != nullptr) working->from_name = found.name->copy();
  PString line = "   From Address : ";
  line += Name_Or_Unknown(Message_Get_From_Name(message));
  line += " (";
  line += Address_To_Str(before).view();
  line += ")  readdressed to : ";
  line += Name_Or_Unknown(Message_Get_From_Name(*working));
  line += " (";
  line += Address_To_Str(working->from_address).view();
  line += ") ";
  Log_Line(line.view(), '/');
  Erase_Progress_Word(kWord);
  Add_Text_Header_To_Message(*working, message, &template_name, kKindOriginReaddressed, 0);
  message.attributes.add(kAttrCHANGED);
  Message_Clear(*working);
  // Comes last, once `message` has been through the header call. READDRESSTO has no such step.
  Message_Make_Msgid(message);
  return true;
}

}  // namespace zelnor
