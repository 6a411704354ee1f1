#include "base/wildcard.h"

#include <bitset>
#include <memory>

#include "base/pstring.h"
#include "base/strings.h"

namespace zelnor {

WildcardMatcher SharedWildcardMatcher;

bool Matcher::Match(MatchText a, MatchText b) {
  return a && b && a->data() == b->data() && a->size() == b->size();
}

namespace {

// The state of one match: the prepared sides and the positions known to fail.
struct WildcardRun {
  PString pattern;
  PString text;
  // failed[p * 256 + t]: the pattern from p on cannot match the text from t
  // on. Only failures are kept; a success ends the whole match at once.
  std::bitset<256 * 256> failed;
  uint64_t steps = 0;

  // p and t count the characters of each side already used.
  bool Match_From(uint16_t p, uint16_t t) {
    ++steps;
    std::size_t key = static_cast<std::size_t>(p) * 256 + t;
    if (failed[key]) return false;
    bool ok = Match_From_Uncached(p, t);
    if (!ok) failed.set(key);
    return ok;
  }

  bool Match_From_Uncached(uint16_t p, uint16_t t) {
    const uint16_t plen = static_cast<uint16_t>(pattern.size());
    const uint16_t tlen = static_cast<uint16_t>(text.size());
    while (p < plen) {
      ++steps;
      char c = pattern[p++];
      if (c == '*') {
        // Shortest run first: the rest of the pattern from here, then with
        // one more text character swallowed.
        for (;;) {
          if (Match_From(p, t)) return true;
          if (t >= tlen) break;
          ++t;
          ++steps;
        }
        // The text is used up, and the rest of the pattern against the empty
        // rest of the text has just failed: going on here would repeat it.
        return false;
      }
      if (t >= tlen) return false;
      char d = text[t++];
      if (c != '?' && c != d) return false;
    }
    return t == tlen;
  }
};

}  // namespace

bool WildcardMatcher::Match(MatchText pattern, MatchText text) {
  steps_ = 0;
  if (!pattern || !text) return false;
  // 8 KiB of failure marks: kept off the stack.
  auto run = std::make_unique<WildcardRun>();
  run->pattern = Str_Upper(Str_Trim(*pattern));
  run->text = Str_Upper(Str_Trim(*text));
  bool ok = run->Match_From(0, 0);
  steps_ = run->steps;
  return ok;
}

}  // namespace zelnor
