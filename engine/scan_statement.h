// SCAN <area> [<stamp name>]: the message loop. Walks a message area and
// runs its body once for every message, on a message of its own, rerunning
// the body when a statement asks for it (REPEATSCAN), removing finished
// messages and writing changed ones back. With a stamp name it asks the area
// only for messages newer than the last complete scan, recorded as the time
// stamp of "<TIMESTAMPPATH><stamp name>.TIM".
//
// The area is driven in a fixed order: Begin_Scan; First_Message(since); per
// message Read_Message(full), the body, then Delete_Message or
// Rewrite_Message, Next_Message(since); after the last message Rescan(since)
// and Next_Message(since) once more, which picks up messages that arrived
// meanwhile; End_Scan.
#pragma once

#include <cstdint>

#include "base/pstring.h"
#include "core/statement.h"

namespace zelnor {

class MessageArea;

class ScanStatement : public Statement {
 public:
  // Scan_Init: the area name (342 when missing, 343 when no FIDOAREA,
  // PKTAREA, BINKAREA, MKAREA or AREA parameter of that name is in scope)
  // and an optional stamp name of at most 8 characters, which must be a bare
  // name (366 otherwise; the statement then stands but the reading stops).
  bool Scan_Init(uint16_t statement_code, Statement* scope);

  // Scan_Execute: the loop above. The message handed in is not used. Always
  // true: a scan never stops the list around it.
  bool Execute(Message& message) override;

  // Empty when the statement names no stamp.
  PString stamp_name;
  // Packed file time of the stamp file at the start of the run; 0 for all.
  uint32_t since = 0;
  // The area scanned; not owned.
  MessageArea* area = nullptr;

  // Builds the internal RELOAD a pass starts with when the message carries
  // REPEATSCAN: the class the factory has for RELOAD, built with code 0 (it
  // reads nothing). nullptr when it cannot be built. Tests may put a
  // stand-in here.
  static Statement* (*Make_Reload)(Statement* scope);

 private:
  // One message: the passes of the body, then delete or write back.
  void Treat_Message(Message& message);
};

}  // namespace zelnor
