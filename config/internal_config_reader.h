// The internal reader: lets an item constructor read one line held in
// memory (a block parameter given with `@`, the expanded text of a change
// or create action) with the ordinary reader operations, without touching
// the token file and without disturbing a configuration line in progress.
//
// It saves the shared line state when it is made and restores it in its
// NextStatement; the creator then destroys it. Internal readers do not nest.
// Text left over on the internal line is dropped without a report, and block
// lines are not recognised (`#END#` is a plain word there).
#pragma once

#include <cstdint>
#include <string_view>

#include "config/line_config_reader.h"

namespace zelnor {

class InternalConfigReader : public LineConfigReader {
 public:
  // Config_Reader_Init_Internal: pushes the reader, named "Internal", saves
  // the line state, switches token output off and makes the text the line.
  // Without `expand_environment`, %NAME% in its words stays as written
  // until the reader ends.
  explicit InternalConfigReader(std::string_view text, bool expand_environment = true);

  // Ends the internal text: the previous reader is current again and the
  // saved state is back; token output is switched on.
  void NextStatement() override;

 private:
  PString saved_line;
  uint16_t saved_position;
  bool saved_end_flag;
  bool saved_block_flag;
  bool saved_expansion_off;
};

// The maker core's New_Internal_Reader points to (Config_Init installs it).
ConfigReader* Make_Internal_Reader(std::string_view text, bool expand_environment);

}  // namespace zelnor
