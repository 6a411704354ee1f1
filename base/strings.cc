/*
 * Works on text character by character: upper-casing, trimming, comparing, classifying bytes, and
 * adding or removing trailing path separators. Results are system strings, which hold at most 255
 * characters. The comparisons upper-case both sides through Char_Upper, so bytes outside a-z must
 * match exactly.
 */
#include "base/strings.h"

namespace zelnor {

PString Str_Upper(std::string_view text) {
  PString out(text);
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = Char_Upper(out[i]);
  return out;
}

// Removes spaces only; tabs and line ends stay. Trimming the view first means that leading spaces
// do not use up the 255 characters.
PString Str_Trim(std::string_view text) {
  std::size_t b = 0, e = text.size();
  while (b < e && text[b] == ' ') ++b;
  while (e > b && text[e - 1] == ' ') --e;
  return PString(text.substr(b, e - b));
}

bool Str_Equal_Nocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Char_Upper(a[i]) != Char_Upper(b[i])) return false;
  return true;
}

namespace {
template <bool kNocase>
bool MatchAt(std::string_view part, std::string_view text, uint16_t start) {
  for (std::size_t i = 0; i < part.size(); ++i) {
    // Adding in size_t keeps a start near 65535 from wrapping back to a low position.
    std::size_t pos = static_cast<std::size_t>(start) + i;  // 1-based
    // Start 0 fails here, but an empty part never enters the loop and matches at any start.
    if (pos < 1 || pos > text.size()) return false;
    char t = text[pos - 1], p = part[i];
    if (kNocase) {
      t = Char_Upper(t);
      p = Char_Upper(p);
    }
    if (t != p) return false;
  }
  return true;
}
}  // namespace

bool Str_Match_At_Nocase(std::string_view part, std::string_view text, uint16_t start) {
  return MatchAt<true>(part, text, start);
}

bool Str_Is_Blank(std::string_view text) {
  // Written as i + 1 < size because size - 1 would wrap around for the empty text.
  for (std::size_t i = 0; i + 1 < text.size(); ++i)
    if (!Is_Blank(static_cast<unsigned char>(text[i]))) return false;
  return true;
}

bool Is_Digit(unsigned char c) { return c >= '0' && c <= '9'; }
bool Is_Digit_Or_Wild(unsigned char c) { return Is_Digit(c) || c == '*' || c == '#'; }
bool Is_Blank_Or_End(unsigned char c) { return c == ' ' || c == 9 || c == 26 || c == 13 || c == 10; }
bool Is_Blank(unsigned char c) { return Is_Blank_Or_End(c); }
bool Is_Separator(unsigned char c) { return Is_Blank_Or_End(c) || c == ','; }
bool Is_Printable(unsigned char c) { return (c >= 33 && c <= 126) || c == 13 || c == 10; }

void Add_Backslash(PString& path) {
  // Adding to an empty path would turn it into the root directory.
  if (path.empty() || path.size() >= PString::kMax) return;
  char last = path[path.size() - 1];
  if (last == '/' || last == '\\') return;
  path += '/';
}

void Strip_Backslash(PString& path) {
  while (!path.empty() && (path[path.size() - 1] == '/' || path[path.size() - 1] == '\\'))
    path.truncate(path.size() - 1);
}

bool Word_In_List(uint16_t code, CodeList list) {
  if (list == nullptr) return false;
  // The list ends at its first 0, so code 0 is never found.
  for (; *list != 0; ++list)
    if (*list == code) return true;
  return false;
}

}  // namespace zelnor
