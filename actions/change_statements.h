// CHANGESUBJECT, CHANGEFROM, CHANGETO and CHANGEATTR: header changes from a
// text expanded for the message.
//
// CHANGESUBJECT takes the text as the new subject. The other three read it
// as a data line (a kind keyword and one item of that kind) and take the
// origin, the destination or the attribute sets from the item. The text
// holds values of the message, so only the plain address, attribute and
// name kinds may be built from it (DataStatement::Data_Add_Line); a line
// that cannot be built is logged (@) with its passwords masked and changes
// nothing. Every Execute answers true.
#pragma once

#include <cstdint>

#include "core/statement.h"

namespace zelnor {

class DataItem;

class ChangeSubjectStatement : public TextStatement {
 public:
  bool Changesubject_Init(uint16_t statement_code, Statement* scope) {
    return Text_Init(statement_code, scope);
  }
  // Changesubject_Execute: the expanded text is the subject (an empty one
  // too), logged (/); CHANGED.
  bool Execute(Message& message) override;
};

// The three that read a data line.
class ChangeFromDataStatement : public TextStatement {
 public:
  bool Change_Init(uint16_t statement_code, Statement* scope) { return Text_Init(statement_code, scope); }
  // Builds the item of the expanded line and hands it to Apply.
  bool Execute(Message& message) override;

 protected:
  virtual void Apply(DataItem& item, Message& message) = 0;
  // "CHANGEFROM Error : " and the like.
  virtual const char* Error_Text() const = 0;
};

class ChangeFromStatement : public ChangeFromDataStatement {
 protected:
  // Changefrom_Execute: the item's address (a new MSGID, also when it is
  // the same) and name become the origin; a change is logged and CHANGED.
  void Apply(DataItem& item, Message& message) override;
  const char* Error_Text() const override { return "CHANGEFROM Error : "; }
};

class ChangeToStatement : public ChangeFromDataStatement {
 protected:
  // Changeto_Execute: the item's address and name become the destination;
  // route_to follows; no new MSGID.
  void Apply(DataItem& item, Message& message) override;
  const char* Error_Text() const override { return "CHANGETO Error : "; }
};

class ChangeAttrStatement : public ChangeFromDataStatement {
 protected:
  // Changeattr_Execute: the item's set is added, its negated set removed;
  // a change is logged and marks CHANGED unless CHANGED itself was negated.
  void Apply(DataItem& item, Message& message) override;
  const char* Error_Text() const override { return "CHANGEATTRIBUTE Error : "; }
};

}  // namespace zelnor
