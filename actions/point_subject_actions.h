// POINTFROM, POINTTO, SETSUBJECT and SETATTRIBUTE: one header field of the
// current message changed from the item of a DATA list that answers for it.
//
// POINTFROM and POINTTO map the point of the origin or destination through
// POINT items and choose the 2D (point-net) or 4D form it is written in;
// SETSUBJECT takes an item's text as the subject; SETATTRIBUTE applies
// attribute sets. A change marks the message CHANGED. Every Execute answers
// true.
#pragma once

#include <cstdint>

#include "core/statement.h"

namespace zelnor {

class DataItem;

// The constructor the four share: one data reference of the statement's
// kinds; without one, error 346 with the keyword and no statement.
class DataActionStatement : public ActionStatement {
 public:
  // Point_Map_Init, Setsubject_Init, Setattribute_Init.
  bool Data_Action_Init(uint16_t statement_code, Statement* scope);
};

// The POINT item chosen for a side of a message: among the items found
// with the option on, the last whose point and name both fit (exact), else
// the last found by name alone (its point differs), else the last whose
// point fits but whose name pattern does not match the side's name.
// nullptr when no item answers.
DataItem* Choose_Point_Item(Statement* data_reference, Message& message, bool origin);

class PointFromStatement : public DataActionStatement {
 public:
  // Pointfrom_Execute: a chosen item turns a 2D origin into 4D and gives
  // the origin its point.
  bool Execute(Message& message) override;
};

class PointToStatement : public DataActionStatement {
 public:
  // Pointto_Execute: the chosen item's 2D/4D flag decides the form of the
  // destination; its point becomes the destination's.
  bool Execute(Message& message) override;
};

class SetSubjectStatement : public DataActionStatement {
 public:
  // Setsubject_Execute: the text of the item found for the destination
  // becomes the subject (a SUBJECTADDRESS or PASSWORDADDRESS text expanded
  // for the message; a nodelist password as it stands). A password shows
  // in the log as one "*" per character. No item: "SETSUBJECT no match"
  // (!).
  bool Execute(Message& message) override;
};

class SetAttributeStatement : public DataActionStatement {
 public:
  // Setattribute_Execute: every item of an ATTRIBUTE list, or the first
  // item of an ADDRESSATTR (by address alone) or ROUTING list that answers
  // for the destination, adds its attributes and removes its negated ones.
  bool Execute(Message& message) override;
};

}  // namespace zelnor
