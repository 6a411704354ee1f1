// A small buffered read stream over one configuration file: text lines for
// the text reader, byte blocks for the compiled reader.
//
// Line rules: CR, LF and CR LF each end one line; NUL ends the data; every
// other byte is a character of the line (CP866 letters included); a line
// holds at most 254 characters, the rest comes with the next call. Unlike
// the general text-line reader, an LF that does not follow a CR ends a line
// even when the line is empty: configuration
// files written on Linux end their lines with LF alone, and their empty
// lines must count for the line numbers that errors report.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "base/file_access.h"
#include "base/file_info.h"
#include "base/file_ops.h"
#include "base/pstring.h"

namespace zelnor {

class ConfigFileStream {
 public:
  ConfigFileStream() = default;
  ~ConfigFileStream() { Close(); }
  ConfigFileStream(const ConfigFileStream&) = delete;
  ConfigFileStream& operator=(const ConfigFileStream&) = delete;

  // Opens the file for reading, deny none, at the position. False when it
  // cannot be opened or positioned (the open reports why). `plain_only`
  // takes only a plain file (no link, pipe or device: file_io.h).
  bool Open(std::string_view name, int32_t position, bool plain_only = false);
  void Close();

  // One line without its end; false at the end of the data, also after a
  // read error (reported here; Read_Failed tells it from the end).
  bool Read_Text_Line(PString& line);
  bool Read_Failed() const { return read_failed; }
  // Reads up to count bytes; done tells how many came. False on a read error.
  bool Read(void* buffer, uint16_t count, uint16_t& done);
  int32_t Position() const { return start + static_cast<int32_t>(index); }

 private:
  bool Fill();
  static constexpr uint16_t kSize = 32768;
  FileRec file;
  PString file_name;
  std::unique_ptr<uint8_t[]> read_buffer;
  int32_t start = 0;
  uint16_t valid = 0;
  uint16_t index = 0;
  bool read_failed = false;
};

}  // namespace zelnor
