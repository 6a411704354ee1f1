// Pattern matching with '*' and '?' for names, subjects, text lines and
// file names that the operator writes patterns for.
//
// This is not the directory search's mask rule (there "*.*" matches every
// name and '?' may match nothing at the end of a name part): here '*' matches
// any run, the empty run included, '?' exactly one character, every other
// character itself without regard to the case of a-z. Blanks before and
// after both sides are ignored; a tab is an ordinary character. There is no
// escape.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "base/heap_string.h"

namespace zelnor {

// One side of a match: absent (a heap string never set) or a text.
using MatchText = std::optional<std::string_view>;

inline MatchText Match_Text_Of(const HeapString& s) {
  return s.present() ? MatchText(s.view()) : MatchText(std::nullopt);
}

class Matcher {
 public:
  constexpr Matcher() = default;
  virtual ~Matcher() = default;

  // The base test: both sides present and the very same text (same bytes in
  // memory, same length).
  virtual bool Match(MatchText a, MatchText b);

  bool Match(const HeapString& a, const HeapString& b) { return Match(Match_Text_Of(a), Match_Text_Of(b)); }
};

class WildcardMatcher : public Matcher {
 public:
  constexpr WildcardMatcher() = default;
  using Matcher::Match;

  // False when either side is absent; otherwise both sides are trimmed of
  // blanks and upper-cased (as copies) and matched.
  //
  // The work stays within the product of the lengths whatever the number
  // of '*' (the text side comes from incoming mail).
  bool Match(MatchText pattern, MatchText text) override;

  // Steps taken by the last Match, for tests that bound the work.
  uint64_t Last_Step_Count() const { return steps; }

 private:
  uint64_t steps = 0;
};

// The one program-wide matcher; every user matches through it.
extern WildcardMatcher SharedWildcardMatcher;

}  // namespace zelnor
