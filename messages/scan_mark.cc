/*
 * Turns the text of a stamp file into a ScanMark and back, and answers from the mark which
 * messages a scan takes up. Parsing gathers the entries and hands them to Add_Done, which keeps
 * `done` sorted with one entry a number; the lookups are binary searches and depend on that order.
 * Offer decides as Offers does but also fills `hit` and `kept` during a walk. `hit` goes by
 * position in `done`, so it must be used before Add_Done moves the entries. Journal text is made
 * and parsed separately, giving entries in the form Add_Done takes.
 */
#include "messages/scan_mark.h"

#include <algorithm>
#include <charconv>

namespace zelnor {

namespace {

constexpr std::string_view kHeadingOld = "ZLNR SCAN 1";
constexpr std::string_view kHeading = "ZLNR SCAN 2";

// The next line of text from pos, without its end.
std::string_view Next_Line(std::string_view text, std::size_t& pos) {
  std::size_t end = text.find('\n', pos);
  if (end == std::string_view::npos) end = text.size();
  std::string_view line = text.substr(pos, end - pos);
  pos = end < text.size() ? end + 1 : end;
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// Accepts the text only when all of it is one number that fits T: an empty text, a trailing
// character as in "5x", a leading blank or "+", and an overflowing value give false.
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
  // 9000000000 seconds are 9 * 10^18 ns, below the int64_t limit of about 9.22 * 10^18, so neither
  // the product nor the added fraction can overflow.
  if (seconds < -9000000000 || seconds > 9000000000) return false;
  ns = seconds * 1000000000 + fraction;
  return true;
}

std::string Time_Text(int64_t ns) {
  int64_t seconds = ns / 1000000000;
  int64_t fraction = ns % 1000000000;
  // Division rounds towards zero, but the written fraction must not be negative. For -500000000 ns
  // the parts 0 and -500000000 become -1 and 500000000, written "-1.500000000", which Time reads
  // back as the same value.
  if (fraction < 0) {
    fraction += 1000000000;
    seconds -= 1;
  }
  std::string digits = std::to_string(fraction);
  return std::to_string(seconds) + "." + std::string(9 - digits.size(), '0') + digits;
}

}  // namespace

namespace {

// The place of the number's entry in a done list, or the list's size.
std::size_t Done_Index(const std::vector<DoneEntry>& done, int32_t number) {
  auto it = std::lower_bound(done.begin(), done.end(), number,
                             [](const DoneEntry& e, int32_t n) { return e.first < n; });
  if (it == done.end() || it->first != number) return done.size();
  return static_cast<std::size_t>(it - done.begin());
}

}  // namespace

// The pointer leads into `done`, so it is valid only until the list is next changed.
const int64_t* ScanMark::Done_Time(int32_t number) const {
  const std::size_t i = Done_Index(done, number);
  return i < done.size() ? &done[i].second : nullptr;
}

bool ScanMark::Offers(int32_t number, int64_t changed_ns) const {
  if (again.count(number) != 0) return true;
  const int64_t* done_at = Done_Time(number);
  if (done_at != nullptr && *done_at == changed_ns) return false;
  return complete || changed_ns > after_ns;
}

bool ScanMark::Offer(int32_t number, int64_t changed_ns) {
  // A number left for later is offered even when its entry in `done` matches, and then `hit` gets
  // no note of it.
  if (again.count(number) != 0) return true;
  if (const std::size_t i = Done_Index(done, number); i < done.size() && done[i].second == changed_ns) {
    // Sized only when an entry matches, so after a walk without a match `hit` can be shorter than
    // `done`.
    hit.resize(done.size());
    hit[i] = true;
    return false;
  }
  if (complete || changed_ns > after_ns) return true;
  kept.emplace_back(number, changed_ns);
  return false;
}

void ScanMark::Add_Done(const std::vector<DoneEntry>& entries) {
  if (entries.empty()) return;
  // Stable: of the entries of one number the last one put in stays.
  std::vector<DoneEntry> all;
  all.reserve(done.size() + entries.size());
  all.insert(all.end(), done.begin(), done.end());
  all.insert(all.end(), entries.begin(), entries.end());
  std::stable_sort(all.begin(), all.end(),
                   [](const DoneEntry& a, const DoneEntry& b) { return a.first < b.first; });
  done.clear();
  for (const DoneEntry& e : all) {
    if (!done.empty() && done.back().first == e.first)
      done.back() = e;
    else
      done.push_back(e);
  }
}

bool Scan_Mark_Parse(std::string_view text, ScanMark& mark) {
  std::size_t pos = 0;
  const std::string_view heading = Next_Line(text, pos);
  if (heading != kHeading && heading != kHeadingOld) return false;
  // Filled apart from the caller's mark and moved over at the end, because a bad line anywhere
  // rejects the whole text, unlike in a journal.
  ScanMark read;
  read.complete = heading == kHeading;
  if (!Time(Next_Line(text, pos), read.after_ns)) return false;
  std::vector<DoneEntry> entries;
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
    entries.emplace_back(number, changed);
  }
  read.Add_Done(entries);
  mark = std::move(read);
  return true;
}

std::string Scan_Mark_Text(const ScanMark& mark) {
  // The new heading is written even when `complete` is false, so what the old mark hid must be in
  // `done` by then, or the next run offers it.
  std::string text(kHeading);
  text += '\n';
  // The lowest value would come out as about -9223372037 seconds, which Time refuses as out of
  // range; 0 keeps the file readable.
  text += Time_Text(mark.after_ns == INT64_MIN ? 0 : mark.after_ns);
  text += '\n';
  text.reserve(text.size() + mark.done.size() * 28);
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

std::string Scan_Journal_Line(int32_t number, int64_t changed_ns) {
  std::string line = std::to_string(number);
  line += ' ';
  line += std::to_string(changed_ns);
  line += '\n';
  return line;
}

std::vector<DoneEntry> Scan_Journal_Parse(std::string_view text) {
  std::vector<DoneEntry> entries;
  if (text.substr(0, kScanJournalHeading.size()) != kScanJournalHeading) return entries;
  std::size_t pos = kScanJournalHeading.size();
  while (pos < text.size()) {
    // The tail must go even when it would parse: "7 1797", cut from a longer time, would give
    // message 7 a wrong time.
    const std::size_t end = text.find('\n', pos);
    // A line without its end was cut off by a kill.
    if (end == std::string_view::npos) break;
    const std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    const std::size_t blank = line.find(' ');
    int32_t number = 0;
    int64_t changed = 0;
    // Two lines run together, such as "7 17974 5", fail here because Number does not accept "17974
    // 5"; only that line is lost.
    if (blank == std::string_view::npos || !Number(line.substr(0, blank), number) || number <= 0 ||
        !Number(line.substr(blank + 1), changed))
      continue;
    entries.emplace_back(number, changed);
  }
  return entries;
}

}  // namespace zelnor
