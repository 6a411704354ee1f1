#include "base/wildcard.h"

#include <string_view>

#include "base/pstring.h"
#include "base/strings.h"

namespace zelnor {

WildcardMatcher SharedWildcardMatcher;

bool Matcher::Match(MatchText a, MatchText b) {
  return a && b && a->data() == b->data() && a->size() == b->size();
}

namespace {

// The classic walk with one remembered '*': on a mismatch the last '*'
// swallows one more text character and the match goes on behind it. An
// earlier '*' never needs to be taken back (what a later '*' can swallow
// covers it), so the work is at most the product of the lengths.
bool Match_Run(std::string_view pattern, std::string_view text, uint64_t& steps) {
  std::size_t p = 0, t = 0;
  std::size_t star = std::string_view::npos, mark = 0;
  while (t < text.size()) {
    ++steps;
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = t;
    } else if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') {
    ++steps;
    ++p;
  }
  return p == pattern.size();
}

}  // namespace

bool WildcardMatcher::Match(MatchText pattern, MatchText text) {
  steps = 0;
  if (!pattern || !text) return false;
  const PString upper_pattern = Str_Upper(Str_Trim(*pattern));
  const PString upper_text = Str_Upper(Str_Trim(*text));
  return Match_Run(upper_pattern.view(), upper_text.view(), steps);
}

}  // namespace zelnor
