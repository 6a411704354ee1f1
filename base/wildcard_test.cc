/*
 * Checks the wildcard matching through the shared matcher: a table of hand-picked cases, present
 * and absent sides, a comparison with a simple backtracking search on random short texts, and a
 * bound on the work. The base matcher's identity test gets its own instance. The step count lives
 * in the shared matcher and every Match sets it to zero first, so a test must read it before it
 * matches again.
 */
#include "base/wildcard.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "base/strings.h"

namespace zelnor {
namespace {

TEST(WildcardTest, Table) {
  // A typical row is "A*C" on "ABBC": the star first swallows nothing, C fails against both B's,
  // and each failure moves the star's end on by one until C meets C.
  struct Case {
    const char* pattern;
    const char* text;
    bool match;
  };
  const Case cases[] = {
      {"", "", true},
      {"", "   ", true},
      {"", "A", false},
      {"*", "", true},
      {"*", "anything", true},
      {"?", "", false},
      {"?", "AB", false},
      {"?", "x", true},
      {"*.PKT", "0000ff01.pkt", true},
      {"*.PKT", "0000ff01.pk", false},
      {" *sysop ", "  Joe SYSOP  ", true},  // blanks trimmed, case ignored
      {"*sysop", "Joe Sysop\t", false},     // a tab is not trimmed
      {"A*C", "AC", true},
      {"A*C", "ABBC", true},
      {"A*C", "ABCD", false},
      {"*A", "BBA", true},
      {"A*", "BA", false},
      {"A", "*", false},
      {"?", "*", true},
      {"a?c", "AXC", true},
      {"\xe4", "\xc4", false},  // only a-z fold
      {"**", "", true},
      {"*?*", "", false},
      {"*?*", "Q", true},
      {"*A*B", "XAYB", true},
      {"*A*B", "XBYA", false},
      {"J*E S*", "joe sysop", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " / " + c.text);
    EXPECT_EQ(SharedWildcardMatcher.Match(MatchText(c.pattern), MatchText(c.text)), c.match);
  }
}

TEST(WildcardTest, PlainTextsAreAlwaysPresent) {
  PString subject("Re: Hello");
  std::string name = "Joe Sysop";
  EXPECT_TRUE(SharedWildcardMatcher.Match("re:*", subject));
  EXPECT_TRUE(SharedWildcardMatcher.Match("*SYSOP", name));
  EXPECT_FALSE(SharedWildcardMatcher.Match("*SYSOP", subject));
}

TEST(WildcardTest, AbsentSides) {
  // The default-built string was never set and counts as absent, while New_Str("") is present with
  // length zero. An absent side fails even against "*"; an empty one can match.
  HeapString absent, star = New_Str("*"), empty = New_Str("");
  EXPECT_FALSE(SharedWildcardMatcher.Match(absent, star));
  EXPECT_FALSE(SharedWildcardMatcher.Match(star, absent));
  EXPECT_FALSE(SharedWildcardMatcher.Match(absent, absent));
  EXPECT_TRUE(SharedWildcardMatcher.Match(star, empty));
  EXPECT_TRUE(SharedWildcardMatcher.Match(empty, empty));
}

TEST(WildcardTest, BaseMatcherTestsIdentity) {
  Matcher identity;
  // Two separate strings with equal bytes, so only the data pointers tell them apart.
  HeapString a = New_Str("X"), b = New_Str("X"), absent;
  EXPECT_TRUE(identity.Match(a, a));
  EXPECT_FALSE(identity.Match(a, b));
  EXPECT_FALSE(identity.Match(absent, absent));
}

// The plain backtracking search, exponential in the number of '*'; used only
// on short texts to show the remembering search gives the same results.
bool Reference_Match(const std::string& p, std::size_t pi, const std::string& t, std::size_t ti) {
  // Both positions are passed by value, so a failed try leaves the caller's place untouched.
  while (pi < p.size()) {
    char c = p[pi++];
    if (c == '*') {
      for (;;) {
        if (Reference_Match(p, pi, t, ti)) return true;
        if (ti >= t.size()) break;
        ++ti;
      }
      // The text is used up and the rest of the pattern has just failed from this very spot, so
      // going on ends in false too.
      continue;
    }
    if (ti >= t.size()) return false;
    char d = t[ti++];
    if (c != '?' && c != d) return false;
  }
  return ti == t.size();
}

TEST(WildcardTest, SameResultsAsPlainBacktracking) {
  std::mt19937 rng(12345);
  // No blanks and no small letters, because the reference neither trims nor folds case. The fixed
  // seed repeats the same pairs on every run.
  const char pattern_chars[] = "AB*?";
  const char text_chars[] = "AB";
  for (int round = 0; round < 4000; ++round) {
    std::string p, t;
    int plen = rng() % 9, tlen = rng() % 11;
    for (int i = 0; i < plen; ++i) p += pattern_chars[rng() % 4];
    for (int i = 0; i < tlen; ++i) t += text_chars[rng() % 2];
    SCOPED_TRACE(p + " / " + t);
    EXPECT_EQ(SharedWildcardMatcher.Match(MatchText(p), MatchText(t)), Reference_Match(p, 0, t, 0));
  }
}

TEST(WildcardTest, ManyStarsStayPolynomial) {
  const std::string text(255, 'A');
  // Without remembered failures these take on the order of n^k steps.
  for (const char* pattern : {"*A*A*A*A*B", "*A*A*A*A*A*B", "*?*?*?*?*?*?*?*?*?*?*?*?*B"}) {
    SCOPED_TRACE(pattern);
    EXPECT_FALSE(SharedWildcardMatcher.Match(MatchText(pattern), MatchText(text)));
    // The added one counts the position past the end: "*A*A*A*A*B" gives m = 11 and n = 256, a
    // limit of 5632 steps.
    uint64_t m = std::string(pattern).size() + 1, n = text.size() + 1;
    // At most one step per (pattern, text) position pair, twice over.
    EXPECT_LE(SharedWildcardMatcher.Last_Step_Count(), 2 * m * n);
    // A counter that never moved would pass the upper bound unnoticed.
    EXPECT_GT(SharedWildcardMatcher.Last_Step_Count(), 0u);
  }
  std::string long_pattern;
  for (int i = 0; i < 120; ++i) long_pattern += "*A";
  long_pattern += "*B";
  EXPECT_FALSE(SharedWildcardMatcher.Match(MatchText(long_pattern), MatchText(text)));
  uint64_t m = long_pattern.size() + 1, n = text.size() + 1;
  EXPECT_LE(SharedWildcardMatcher.Last_Step_Count(), 2 * m * n);
  // The first 240 characters leave out "*B". The 120 A's must each take one character, and the
  // last star swallows the other 135.
  EXPECT_TRUE(SharedWildcardMatcher.Match(MatchText(long_pattern.substr(0, 240)), MatchText(text)));
  // Runs of '*' as a subject from a stranger can hold them (the fuzzer's
  // find: well over a second of work when every star was tried anew).
  const std::string stars = std::string(200, '*') + "A" + std::string(20, '*') + "B" + std::string(20, '*');
  EXPECT_FALSE(SharedWildcardMatcher.Match(MatchText(stars), MatchText(text)));
  EXPECT_LE(SharedWildcardMatcher.Last_Step_Count(), 2 * (stars.size() + 1) * n);
}

}  // namespace
}  // namespace zelnor
