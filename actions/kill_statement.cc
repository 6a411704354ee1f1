/*
 * Marks the message killed and logs that, returning true whatever the message holds; parsing takes
 * no arguments and moves the shared CurrentReader on to the next statement only after Init has
 * succeeded.
 */
#include "actions/kill_statement.h"

#include "base/log.h"
#include "base/progress_word.h"
#include "core/config_reader.h"
#include "core/message.h"

namespace zelnor {

namespace {

constexpr std::string_view kWord = " KILLing";

}  // namespace

bool KillStatement::Plain_Action_Init(uint16_t statement_code, Statement* scope) {
  if (!Init(statement_code, scope)) return false;
  if (CurrentReader != nullptr) CurrentReader->NextStatement();
  return true;
}

bool KillStatement::Execute(Message& message) {
  Show_Progress_Word(kWord);
  Log_Line("   Killed ", '&');
  message.killed = true;
  Erase_Progress_Word(kWord);
  return true;
}

}  // namespace zelnor
