#include "msgbase/msg_base.h"

namespace zelnor {

void MsgBase::Write_Kludge_Line(std::string_view text) {
  if (text.empty() || text[0] != 1) Write_Char(1);
  for (char c : text) Write_Char(c);
}

// Lines wrap at the last blank that fits, the blank kept at the end of the
// piece, so the pieces put together give the line back byte for byte. A
// full line without a blank is cut after `max` characters, and the next
// call goes on from there. NUL and LF are passed over; every other byte is
// text. No character is read beyond the line: a base whose end shows as
// soon as its last character is read loses nothing.
PString MsgBase::Read_Line(uint16_t max) {
  PString line;
  if (max > PString::kMax) max = PString::kMax;
  line_flag = 1;
  uint16_t count = 0, wrap_length = 0;
  int32_t resume = 0;
  bool ended = false;
  while (!ended && count < max && !Text_End()) {
    const char c = Read_Char();
    if (c == 0 || c == '\n') continue;
    if (c == '\r') {
      ended = true;
      line_flag = 0;
    } else {
      line += c;
      ++count;
      if (c == ' ') {
        wrap_length = count;
        resume = Get_Text_Position();
      }
    }
  }
  if (ended || Text_End()) return line;
  if (wrap_length > 0) {
    line.truncate(wrap_length);
    Set_Text_Position(resume);
  }
  return line;
}

}  // namespace zelnor
