/*
 * Turns address lists into new messages. At load time the Init methods read an optional area word
 * and then the data reference or item line, in that order. At run time an Execute takes a list
 * item, has a Build_ function fill a fresh Message from it, runs the statement's children on that
 * message, and stores it unless the children failed or killed it. The message being worked on
 * serves as a source and is itself passed on only by CREATEMAIL, to its second list. Message_Clear
 * ends the life of a built message, after the last use of its fields.
 */
#include "actions/group_mail.h"

#include <memory>
#include <string_view>

#include "actions/created_mail.h"
#include "base/address.h"
#include "base/error_codes.h"
#include "base/globals.h"
#include "base/keyword_codes.h"
#include "base/keywords.h"
#include "base/log.h"
#include "base/progress_word.h"
#include "base/pstring.h"
#include "core/config_reader.h"
#include "core/data_definition.h"
#include "core/data_item.h"
#include "core/message.h"
#include "core/message_key.h"
#include "data/data_reference.h"
#include "data/data_statement.h"
#include "messages/message_area.h"
#include "messages/message_stamps.h"
#include "messages/system_data.h"
#include "templates/template_expansion.h"
#include "templates/text_header.h"

namespace zelnor {

namespace {

// Statement kinds accepted as an area. Read_Area_Word casts a hit to MessageArea without checking
// its type, so a code belongs here only when its statements are of a class derived from
// MessageArea.
const uint16_t kAreaCodes[] = {
    kStmtFIDOAREA, kStmtPKTAREA, kStmtTEXTAREA, kStmtBINKAREA, kStmtMKAREA, kStmtAREA, 0};
// List kinds for CREATEGROUP and COPYGROUP. An item whose Get_Address answers nullptr gets no
// message and does not count as a failure.
const uint16_t kGroupCodes[] = {kStmtADDRESS,
                                kStmtADDRESSNAME,
                                kStmtSYSTEM,
                                kStmtPOINT,
                                kStmtPASSWORDADDRESS,
                                kStmtLENGTHADDRESS,
                                kStmtREADDRESSNAME,
                                kStmtRENAME,
                                kStmtROUTING,
                                kStmtDATEADDRESS,
                                kStmtSUBJECTADDRESS,
                                kStmtADDRESSATTR,
                                0};
// A reminder also needs the item's Match against the message key and its second name as text file,
// so the list is limited to this one kind.
const uint16_t kReminderCodes[] = {kStmtDATEADDRESS, 0};

constexpr std::string_view kCreatingWord = " Creating";
constexpr std::string_view kCopyingWord = " Copying";
constexpr std::string_view kCreateWord = " Create ";
constexpr uint16_t kKindReminder = 7;

// Gives nullptr both for no statement and for a statement of another type; callers test for it
// instead of checking the kind first.
DataDefinition* Definition(Statement* statement) { return dynamic_cast<DataDefinition*>(statement); }

// The area word: missing is error 342 and false; not defined is error 343,
// `area` stays nullptr and `found` false.
bool Read_Area_Word(Statement& self, uint16_t statement_code, MessageArea*& area, bool& found) {
  // Both results are reset before anything can fail, so the caller never sees an old area after an
  // early return.
  area = nullptr;
  found = false;
  PString word;
  if (!CurrentReader->GetWord(word, 255)) {
    Report_Error(kErrorAreaNameMissing, Keyword_Name(statement_code, kKindStatement));
    return false;
  }
  Statement* statement = nullptr;
  if (!self.Find(statement, word.view(), kAreaCodes) || statement == nullptr) {
    Report_Error(kErrorAreaNotDefined, word.view());
    // True in spite of the error: the caller decides through `found`. CREATEGROUP loads without an
    // area, while REMINDER and CREATEMAIL refuse to load.
    return true;
  }
  area = static_cast<MessageArea*>(statement);
  found = true;
  return true;
}

// Stores the reference only after it has been found and proved to be a DataDefinition, so after a
// successful Init the Execute methods can get their list back through Definition.
bool Read_Data(ActionStatement& self, uint16_t statement_code, CodeList codes, Statement* scope) {
  DataReferenceFlags flags;
  Statement* found = nullptr;
  if (!Parse_Data_Reference(codes, found, flags, scope) || Definition(found) == nullptr) {
    Report_Error(kErrorDataNotDefined, Keyword_Name(statement_code, kKindStatement));
    return false;
  }
  self.data_reference = found;
  return true;
}

// Folds three cases, no string, an absent one and an empty one, into nullptr, so the builders need
// a single test before they fall back to a default name or subject.
const HeapString* Present(const HeapString* text) {
  return text != nullptr && text->present() && text->size() > 0 ? text : nullptr;
}

// A message made for the one being worked on was made here when that one
// was; one made at the top level, for no message that was read, was made
// here from the configuration alone.
void Take_Mark(Message& made, const Message& current) {
  made.made_here = current.made_here || current.source_area == nullptr;
}

// The header a message made by this system gets: PID, MSGID, the date of
// now and PRIVATE LOCAL INTL as its only attributes.
void Stamp_As_Made_Here(Message& made) {
  // Builders call this after Message_Derive and Set_System_Origin: the clearing would otherwise
  // come too early to drop inherited attributes, and the new MSGID would be made before the sender
  // is set.
  made.attributes.clear();
  made.attributes.add(kAttrPRIVATE);
  made.attributes.add(kAttrLOCAL);
  made.attributes.add(kAttrINTL);
  made.composed_here = true;
  made.pid_kludge = New_Str(kReplyPidText);
  Dispose_Str(made.msgid_kludge);
  Message_Make_Msgid(made);
  Message_Set_Date_Now(made);
}

// Sets both places that name a receiver. With INTL on, ZONEGATE compares the two and redirects a
// message when they differ, so changing one alone could send it elsewhere.
void Take_Destination(Message& made, const NetAddress& address) {
  Address_Merge(address, made.to_address);
  Address_Merge(address, made.intl_destination);
}

// The test looks at the current message, not at the new one: when the current message has a
// subject, `made` keeps what Message_Derive gave it.
void Subject_Or_Created(Message& made, const Message& current) {
  if (Present(Message_Get_Subject(current)) == nullptr)
    Message_Set_Subject(made, PString("Mail created by ") + ProgramTitle);
}

// A part written `*` or `#`, or read as 65535 or 65534.
bool Has_Open_Part(const NetAddress& address) {
  for (uint16_t part : {address.zone, address.net, address.node, address.point})
    if (part >= kNotGivenWord) return true;
  return false;
}

PString Describe_Line(std::string_view head, const Message& message) {
  return PString(head) + Message_Describe(message).view();
}

}  // namespace

// --- The new messages ---

bool Build_Group_Message(Message& made, Message& current, DataItem& item, MessageArea* area) {
  // Refuses before `made` is touched, so the caller can drop the message without further work.
  const NetAddress* address = item.Get_Address();
  if (address == nullptr) return false;
  Message_Derive(made, current);
  // Comes after Message_Derive, which would otherwise set the link again. Build_Group_Copy leaves
  // the link alone because its message is to carry the current text.
  made.text_parent = nullptr;
  Take_Destination(made, *address);
  // The route starts out as the destination, so this has to follow Take_Destination.
  Address_Merge(made.to_address, made.route_to);
  Set_System_Origin(made, area);
  made.from_name = New_Str(SysopName.view());
  const HeapString* name = Present(item.Get_Name());
  made.to_name = New_Str(name != nullptr ? name->view() : SysopName.view());
  Subject_Or_Created(made, current);
  Stamp_As_Made_Here(made);
  Take_Mark(made, current);
  return true;
}

// Unlike the other builders this sets no system origin and no new stamp: the copy goes on as the
// current message with another receiver, and its two dates are carried over explicitly.
bool Build_Group_Copy(Message& copy, Message& current, DataItem& item) {
  const NetAddress* address = item.Get_Address();
  if (address == nullptr) return false;
  Message_Derive(copy, current);
  copy.date_written = current.date_written;
  copy.date_arrived = current.date_arrived;
  if (address->zone == kAnyWord) {
    // A member written for any zone is a point of this system.
    Take_Destination(copy, MainAddress);
    // An open point is no number to write to, so the copy then keeps the point of the main
    // address. With main address 2:240/100, an item of any zone and point 7 gives 2:240/100.7.
    if (address->point < kNotGivenWord) {
      copy.to_address.point = address->point;
      copy.intl_destination.point = address->point;
    }
  } else {
    Take_Destination(copy, *address);
  }
  Address_Merge(copy.to_address, copy.route_to);
  // Without a name in the item the receiver's name stays as derived from the current message.
  if (const HeapString* name = Present(item.Get_Name())) copy.to_name = name->copy();
  return true;
}

// Takes no current message, so nothing is derived: the fields not set here keep the defaults of a
// new Message until the text header and the children run.
bool Build_Reminder(Message& made, DataItem& item, MessageArea* area) {
  const NetAddress* address = item.Get_Address();
  if (address == nullptr) return false;
  made.source_area = area;
  Take_Destination(made, *address);
  Address_Merge(made.to_address, made.route_to);
  Set_System_Origin(made, area);
  // The domain of the reminder: the SYSTEM item's, else the main domain;
  // none when the area has no SYSTEM data.
  if (area == nullptr || area->Get_System_Data() == nullptr) made.system_domain.reset();
  made.from_name = New_Str(SysopName.view());
  const HeapString* name = Present(item.Get_Name());
  made.to_name = New_Str(name != nullptr ? name->view() : SysopName.view());
  Message_Set_Subject(made, PString("Reminder created by ") + ProgramTitle);
  Stamp_As_Made_Here(made);
  // Set outright, because there is no current message from which Take_Mark could inherit it.
  made.made_here = true;
  return true;
}

bool Build_Created_Mail(Message& made, Message& current, DataItem& item, MessageArea* area) {
  const NetAddress* address = item.Get_Address();
  if (address == nullptr) return false;
  Message_Derive(made, current);
  made.text_parent = nullptr;
  made.source_area = area;
  Take_Destination(made, *address);
  // Zone 0 stands for no zone. With main zone 2, net 240 node 5 becomes 2:240/5. This precedes the
  // merge into route_to so that the route gets the completed zone.
  if (made.to_address.zone == 0) made.to_address.zone = MainAddress.zone;
  Address_Merge(made.to_address, made.route_to);
  Set_System_Origin(made, area);
  made.from_name = New_Str(ProgramTitle);
  const HeapString* name = Present(item.Get_Name());
  made.to_name = New_Str(name != nullptr ? name->view() : std::string_view("Sysop"));
  Subject_Or_Created(made, current);
  Stamp_As_Made_Here(made);
  Take_Mark(made, current);
  return true;
}

// --- CREATEGROUP ---

bool CreateGroupStatement::Creategroup_Init(uint16_t statement_code, Statement* scope) {
  if (!Action_Init(statement_code, scope)) return false;
  bool found = false;
  // Only a missing word ends the Init; `found` is not looked at, so an undefined area is reported
  // once at load and Execute later answers false for a message it cannot store.
  if (!Read_Area_Word(*this, statement_code, area, found)) return false;
  if (!Read_Data(*this, statement_code, kGroupCodes, scope)) return false;
  CurrentReader->NextStatement();
  return true;
}

// A failure is remembered in `result` but does not stop the walk: with three members and a failing
// body for the second, the first and third are still stored and the answer is false. An empty list
// answers true.
bool CreateGroupStatement::Execute(Message& message) {
  Show_Progress_Word(kCreatingWord);
  bool result = true;
  DataDefinition* data = Definition(data_reference);
  DataItem* first = data != nullptr ? data->First_Item() : nullptr;
  if (first != nullptr) Log_Line(PString("   Creating group ") + data->Get_Name().view(), '%');
  for (DataItem* item = first; item != nullptr; item = item->Data_Item_Next()) {
    // A fresh message per member keeps changes made by the children for one member out of the next
    // one.
    auto made = std::make_unique<Message>();
    if (!Build_Group_Message(*made, message, *item, area)) continue;
    // The children run before the store so that their changes are part of what is stored. A
    // message they killed counts as finished: it is not stored and is no failure.
    if (!Execute_Children(*made)) {
      result = false;
    } else if (!made->killed) {
      if (area != nullptr && area->Add_Message(*made))
        Log_Line(Describe_Line("     -> ", *made).view(), '|');
      else
        result = false;
    }
    Message_Clear(*made);
  }
  Erase_Progress_Word(kCreatingWord);
  return result;
}

// --- COPYGROUP ---

bool CopyGroupStatement::Copygroup_Init(uint16_t statement_code, Statement* scope) {
  if (!Action_Init(statement_code, scope)) return false;
  if (!Read_Data(*this, statement_code, kGroupCodes, scope)) return false;
  CurrentReader->NextStatement();
  return true;
}

bool CopyGroupStatement::Execute(Message& message) {
  Show_Progress_Word(kCopyingWord);
  bool result = true;
  DataDefinition* data = Definition(data_reference);
  DataItem* first = data != nullptr ? data->First_Item() : nullptr;
  if (first != nullptr) Log_Line(PString("   Copying to group ") + data->Get_Name().view(), '%');
  // `result` in the condition ends the walk: when the second of three copies fails, the first is
  // already stored and the third is never built.
  for (DataItem* item = first; item != nullptr && result; item = item->Data_Item_Next()) {
    auto copy = std::make_unique<Message>();
    if (!Build_Group_Copy(*copy, message, *item)) continue;
    // Written before the children run, so the log also names a copy that is then killed or not
    // stored; CREATEGROUP logs after the store.
    Log_Line(Describe_Line("     -> ", *copy).view(), '%');
    if (!Execute_Children(*copy)) {
      result = false;
    } else if (!copy->killed) {
      // The target is the area of the current message, so a message without a source area makes
      // the statement fail unless the children killed the copy.
      if (message.source_area == nullptr || !message.source_area->Add_Message(*copy)) result = false;
    }
    Message_Clear(*copy);
  }
  Erase_Progress_Word(kCopyingWord);
  return result;
}

// --- REMINDER ---

bool ReminderStatement::Reminder_Init(uint16_t statement_code, Statement* scope) {
  if (!Action_Init(statement_code, scope)) return false;
  bool found = false;
  if (!Read_Area_Word(*this, statement_code, area, found) || !found) return false;
  if (!Read_Data(*this, statement_code, kReminderCodes, scope)) return false;
  CurrentReader->NextStatement();
  return true;
}

bool ReminderStatement::Execute(Message& message) {
  Show_Progress_Word(kCreatingWord);
  bool result = true;
  DataDefinition* data = Definition(data_reference);
  DataItem* first = data != nullptr ? data->First_Item() : nullptr;
  MessageKey key;
  // The key is built once for the whole walk and released after the last Match.
  Message_Key_Init_To(key, message);
  if (first != nullptr) {
    PString line = "Creating reminders ";
    line += data->Get_Name().view();
    line += " in ";
    if (area != nullptr) line += area->Get_Name().view();
    Log_Line(line.view(), '|');
  }
  for (DataItem* item = first; item != nullptr; item = item->Data_Item_Next()) {
    if (!item->Match(1, key)) continue;
    auto made = std::make_unique<Message>();
    if (!Build_Reminder(*made, *item, area)) continue;
    // The text goes in before the children run, so they work on a reminder that already has it.
    // Without a second name the reminder has no template text.
    if (const HeapString* file = Present(item->Get_Second_Name()))
      Add_Text_Header(*made, file, kKindReminder, 0);
    if (!Execute_Children(*made)) {
      result = false;
    } else if (!made->killed) {
      if (area != nullptr && area->Add_Message(*made))
        Log_Line(Describe_Line("   -> ", *made).view(), '|');
      else
        result = false;
    }
    Message_Clear(*made);
  }
  key.Done();
  Erase_Progress_Word(kCreatingWord);
  return result;
}

// --- CREATEMAIL ---

bool CreateMailStatement::Createmail_Init(uint16_t statement_code, Statement* scope) {
  if (!Branch_Init(statement_code, scope)) return false;
  bool found = false;
  if (!Read_Area_Word(*this, statement_code, area, found) || !found) return false;
  PString text;
  if (!CurrentReader->GetRemainder(text) || text.size() == 0) {
    Report_Error(kErrorDataNameMissing, Keyword_Name(statement_code, kKindStatement));
    return false;
  }
  // Kept unexpanded: the fields depend on the message being worked on, so Execute expands the line
  // anew at every call.
  data_text = New_Str(text.view());
  CurrentReader->NextStatement();
  return true;
}

void CreateMailStatement::Done() {
  // The string belongs to this class and is released here; the base class then ends its own part.
  Dispose_Str(data_text);
  BranchStatement::Done();
}

bool CreateMailStatement::Execute(Message& message) {
  Show_Progress_Word(kCreateWord);
  const MarkedText expanded = Expand_Template_Marked(data_text.view(), message);
  // A view into `expanded`, which therefore has to live until the log call further down.
  const std::string_view text = expanded.text.view();
  auto data = std::make_unique<DataStatement>();
  bool result = true;
  // Asked of the configured line, not of the expanded one, where the fields are already replaced.
  // A line without '%' skips the open-part test, but its address still has to pass
  // Address_Unusable.
  const bool configured_field = data_text.view().find('%') != std::string_view::npos;
  const char* refused = nullptr;
  DataItem* item = nullptr;
  // The expanded line is parsed into a temporary one-line list. The tests that follow depend on
  // their order: `item` is read only once the line was accepted, and its address only once there
  // is an item.
  if (!data->Data_Add_Line(text, this, code, true)) {
    refused = "   CREATEMAIL Error unknown : ";
  } else if ((item = data->First_Item()) == nullptr) {
    refused = "   CREATEMAIL Error initializing : ";
  } else if (const NetAddress* address = item->Get_Address();
             address == nullptr || (configured_field && Has_Open_Part(*address))) {
    // A field of the message that gives a wildcard or an unreadable part
    // names nobody to write to.
    refused = "   CREATEMAIL Error no dest. address: ";
  }
  auto made = std::make_unique<Message>();
  if (refused == nullptr) {
    // The answer needs no test: it is false only for a missing address, which was refused above.
    // Usability is asked afterwards because the builder completes a zone of 0.
    Build_Created_Mail(*made, message, *item, area);
    if (Address_Unusable(made->to_address)) refused = "   CREATEMAIL Error no dest. address: ";
  }
  if (refused != nullptr) {
    Log_Line(PString(refused) + Data_Line_For_Log(text).view(), '!');
  } else {
    PString line = Describe_Line("   ", *made);
    line += " - Created Message ";
    if (area != nullptr) line += area->Get_Name().view();
    Log_Line(line.view(), '|');
    // The order matters: a killed message is not stored, and the second list runs on the current
    // message only after a successful store. A failing body or store leaves `result` true.
    if (Execute_Children(*made) && !made->killed && area != nullptr && area->Add_Message(*made))
      result = Execute_Else(message);
  }
  Message_Clear(*made);
  // `item` comes from this list, so the list ends only after the builder has used it.
  data->Done();
  Erase_Progress_Word(kCreateWord);
  return result;
}

}  // namespace zelnor
