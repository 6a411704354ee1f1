/*
 * Takes the lines of a node's flow or attach file apart and finds those that belong to a message's
 * subject. Split_File_Lines turns the bytes into lines with their offsets; Read_Node_Attaches then
 * walks the words of the subject and the lines side by side, using Flow_Line_Path to get at each
 * path. Nothing is kept between calls.
 */
#include "outbound/flow_lines.h"

#include "base/strings.h"

namespace zelnor {

namespace {

constexpr std::size_t kMaxLine = 254;
constexpr std::size_t kSubjectLimit = 71;

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::string_view Bare_Name(std::string_view path) {
  // The colon counts too, so both "C:a.zip" and "C:\out\a.zip" give "a.zip".
  std::size_t cut = path.find_last_of("/\\:");
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

bool Same_Ignoring_Case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Char_Upper(a[i]) != Char_Upper(b[i])) return false;
  return true;
}

}  // namespace

// The ranges are half open and join without gaps, line ends included: "a\r\nb" gives 0 to 3 and 3
// to 4. Blank lines are kept as entries.
std::vector<FileLine> Split_File_Lines(std::span<const uint8_t> bytes) {
  std::vector<FileLine> lines;
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    FileLine line;
    line.start = pos;
    while (pos < bytes.size() && bytes[pos] != '\r' && bytes[pos] != '\n') {
      // Only the text is cut; the offsets still cover the whole line.
      if (line.text.size() < kMaxLine) line.text += static_cast<char>(bytes[pos]);
      ++pos;
    }
    // The line end; CR LF is one, so a cut line takes all of its end.
    if (pos < bytes.size() && bytes[pos++] == '\r' && pos < bytes.size() && bytes[pos] == '\n') ++pos;
    line.end = pos;
    lines.push_back(std::move(line));
  }
  return lines;
}

std::string Flow_Line_Path(std::string_view line, char& prefix) {
  prefix = 0;
  std::string_view text = Trim(line);
  // An empty result means the line names no file: it is blank or starts with '~' or ';'.
  if (text.empty() || text.front() == '~' || text.front() == ';') return {};
  if (text.front() == '^' || text.front() == '#') {
    prefix = text.front();
    text.remove_prefix(1);
  }
  return std::string(text);
}

std::vector<std::string> Subject_Words(std::string_view subject) {
  std::vector<std::string> words;
  std::size_t pos = 0;
  while (pos < subject.size()) {
    while (pos < subject.size() && subject[pos] == ' ') ++pos;
    std::size_t end = subject.find(' ', pos);
    if (end == std::string_view::npos) end = subject.size();
    if (end > pos) {
      std::string_view word = subject.substr(pos, end - pos);
      // A word starting with '!' belongs to the one before it, so "a.zip !x" is a single word; at
      // the start of the subject it stands alone.
      if (word.front() == '!' && !words.empty()) {
        words.back() += ' ';
        words.back() += word;
      } else {
        words.emplace_back(word);
      }
    }
    pos = end;
  }
  return words;
}

AttachMatch Read_Node_Attaches(std::string_view subject, const std::vector<FileLine>& lines, bool flow_file) {
  AttachMatch match;
  // Never moves back, so lines match only in the order of the subject, and a name given twice
  // needs two lines. For "a b" with the lines b, a only a is matched.
  std::size_t next = 0;
  for (const std::string& word : Subject_Words(subject)) {
    bool found = false;
    while (next < lines.size() && !found) {
      const std::size_t index = next++;
      char prefix = 0;
      std::string path = Flow_Line_Path(lines[index].text, prefix);
      if (path.empty()) continue;
      found =
          flow_file ? Same_Ignoring_Case(Bare_Name(path), Bare_Name(word)) : Same_Ignoring_Case(path, word);
      if (!found) continue;
      match.lines.push_back(index);
      if (flow_file) {
        std::string_view text = path;
        std::size_t added = text.size() + (match.subject.empty() ? 0 : 1);
        // The space is counted, so the subject stays within 70 characters. A path that doesn't fit
        // is left out of it, but its line is still reported.
        if (match.subject.size() + added < kSubjectLimit) {
          if (!match.subject.empty()) match.subject += ' ';
          match.subject += text;
        }
      }
    }
    // The first word without a line ends the search; the matches so far are returned.
    if (!found) break;
  }
  return match;
}

}  // namespace zelnor
