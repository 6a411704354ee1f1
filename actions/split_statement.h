// SPLIT <size> ... [#ELSE# SPLIT | #ORIG# SPLIT ...] #END# SPLIT: cuts a
// message whose text is longer than the size into numbered parts, which go
// back into the area the message was read from; the else list then runs on
// the message itself (typically KILL).
//
// Every part carries the message's kludge lines, a first body line that
// starts with "To: " (when the message has one), the header line
// " Message split by Zelnor part : <n> of ~<N>" and as many body lines as
// fit. Lengths are byte lengths of the stored lines, line ends included;
// a part takes lines while its running length, counted with the next line,
// stays below the size, starting from 100 plus the kludge lines and the
// header (the "To: " line is not counted).
//
// A message is never lost and never stored twice: the parts are planned
// before any is stored, and when one body line cannot fit a part nothing is
// stored; the else list runs only when every part was stored (or killed by
// the body). Otherwise the answer is false and the message stays.
#pragma once

#include <cstdint>

#include "core/statement.h"

namespace zelnor {

class SplitStatement : public BranchStatement {
 public:
  // Split_Init: the size, a number. No number: error 345 with the keyword.
  // A size of 0 or less: error 87 "SPLIT <size>". False in both cases.
  bool Split_Init(uint16_t statement_code, Statement* scope);

  // Split_Execute: see above. A text of at most the size is left alone
  // (true, neither the body nor the else list runs).
  bool Execute(Message& message) override;

  // Characters; always above 0 once read.
  int32_t split_size = 0;
};

}  // namespace zelnor
