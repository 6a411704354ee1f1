// CREATEGROUP, COPYGROUP, REMINDER and CREATEMAIL: new messages written
// from lists. Each runs its body on every new message, which is then
// stored unless the body failed or finished it.
//
// CREATEGROUP writes one message from this system to every member of an
// address list; COPYGROUP a copy of the current message to every member,
// into the area the message came from; REMINDER one message to every
// DATEADDRESS entry due today, its text from the entry's template;
// CREATEMAIL one message whose destination is a data line on the statement,
// expanded for the current message, and then runs its second list (after
// #ELSE# or #ORIG#) on the current message.
#pragma once

#include <cstdint>

#include "base/heap_string.h"
#include "core/statement.h"

namespace zelnor {

class MessageArea;
class DataItem;

class CreateGroupStatement : public ActionStatement {
 public:
  // Creategroup_Init: <area> <data>; an area that is not defined is
  // reported and leaves the statement without one.
  bool Creategroup_Init(uint16_t statement_code, Statement* scope);
  // Creategroup_Execute: false when a body or a store failed; the walk
  // goes on after a failure.
  bool Execute(Message& message) override;

  MessageArea* area = nullptr;  // not owned
};

class CopyGroupStatement : public ActionStatement {
 public:
  // Copygroup_Init: <data>.
  bool Copygroup_Init(uint16_t statement_code, Statement* scope);
  // Copygroup_Execute: false at the first body or store that fails, which
  // ends the walk.
  bool Execute(Message& message) override;
};

class ReminderStatement : public ActionStatement {
 public:
  // Reminder_Init: <area> <DATEADDRESS data>.
  bool Reminder_Init(uint16_t statement_code, Statement* scope);
  // Reminder_Execute: writes every reminder due today, at every Execute.
  bool Execute(Message& message) override;

  MessageArea* area = nullptr;  // not owned
};

class CreateMailStatement : public BranchStatement {
 public:
  // Createmail_Init: <area> <kind> <item line>.
  bool Createmail_Init(uint16_t statement_code, Statement* scope);
  void Done() override;
  // Createmail_Execute: the second list's answer when the new message was
  // stored; true otherwise. No message is made for a line that gives no
  // usable destination.
  bool Execute(Message& message) override;

  MessageArea* area = nullptr;  // not owned
  HeapString data_text;
};

// The new messages, field by field (tests use them directly).
// CREATEGROUP: to the item, from this system and SysopName.
bool Build_Group_Message(Message& made, Message& current, DataItem& item, MessageArea* area);
// COPYGROUP: the current message with the item as its destination.
bool Build_Group_Copy(Message& copy, Message& current, DataItem& item);
// REMINDER: a new message to the item; no template text yet.
bool Build_Reminder(Message& made, DataItem& item, MessageArea* area);
// CREATEMAIL: to the item, from this system and the program.
bool Build_Created_Mail(Message& made, Message& current, DataItem& item, MessageArea* area);

}  // namespace zelnor
