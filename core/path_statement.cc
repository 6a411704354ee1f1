/*
 * Takes one word from the current line as the statement's path and then ends the line; a failed
 * return leaves the line unfinished.
 */
#include "base/file_info.h"
#include "base/globals.h"
#include "base/pstring.h"
#include "base/strings.h"
#include "core/config_reader.h"
#include "core/statement.h"

namespace zelnor {

bool PathStatement::Path_Init(uint16_t statement_code, Statement* scope) {
  if (!Init(statement_code, scope)) return false;
  path.reset();
  PString word;
  // The separator added below can bring 254 characters to 255.
  const NameWord got = Read_Name_Word(word, 254, true);
  if (got == NameWord::kTooLong) return false;
  if (got == NameWord::kNone) {
    CurrentReader->NextStatement();
    return true;
  }
  Add_Backslash(word);
  if (!DebugRun && !Check_Path(word)) return false;
  path = New_Str(word.view());
  CurrentReader->NextStatement();
  return true;
}

}  // namespace zelnor
