#include "platform/file_name_match.h"

#include <algorithm>
#include <memory>

namespace zelnor {

namespace {

// Matches the mask from `p` against the name from `i`. `failed` remembers
// the places already found not to match: a mask of many stars would
// otherwise try the splits of the name over and over, without end on long
// names.
bool MatchFrom(std::string_view m, std::size_t p, std::string_view n, std::size_t i, bool* failed) {
  const std::size_t start = p * (n.size() + 1) + i;
  if (failed[start]) return false;
  while (p < m.size()) {
    char c = m[p];
    if (c == '*') {
      // Collapse runs of stars, then try every split.
      while (p < m.size() && m[p] == '*') ++p;
      if (p == m.size()) return true;
      for (std::size_t k = i; k <= n.size(); ++k)
        if (MatchFrom(m, p, n, k, failed)) return true;
      failed[start] = true;
      return false;
    }
    if (c == '?') {
      if (i < n.size() && n[i] != '.' && MatchFrom(m, p + 1, n, i + 1, failed)) return true;
      if (i == n.size() || n[i] == '.') {
        ++p;  // nothing at the end of a name part
        continue;
      }
      failed[start] = true;
      return false;
    }
    if (c == '.') {
      if (i < n.size() && n[i] == '.') {
        ++p;
        ++i;
        continue;
      }
      if (i == n.size()) {
        ++p;  // the name has no (further) extension
        continue;
      }
      failed[start] = true;
      return false;
    }
    if (i >= n.size() || Fold_Case(c) != Fold_Case(n[i])) {
      failed[start] = true;
      return false;
    }
    ++p;
    ++i;
  }
  if (i != n.size()) failed[start] = true;
  return i == n.size();
}

}  // namespace

bool Name_Mask_Match(std::string_view mask, std::string_view name) {
  // The common mask of a folder walk, a star and a plain ending ("*.MSG"):
  // the name ends in that ending. (A dot of the mask may also meet the end
  // of a name, but only when nothing but dots follows it; an ending without
  // a trailing dot can therefore only match a name that ends in it.)
  if (mask.size() > 1 && mask[0] == '*' && mask.back() != '.' &&
      mask.find_first_of("*?", 1) == std::string_view::npos) {
    std::string_view end = mask.substr(1);
    return name.size() >= end.size() && Names_Equal_Nocase(name.substr(name.size() - end.size()), end);
  }
  const std::size_t cells = (mask.size() + 1) * (name.size() + 1);
  bool small[1024];
  std::unique_ptr<bool[]> large;
  bool* failed = small;
  if (cells > sizeof small / sizeof small[0]) {
    large.reset(new bool[cells]());
    failed = large.get();
  } else {
    std::fill(small, small + cells, false);
  }
  return MatchFrom(mask, 0, name, 0, failed);
}

bool Name_Has_Wildcards(std::string_view text) { return text.find_first_of("*?") != std::string_view::npos; }

bool Names_Equal_Nocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Fold_Case(a[i]) != Fold_Case(b[i])) return false;
  return true;
}

bool Name_Order_Less(std::string_view a, std::string_view b) {
  std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(Fold_Case(a[i]));
    unsigned char y = static_cast<unsigned char>(Fold_Case(b[i]));
    if (x != y) return x < y;
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

}  // namespace zelnor
