// ADDHEADER, FORWARD, BOUNCE, CREATERETURN and CREATEFORWARD: a template put
// into the message being scanned, or into a new message made from it.
//
// The template is a file named on the line (completed with TEMPLATEPATH and
// ".TPL" while the line is read) or, when none is named or found, the
// built-in template of the action's kind. FORWARD and BOUNCE turn the
// scanned message itself into a forward or a bounce; CREATERETURN and
// CREATEFORWARD make a new message holding only the template, run their
// body on it and store it in the scanned message's area.
#pragma once

#include <cstdint>

#include "base/heap_string.h"
#include "core/statement.h"

namespace zelnor {

class TemplateActionStatement : public Statement {
 public:
  // Template_Action_Init: [template] [position].
  bool Template_Action_Init(uint16_t statement_code, Statement* scope);
  void Done() override;

  // The completed file name; empty when the line names none.
  HeapString template_name = New_Str("");
  // After how many lines behind the kludge lines the template goes.
  uint16_t position = 0;
};

// ADDHEADER: the name is expanded for each message first; a message value
// that would put a separator, ".." or a leading "-" into it is refused (!)
// and nothing is inserted.
class AddHeaderStatement : public TemplateActionStatement {
 public:
  bool Execute(Message& message) override;
};

// FORWARD: the message goes on from this system, the template on top.
class ForwardStatement : public TemplateActionStatement {
 public:
  bool Execute(Message& message) override;
};

// BOUNCE: the message goes back to its sender with the template on top and
// is scanned again (REPEATSCAN), so that it is routed like any message. A
// sender nobody can be reached at is refused (!) and the message stays.
class BounceStatement : public TemplateActionStatement {
 public:
  bool Execute(Message& message) override;
};

// CREATERETURN ... #END# CREATERETURN: a new message back to the sender.
class CreateReturnStatement : public TemplateActionStatement {
 public:
  // Createreturn_Execute: false when the body fails or storing fails.
  bool Execute(Message& message) override;
};

// CREATEFORWARD ... #END# CREATEFORWARD: a new message from this system to
// the recipient.
class CreateForwardStatement : public TemplateActionStatement {
 public:
  // Createforward_Execute: false when the body fails or storing fails.
  bool Execute(Message& message) override;
};

}  // namespace zelnor
