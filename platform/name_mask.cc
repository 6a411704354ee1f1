/*
 * Compares file names without regard to case: for equality, for sorting and against masks, where
 * one recursive matcher walks mask and name side by side and backtracks at stars.
 */
#include "platform/name_mask.h"

namespace zelnor {

namespace {

bool MatchFrom(std::string_view m, std::size_t p, std::string_view n, std::size_t i) {
  while (p < m.size()) {
    char c = m[p];
    if (c == '*') {
      // Collapse runs of stars, then try every split.
      while (p < m.size() && m[p] == '*') ++p;
      if (p == m.size()) return true;
      // k runs up to n.size() so that the star can take the whole rest: for *.* and README, k = 6
      // leaves nothing, which the dot branch below accepts.
      for (std::size_t k = i; k <= n.size(); ++k)
        if (MatchFrom(m, p, n, k)) return true;
      return false;
    }
    if (c == '?') {
      if (i < n.size() && n[i] != '.' && MatchFrom(m, p + 1, n, i + 1)) return true;
      if (i == n.size() || n[i] == '.') {
        ++p;  // nothing at the end of a name part
        continue;
      }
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
      return false;
    }
    if (i >= n.size() || Fold_Case(c) != Fold_Case(n[i])) return false;
    ++p;
    ++i;
  }
  return i == n.size();
}

}  // namespace

bool Name_Mask_Match(std::string_view mask, std::string_view name) { return MatchFrom(mask, 0, name, 0); }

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
    // Unsigned, so that folded bytes from 128 up sort after ASCII even where char is signed.
    unsigned char x = static_cast<unsigned char>(Fold_Case(a[i]));
    unsigned char y = static_cast<unsigned char>(Fold_Case(b[i]));
    if (x != y) return x < y;
  }
  if (a.size() != b.size()) return a.size() < b.size();
  // Names that differ only in case still get a fixed order; only identical ones tie.
  return a < b;
}

}  // namespace zelnor
