/*
 * Each sample text goes through a scratch file and back through the stream, so the line-end rules
 * are checked on real file reads.
 */
#include "config/config_file_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/config_test_driver.h"

namespace zelnor {
namespace {

std::vector<std::string> Lines_Of(const std::string& text) {
  test::ScratchHome home;
  home.Write("Zelnor.cfg", text);
  ConfigFileStream stream;
  EXPECT_TRUE(stream.Open(home.Path("Zelnor.cfg"), 0));
  std::vector<std::string> lines;
  // False also follows a read error, so a failed read would show up as missing lines in the
  // comparison.
  PString line;
  while (stream.Read_Text_Line(line)) lines.emplace_back(line.view());
  return lines;
}

TEST(ConfigFileStreamTest, OnlyCrAndLfEndALine) {
  // In the second text the LF after "A\n" follows no CR and so gives an empty line, while the
  // final LF only ends B and adds no fourth line; in the first, D counts without any line end.
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"A\r\nB\rC\nD", {"A", "B", "C", "D"}},
      {"A\n\nB\n", {"A", "", "B"}},
      // CP866 letters (Н, К and А among them) stay in the line.
      {"VARIABLE ORIGIN \x8D\xA8\xAA\xAE\xAB\xA0\xA9 \x8A\xAE\xA2\xA0\xAB\xF1\xA2 \x80\r\n",
       {"VARIABLE ORIGIN \x8D\xA8\xAA\xAE\xAB\xA0\xA9 \x8A\xAE\xA2\xA0\xAB\xF1\xA2 \x80"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Lines_Of(c.text), c.lines) << c.text;
}

}  // namespace
}  // namespace zelnor
