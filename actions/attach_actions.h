// The actions on the files a file-attach message (FILE) names in its
// subject, one name per blank-separated word:
//
//   CHECKPATH <data> ... #END# CHECKPATH  completes the names from the
//       directories of PATH or FILEAREAS items and splits a subject longer
//       than 71 characters into further attach messages, each run through
//       the body and stored in the message's area;
//   COPYATTACH, MOVEATTACH <dir>   copy or move the files there and rewrite
//       the subject to the new names (a taken name varied in its last
//       character);
//   COPYTICK, MOVETICK <dir>       the same, a taken name varied in its base;
//   DELTRUNCATTACH                 deletes (KFS) or truncates (TFS) them.
//
// In Binkley mode a name may carry `^` (kill when sent) or `#` (truncate
// when sent). Which names mail from elsewhere may use is in attach_names.h;
// a name it may not use is refused before any file is touched, and the
// statement answers false so the rest of the body does not run.
#pragma once

#include <cstdint>

#include "core/statement.h"

namespace zelnor {

class CheckPathStatement : public ActionStatement {
 public:
  // Checkpath_Init: the data reference, a PATH or FILEAREAS list; none
  // usable: error 346 with the keyword.
  bool Checkpath_Init(uint16_t statement_code, Statement* scope);
  bool Execute(Message& message) override;
};

// The four copy and move actions, told apart by their code.
class AttachCopyMoveStatement : public PathStatement {
 public:
  bool Attach_Init(uint16_t statement_code, Statement* scope) { return Path_Init(statement_code, scope); }
  bool Execute(Message& message) override;
};

class CopyAttachStatement : public AttachCopyMoveStatement {};
class MoveAttachStatement : public AttachCopyMoveStatement {};
class CopyTickStatement : public AttachCopyMoveStatement {};
class MoveTickStatement : public AttachCopyMoveStatement {};

class DelTruncAttachStatement : public Statement {
 public:
  // Plain_Action_Init: nothing follows the keyword.
  bool Plain_Action_Init(uint16_t statement_code, Statement* scope);
  // Deltruncattach_Execute: the subject and attributes stay; always true
  // unless a name is refused.
  bool Execute(Message& message) override;
};

}  // namespace zelnor
