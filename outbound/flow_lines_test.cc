/*
 * Checks how the text of outbound files is split into lines, how a flow line gives up its prefix,
 * and how the words of a subject are matched against such lines. Literal text goes through
 * Split_File_Lines first and the matching cases work on its result, so a splitting error shows in
 * the matching test too. No file on disk is touched and the tests share no state.
 */
#include "outbound/flow_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zelnor {
namespace {

// Each FileLine holds its own text and plain offsets, so the result stays valid after the string
// passed in is gone.
std::vector<FileLine> Lines(const std::string& text) {
  return Split_File_Lines(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

TEST(FlowLinesTest, LineEndsAndRanges) {
  // CR LF is one line end; a lone CR or LF ends a line too. Each range runs
  // over the whole line end, so cutting a line leaves nothing of it behind.
  const std::string text = "/a.zip\r\n^/b.zip\r#/c.zip\n\n~/d.zip";
  std::vector<FileLine> lines = Lines(text);
  // The LF right behind the one that ends "#/c.zip" makes a blank line of its own, and the last
  // line counts although it has no line end.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0].text, "/a.zip");
  EXPECT_EQ(text.substr(lines[0].start, lines[0].end - lines[0].start), "/a.zip\r\n");
  EXPECT_EQ(lines[1].text, "^/b.zip");
  EXPECT_EQ(lines[2].text, "#/c.zip");
  EXPECT_EQ(lines[3].text, "");
  EXPECT_EQ(lines[4].text, "~/d.zip");
  // Without a line end the range stops at the last byte: 8 + 8 + 8 + 1 + 7 = 32.
  EXPECT_EQ(lines[4].end, text.size());
  // A line longer than 254 characters is cut in the text, not in the range.
  std::vector<FileLine> longer = Lines(std::string(300, 'x') + "\r\n");
  ASSERT_EQ(longer.size(), 1u);
  EXPECT_EQ(longer[0].text.size(), 254u);
  // 300 characters and CR LF: cutting by this range removes the 46 characters missing from the
  // text as well.
  EXPECT_EQ(longer[0].end, 302u);

  char prefix = 0;
  EXPECT_EQ(Flow_Line_Path("#/c.zip", prefix), "/c.zip");
  EXPECT_EQ(prefix, '#');
  EXPECT_EQ(Flow_Line_Path("^/b.zip", prefix), "/b.zip");
  EXPECT_EQ(prefix, '^');
  EXPECT_EQ(Flow_Line_Path("~/d.zip", prefix), "");
  EXPECT_EQ(Flow_Line_Path(";comment", prefix), "");
  EXPECT_EQ(Flow_Line_Path("   ", prefix), "");
}

TEST(FlowLinesTest, ReadNodeAttaches) {
  // Joined by a blank the two make 47 + 1 + 37 = 85 characters, more than the 70 allowed, so the
  // second line is matched but its path is left out of the subject whole.
  const std::string long_a = "/" + std::string(40, 'p') + "/a.zip";  // 47 characters
  const std::string long_b = "/" + std::string(30, 'q') + "/b.zip";  // 37 characters
  struct Case {
    const char* what;
    std::string subject;
    std::string file;
    bool flow;
    // These keep the "^" or "#" of the line, while subject_after has the paths without it; request
    // files leave the subject empty.
    std::vector<std::string> matched;  // texts of the lines matched, in file order
    std::string subject_after;
  } cases[] = {
      {"in order",
       "a.zip b.zip",
       "/x/a.zip\r\n/x/b.zip\r\n",
       true,
       {"/x/a.zip", "/x/b.zip"},
       "/x/a.zip /x/b.zip"},
      {"out of order stops at the end of the file",
       "b.zip a.zip",
       "/x/a.zip\r\n/x/b.zip\r\n",
       true,
       {"/x/b.zip"},
       "/x/b.zip"},
      {"a gap: every matched line, not only the last run",
       "a.zip c.zip",
       "/x/a.zip\r\n/x/b.zip\r\n/x/c.zip\r\n",
       true,
       {"/x/a.zip", "/x/c.zip"},
       "/x/a.zip /x/c.zip"},
      {"case ignored, directory dropped, prefixes removed",
       "A.ZIP /other/B.Zip",
       "^/x/a.zip\r\n#/y/b.zip\r\n",
       true,
       {"^/x/a.zip", "#/y/b.zip"},
       "/x/a.zip /y/b.zip"},
      {"sent lines, comments and blanks passed over",
       "a.zip",
       "~/x/a.zip\r\n;a.zip\r\n\r\n/y/a.zip\r\n",
       true,
       {"/y/a.zip"},
       "/y/a.zip"},
      {"no match", "z.zip", "/x/a.zip\r\n", true, {}, ""},
      {"a word not found ends the matching", "z.zip a.zip", "/x/a.zip\r\n", true, {}, ""},
      {"subject kept below 71 characters",
       "a.zip b.zip",
       long_a + "\r\n" + long_b + "\r\n",
       true,
       {long_a, long_b},
       long_a},
      {"request with password",
       "files.lst !secret news.txt",
       "FILES.LST !secret\r\nnews.txt\r\n",
       false,
       {"FILES.LST !secret", "news.txt"},
       ""},
      {"request: the whole line must match", "files.lst", "/x/files.lst\r\nfiles.lst !pw\r\n", false, {}, ""},
      {"request: password must match too", "files.lst !other", "files.lst !secret\r\n", false, {}, ""},
  };
  for (const Case& c : cases) {
    std::vector<FileLine> lines = Lines(c.file);
    AttachMatch match = Read_Node_Attaches(c.subject, lines, c.flow);
    std::vector<std::string> matched;
    // The indexes are turned into texts, so a failing case prints readable lines.
    for (std::size_t i : match.lines) matched.push_back(lines[i].text);
    EXPECT_EQ(matched, c.matched) << c.what;
    EXPECT_EQ(match.subject, c.subject_after) << c.what;
    EXPECT_LT(match.subject.size(), 71u) << c.what;
  }
}

TEST(FlowLinesTest, SubjectWordsJoinPasswords) {
  EXPECT_EQ(Subject_Words("  a.zip !pw  b.zip "), (std::vector<std::string>{"a.zip !pw", "b.zip"}));
  // With no word before it, a leading "!" word has nothing to join and stands alone.
  EXPECT_EQ(Subject_Words("!lonely a"), (std::vector<std::string>{"!lonely", "a"}));
  EXPECT_TRUE(Subject_Words("   ").empty());
}

}  // namespace
}  // namespace zelnor
