#include "msgbase/msg_base.h"

namespace zelnor {

void MsgBase::Write_Kludge_Line(std::string_view text) {
  if (text.empty() || text[0] != 1) Write_Char(1);
  for (char c : text) Write_Char(c);
}

// Lines wrap at the last blank that fits; a line that continues a wrapped
// one loses one leading blank. A full line without a blank is cut, and the
// character read last is read again by the next call.
PString MsgBase::Read_Line(uint16_t max) {
  PString line;
  if (Text_End()) return line;
  if (max > PString::kMax) max = PString::kMax;
  uint16_t count = 0;
  bool done = false;
  uint16_t wrap_length = 0;
  int32_t wrap_position = Get_Text_Position();
  bool previous_wrapped = LineFlag != 0;
  LineFlag = 1;
  int32_t position = Get_Text_Position();
  char ch = Read_Char();
  while (!done && count < max && !Text_End()) {
    if (ch == 0 || ch == '\n' || ch == static_cast<char>(0x8D)) {
      // dropped
    } else if (ch == '\r') {
      done = true;
      LineFlag = 0;
    } else if (ch == ' ') {
      if (count > 0 || !previous_wrapped) {
        line += ch;
        ++count;
        wrap_length = count;
        wrap_position = Get_Text_Position();
      }
      previous_wrapped = false;
    } else {
      line += ch;
      ++count;
    }
    if (!done) {
      position = Get_Text_Position();
      ch = Read_Char();
    }
  }
  if (done || Text_End()) return line;
  if (wrap_length == 0) {
    Set_Text_Position(position);
  } else {
    line.truncate(wrap_length);
    Set_Text_Position(wrap_position);
  }
  return line;
}

}  // namespace zelnor
