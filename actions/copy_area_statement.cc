#include "actions/copy_area_statement.h"

#include <memory>
#include <vector>

#include "actions/target_area.h"
#include "base/log.h"
#include "base/progress_word.h"
#include "base/pstring.h"
#include "core/message.h"
#include "messages/message_area.h"

namespace zelnor {

namespace {

constexpr std::string_view kWord = " Copying";

}  // namespace

bool CopyAreaStatement::Copyarea_Init(uint16_t statement_code, Statement* scope) {
  if (!Init(statement_code, scope)) return false;
  return Read_Target_Area(*this, statement_code, target);
}

bool CopyAreaStatement::Execute(Message& message) {
  Show_Progress_Word(kWord);
  auto copy = std::make_unique<Message>();
  Message_Derive(*copy, message);
  // The stored header's packed dates have no fallback on the source: the
  // copy carries them itself, so that it is stored with the original's.
  copy->date_written = message.date_written;
  copy->date_arrived = message.date_arrived;
  bool ok = Execute_Children(*copy);
  // What the body stored for the copy is this message's too: taken back
  // should the message stay where it was after a KILL or MOVE.
  std::vector<StoredCopy>& stored = message.stored_elsewhere;
  stored.insert(stored.end(), copy->stored_elsewhere.begin(), copy->stored_elsewhere.end());
  copy->stored_elsewhere.clear();
  if (ok && !copy->killed) {
    if (target != nullptr && target->Add_Message(*copy)) {
      if (target->last_added.number != 0) stored.push_back(target->last_added);
      PString text = "   Copied to Area ";
      text += target->Get_Name().view();
      Log_Line(text.view(), '%');
    } else {
      ok = false;
    }
  }
  Message_Clear(*copy);
  copy.reset();
  Erase_Progress_Word(kWord);
  return ok;
}

}  // namespace zelnor
