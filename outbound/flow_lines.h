// Lines of flow (?lo) and request (req) files, and matching the attaches
// and requests of a message against them.
//
// A line ends at CR LF, at a lone CR and at a lone LF; a line's byte range
// takes in its whole line end, so a cut line leaves no stray LF behind. A flow line's path may carry the
// prefix
// "^" (delete after sending) or "#" (truncate after sending); a line whose
// first word starts with "~" (sent) or ";" (comment) names nothing.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zelnor {

struct FileLine {
  std::size_t start = 0;  // first byte of the line
  std::size_t end = 0;    // behind its line end
  std::string text;       // without the line end, at most 254 characters
};

std::vector<FileLine> Split_File_Lines(std::span<const uint8_t> bytes);

// The path a flow line names without its prefix; empty for a blank line, a
// comment or a sent line. `prefix` receives '^', '#' or 0.
std::string Flow_Line_Path(std::string_view line, char& prefix);

// The words of a subject; a word followed by one starting with "!" (a
// request password) is joined to it with one blank.
std::vector<std::string> Subject_Words(std::string_view subject);

struct AttachMatch {
  std::vector<std::size_t> lines;  // indexes of the matched lines, in file order
  std::string subject;             // flow files: the matched lines, below 71 characters
};

// Read_Node_Attaches: takes the subject's words in turn and reads the
// file's lines on from where the last word matched until one matches: for
// a flow file its file name and extension equal the word's, for a request
// file the whole line equals the word (case ignored). Stops at the end of
// the file.
AttachMatch Read_Node_Attaches(std::string_view subject, const std::vector<FileLine>& lines, bool flow_file);

}  // namespace zelnor
