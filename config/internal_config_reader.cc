#include "config/internal_config_reader.h"

#include "base/globals.h"

namespace zelnor {

InternalConfigReader::InternalConfigReader(std::string_view text)
    : LineConfigReader("Internal"),
      saved_line_(CurrentLine),
      saved_position_(LinePosition),
      saved_end_flag_(ConfigReadToEnd),
      saved_block_flag_(BlockLinePending) {
  ConfigReadToEnd = false;
  BlockLinePending = false;
  TokenOutputOff = true;
  CurrentLine = text;
  LinePosition = 1;
}

void InternalConfigReader::NextStatement() {
  CurrentReader = previous;
  CurrentLine = saved_line_;
  LinePosition = saved_position_;
  ConfigReadToEnd = saved_end_flag_;
  BlockLinePending = saved_block_flag_;
  TokenOutputOff = false;
}

}  // namespace zelnor
