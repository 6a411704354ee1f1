#include "config/internal_config_reader.h"

#include "base/globals.h"
#include "base/tokeniser.h"

namespace zelnor {

InternalConfigReader::InternalConfigReader(std::string_view text, bool expand_environment)
    : LineConfigReader("Internal"),
      saved_line_(CurrentLine),
      saved_position_(LinePosition),
      saved_end_flag_(ConfigReadToEnd),
      saved_block_flag_(BlockLinePending),
      saved_expansion_off_(EnvironmentExpansionOff) {
  if (!expand_environment) EnvironmentExpansionOff = true;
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
  EnvironmentExpansionOff = saved_expansion_off_;
}

ConfigReader* Make_Internal_Reader(std::string_view text, bool expand_environment) {
  return new InternalConfigReader(text, expand_environment);
}

}  // namespace zelnor
