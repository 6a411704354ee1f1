// The conditions: SELECT, SELECTTO, SELECTFROM, SELECTROUTE and the WHILE
// forms of each.
//
// The line is a list of data references. Each evaluation presents one side
// of the current message as a MessageKey and asks the terms left to right
// as a sum of products: an OR term met while the value holds ends the list
// with true, an AND term met while it fails is skipped (so a leading `&`
// term is never asked), any other term sets the value to whether its
// definition finds an item for the key, inverted by `!`. A SELECT runs its
// body when the condition holds and its else part otherwise; a WHILE runs
// its body again and again while it holds.
#pragma once

#include <cstdint>
#include <vector>

#include "core/data_definition.h"
#include "core/message_key.h"
#include "core/statement.h"

namespace zelnor {

// One term of a condition list; the definition is not owned.
struct ConditionTerm {
  bool negate = false;
  uint8_t option = 0;
  bool and_term = false;
  DataDefinition* data = nullptr;
};

// The base of the eight conditional statements.
class ConditionStatement : public BranchStatement {
 public:
  // Select_Init: the terms of the line; a line without any is error 346
  // with the keyword.
  bool Select_Init(uint16_t statement_code, Statement* scope);
  void Done() override;
  // The condition for the message, by the statement's side.
  virtual bool Condition(Message& message) = 0;

  bool Evaluate_Condition_List(DataItem& key);

  std::vector<ConditionTerm> terms;

 protected:
  // Select_To_Condition, Select_From_Condition, Select_Route_Condition.
  bool Side_Condition(Message& message, bool (*make_key)(MessageKey&, Message&));
  // Select_Condition: the destination side, then the origin side; true
  // when either holds. Both are always evaluated.
  bool Both_Sides_Condition(Message& message);
  bool Select_Execute(Message& message);
  // While_Execute: at most kWhilePassLimit passes.
  bool While_Execute(Message& message);
};

// A WHILE gives up after this many passes, so a body that never changes
// what it tests cannot hang the run.
inline constexpr uint32_t kWhilePassLimit = 10000;

class SelectToStatement : public ConditionStatement {
 public:
  bool Execute(Message& message) override { return Select_Execute(message); }
  bool Condition(Message& message) override { return Side_Condition(message, Message_Key_Init_To); }
};

class SelectFromStatement : public ConditionStatement {
 public:
  bool Execute(Message& message) override { return Select_Execute(message); }
  bool Condition(Message& message) override { return Side_Condition(message, Message_Key_Init_From); }
};

class SelectStatement : public ConditionStatement {
 public:
  bool Execute(Message& message) override { return Select_Execute(message); }
  bool Condition(Message& message) override { return Both_Sides_Condition(message); }
};

class SelectRouteStatement : public ConditionStatement {
 public:
  bool Execute(Message& message) override { return Select_Execute(message); }
  bool Condition(Message& message) override { return Side_Condition(message, Message_Key_Init_Route); }
};

class WhileToStatement : public ConditionStatement {
 public:
  bool Execute(Message& message) override { return While_Execute(message); }
  bool Condition(Message& message) override { return Side_Condition(message, Message_Key_Init_To); }
};

class WhileFromStatement : public ConditionStatement {
 public:
  bool Execute(Message& message) override { return While_Execute(message); }
  bool Condition(Message& message) override { return Side_Condition(message, Message_Key_Init_From); }
};

class WhileStatement : public ConditionStatement {
 public:
  bool Execute(Message& message) override { return While_Execute(message); }
  bool Condition(Message& message) override { return Both_Sides_Condition(message); }
};

class WhileRouteStatement : public ConditionStatement {
 public:
  bool Execute(Message& message) override { return While_Execute(message); }
  bool Condition(Message& message) override { return Side_Condition(message, Message_Key_Init_Route); }
};

}  // namespace zelnor
