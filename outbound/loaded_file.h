// A file of the outbound or a packet directory held open read-write,
// deny-all, while its contents are worked on in memory: messages and lines
// are read from the copy, the byte ranges of killed ones are gathered, and
// the cuts are written back in one go when the file is done. A write that
// fails puts the whole file back, so its mail is offered again rather than
// lost.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "base/file_access.h"
#include "base/pstring.h"

namespace zelnor {

class LoadedFile {
 public:
  LoadedFile() = default;
  LoadedFile(const LoadedFile&) = delete;
  LoadedFile& operator=(const LoadedFile&) = delete;
  ~LoadedFile() { Close(); }

  // Opens the file (waiting while another process holds it) and reads it
  // whole; false, with nothing open, when that fails. With `keep_time` the
  // file keeps its time stamp when cut.
  bool Open(std::string_view path, bool keep_time);
  bool Is_Open() const { return file.Is_Open(); }
  // Marks bytes [start, end) for cutting; adjacent ranges join.
  void Cut(std::size_t start, std::size_t end);
  bool Has_Cuts() const { return !cuts.empty(); }
  // Writes the one byte `value` at `offset` of the file (and the copy in
  // memory) at once; a failure is reported.
  bool Write_Byte(std::size_t offset, uint8_t value);
  // Gives the open file another name (never replacing one); the file stays
  // open and held. A failure returns its code and changes nothing.
  uint16_t Rename(std::string_view new_path);
  // The content without the ranges marked for cutting.
  std::vector<uint8_t> Kept() const;
  // Writes the file without the marked ranges; the copy in memory follows.
  // A failure is reported ("Error Truncating Pkt " and the name) and leaves
  // the file as it was.
  bool Apply_Cuts();
  // Writes `content` as the whole file; a failure is reported and leaves
  // the file as it was.
  bool Replace(std::vector<uint8_t> content);
  // Closes the file (restoring its time stamp when asked to keep it).
  void Close();

  const std::vector<uint8_t>& bytes() const { return contents; }
  const PString& path() const { return file_path; }

 private:
  FileRec file;
  PString file_path;
  std::vector<uint8_t> contents;
  std::vector<std::pair<std::size_t, std::size_t>> cuts;
  bool keeps_time = false;
  bool changed = false;
  uint32_t time = 0;
};

}  // namespace zelnor
