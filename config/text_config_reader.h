// The text reader: reads one configuration text file and writes every token
// it hands out to the token file, and every source file to the index.
//
// NextStatement finds the next statement line: it skips empty lines and
// comments (`;` to the end of the line, `;;` for a literal `;`), stops at the
// block lines `#END#`, `#ELSE#` and `#ORIG#`, and follows `$INCLUDE` (a new
// reader on top of the stack) and `$CHECKTIME` (a source record only). At
// the end of an included file the including reader resumes; at the end of
// the main file the configuration has been read to its end.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "config/config_file_stream.h"
#include "config/line_config_reader.h"

namespace zelnor {

// Included files nest at most this deep below the main file.
inline constexpr int kMaxIncludeDepth = 16;

class TextConfigReader : public LineConfigReader {
 public:
  ~TextConfigReader() override;

  void Done() override;
  void Resume() override;
  void Suspend() override;
  void NextStatement() override;

 private:
  friend TextConfigReader* Text_Reader_Init(std::string_view file_name);
  explicit TextConfigReader(std::string_view path) : LineConfigReader(path) {}

  bool Open_File(int32_t position);
  // Handles a `$` word at `pos` of current_line. True when the line's scan
  // goes on at `pos`; false when the search of this reader has ended (an
  // include took over) or the line is a statement line (`stop`).
  bool Directive(uint16_t& pos, bool& stop);
  void End_Of_File();
  int Include_Depth() const;

  std::unique_ptr<ConfigFileStream> file;
  int32_t saved_position = 0;
};

// Constructs a text reader for the file (a name without a directory is
// taken in IncludePath), records it in the index and opens it; it becomes
// current. When the file cannot be opened the compiled files are deleted and
// the program ends with exit code 4 (nullptr when the end is deferred).
TextConfigReader* Text_Reader_Init(std::string_view file_name);

// True when the name holds a directory part.
bool Name_Has_Directory(std::string_view name);

// Removes a comment from a configuration line: `;` and everything after it
// goes, `;;` leaves one literal `;`.
void Strip_Config_Comment(PString& line);

}  // namespace zelnor
