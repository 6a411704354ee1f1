/*
 * Lends the shared line state to a text held in memory: the constructor saves the globals and
 * overwrites them, and NextStatement puts them back, so it must run before the reader is
 * destroyed.
 */
#include "config/internal_config_reader.h"

#include "base/globals.h"
#include "base/tokeniser.h"

namespace zelnor {

InternalConfigReader::InternalConfigReader(std::string_view text, bool expand_environment)
    : LineConfigReader("Internal"),
      saved_line(CurrentLine),
      saved_position(LinePosition),
      saved_end_flag(ConfigReadToEnd),
      saved_block_flag(BlockLinePending),
      saved_expansion_off(EnvironmentExpansionOff) {
  // Passing true leaves the flag as it was: expansion already off stays off.
  if (!expand_environment) EnvironmentExpansionOff = true;
  ConfigReadToEnd = false;
  BlockLinePending = false;
  TokenOutputOff = true;
  CurrentLine = text;
  LinePosition = 1;
}

void InternalConfigReader::NextStatement() {
  CurrentReader = previous;
  CurrentLine = saved_line;
  LinePosition = saved_position;
  ConfigReadToEnd = saved_end_flag;
  BlockLinePending = saved_block_flag;
  // Set rather than restored, since no earlier value is kept.
  TokenOutputOff = false;
  EnvironmentExpansionOff = saved_expansion_off;
}

ConfigReader* Make_Internal_Reader(std::string_view text, bool expand_environment) {
  return new InternalConfigReader(text, expand_environment);
}

}  // namespace zelnor
