#include "messages/scan_mark.h"

#include <charconv>

namespace zelnor {

namespace {

constexpr std::string_view kHeading = "ZLNR SCAN 1";

// The next line of text from pos, without its end.
std::string_view Next_Line(std::string_view text, std::size_t& pos) {
  std::size_t end = text.find('\n', pos);
  if (end == std::string_view::npos) end = text.size();
  std::string_view line = text.substr(pos, end - pos);
  pos = end < text.size() ? end + 1 : end;
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

template <typename T>
bool Number(std::string_view text, T& value) {
  if (text.empty()) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

// "<seconds>.<nine digits>" as nanoseconds.
bool Time(std::string_view text, int64_t& ns) {
  std::size_t dot = text.find('.');
  if (dot == std::string_view::npos || text.size() - dot - 1 != 9) return false;
  int64_t seconds = 0, fraction = 0;
  if (!Number(text.substr(0, dot), seconds) || !Number(text.substr(dot + 1), fraction) || fraction < 0)
    return false;
  if (seconds < -9000000000 || seconds > 9000000000) return false;
  ns = seconds * 1000000000 + fraction;
  return true;
}

std::string Time_Text(int64_t ns) {
  int64_t seconds = ns / 1000000000;
  int64_t fraction = ns % 1000000000;
  if (fraction < 0) {
    fraction += 1000000000;
    seconds -= 1;
  }
  std::string digits = std::to_string(fraction);
  return std::to_string(seconds) + "." + std::string(9 - digits.size(), '0') + digits;
}

}  // namespace

bool ScanMark::Offers(int32_t number, int64_t changed_ns) const {
  if (again.count(number) != 0) return true;
  if (changed_ns <= after_ns) return false;
  auto it = done.find(number);
  return it == done.end() || it->second != changed_ns;
}

bool Scan_Mark_Parse(std::string_view text, ScanMark& mark) {
  std::size_t pos = 0;
  if (Next_Line(text, pos) != kHeading) return false;
  ScanMark read;
  if (!Time(Next_Line(text, pos), read.after_ns)) return false;
  while (pos < text.size()) {
    std::string_view line = Next_Line(text, pos);
    if (line.empty()) continue;
    std::size_t blank = line.find(' ');
    int32_t number = 0;
    int64_t changed = 0;
    if (blank == std::string_view::npos || !Number(line.substr(0, blank), number)) return false;
    if (line.substr(blank + 1) == "again") {
      read.again.insert(number);
      continue;
    }
    if (!Number(line.substr(blank + 1), changed)) return false;
    read.done[number] = changed;
  }
  mark = std::move(read);
  return true;
}

std::string Scan_Mark_Text(const ScanMark& mark) {
  std::string text(kHeading);
  text += '\n';
  text += Time_Text(mark.after_ns == INT64_MIN ? 0 : mark.after_ns);
  text += '\n';
  for (const auto& [number, changed] : mark.done) {
    text += std::to_string(number);
    text += ' ';
    text += std::to_string(changed);
    text += '\n';
  }
  for (int32_t number : mark.again) {
    text += std::to_string(number);
    text += " again\n";
  }
  return text;
}

}  // namespace zelnor
