/*
 * Expands the statement's text for the message and logs it after three blanks; absent text logs
 * nothing.
 */
#include "actions/logstring_statement.h"

#include "base/log.h"
#include "base/pstring.h"
#include "templates/template_expansion.h"

namespace zelnor {

bool LogStringStatement::Execute(Message& message) {
  if (text.absent()) return true;
  PString line = "   ";
  line += Expand_Template(text.view(), message);
  Log_Line(line.view(), 'M');
  return true;
}

}  // namespace zelnor
