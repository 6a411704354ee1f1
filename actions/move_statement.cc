/*
 * Adds the message to the area found at parse time and marks it killed only after that area has
 * taken it, so a failed store leaves the original in place.
 */
#include "actions/move_statement.h"

#include "actions/target_area.h"
#include "base/log.h"
#include "base/progress_word.h"
#include "base/pstring.h"
#include "core/message.h"
#include "messages/message_area.h"

namespace zelnor {

namespace {

constexpr std::string_view kWord = " Moving";

}  // namespace

bool MoveStatement::Move_Init(uint16_t statement_code, Statement* scope) {
  if (!Init(statement_code, scope)) return false;
  return Read_Target_Area(*this, statement_code, target);
}

bool MoveStatement::Execute(Message& message) {
  Show_Progress_Word(kWord);
  // A null target ends in the same false result as a failed Add_Message.
  const bool stored = target != nullptr && target->Add_Message(message);
  if (stored) {
    // Taken back should the scanned message not go (a move is all or
    // nothing).
    if (target->last_added.number != 0) message.stored_elsewhere.push_back(target->last_added);
    PString text = "   Moved to area ";
    text += target->Get_Name().view();
    Log_Line(text.view(), '&');
    message.killed = true;
  }
  Erase_Progress_Word(kWord);
  return stored;
}

}  // namespace zelnor
