// The reading operations of a configuration text line (slots 4 to 21),
// shared by the text reader and the internal reader: each works on
// `current_line` from `line_position` and writes its token as it reads.
#pragma once

#include <string_view>

#include "core/config_reader.h"

namespace zelnor {

class LineConfigReader : public ConfigReader {
 public:
  using ConfigReader::ConfigReader;

  bool MatchBlockEnd(uint16_t code, bool& isElse) override;
  bool GetKeyword(CodeList allowed, uint16_t& code) override;
  bool Get2D4D(bool& is2D) override;
  bool GetAttribute(AttributeSet& set, AttributeSet& negatedSet, bool& atEnd) override;
  bool GetWord(PString& text, uint16_t max) override;
  bool GetString(PString& text, uint16_t max) override;
  bool GetAddress(NetAddress& address, bool& atEnd) override;
  bool GetDottedPattern(DatePattern& pattern) override;
  bool GetRestOfLine(PString& text) override;
  bool GetTime(uint16_t& minutes) override;
  bool GetDayOfWeek(uint32_t& day, bool& atEnd) override;
  bool GetRemainder(PString& text) override;
  bool GetNumber(int16_t& n, bool& atEnd) override;
  bool GetNumberAfterSeparator(int16_t& n, bool& atEnd) override;
  bool GetLongNumber(int32_t& n, bool& atEnd) override;
  bool CountNumbers(uint16_t& count) override;
  bool CountWords(uint16_t& count) override;
  bool GetYesNo(bool& yes) override;
};

}  // namespace zelnor
