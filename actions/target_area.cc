/*
 * Resolves the area word of a statement into a MessageArea found from `self`, and ends the line
 * once one is found.
 */
#include "actions/target_area.h"

#include "base/keyword_codes.h"
#include "base/keywords.h"
#include "base/log.h"
#include "base/pstring.h"
#include "core/config_reader.h"
#include "messages/message_area.h"

namespace zelnor {

namespace {

constexpr uint16_t kTargetAreas[] = {
    kStmtFIDOAREA, kStmtPKTAREA, kStmtTEXTAREA, kStmtBINKAREA, kStmtMKAREA, kStmtAREA, 0};

}  // namespace

bool Read_Target_Area(Statement& self, uint16_t statement_code, MessageArea*& target) {
  target = nullptr;
  PString word;
  if (CurrentReader == nullptr || !CurrentReader->GetWord(word, 255)) {
    Report_Error(342, Keyword_Name(statement_code, kKindStatement));
    return false;
  }
  Statement* found = nullptr;
  if (!self.Find(found, word.view(), kTargetAreas)) {
    Report_Error(343, word.view());
    return true;
  }
  // The cast relies on every keyword in kTargetAreas belonging to a MessageArea statement, so a
  // keyword of another class must not be added there.
  target = static_cast<MessageArea*>(found);
  CurrentReader->NextStatement();
  return true;
}

}  // namespace zelnor
