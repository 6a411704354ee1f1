#include "msgbase/msg_base.h"

namespace zelnor {

void MsgBase::Write_Kludge_Line(std::string_view text) {
  if (text.empty() || text[0] != 1) Write_Char(1);
  for (char c : text) Write_Char(c);
}

// Lines wrap at the last blank that fits, the blank kept at the end of the
// piece, so the pieces put together give the line back byte for byte. A
// full line without a blank is cut, and the character read last is read
// again by the next call. NUL and LF are passed over; every other byte is
// text.
PString MsgBase::Read_Line(uint16_t max) {
  PString line;
  if (Text_End()) return line;
  if (max > PString::kMax) max = PString::kMax;
  uint16_t count = 0;
  bool done = false;
  uint16_t wrap_length = 0;
  int32_t wrap_position = Get_Text_Position();
  LineFlag = 1;
  int32_t position = Get_Text_Position();
  char ch = Read_Char();
  while (!done && count < max && !Text_End()) {
    if (ch == 0 || ch == '\n') {
      // dropped
    } else if (ch == '\r') {
      done = true;
      LineFlag = 0;
    } else if (ch == ' ') {
      line += ch;
      ++count;
      wrap_length = count;
      wrap_position = Get_Text_Position();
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
