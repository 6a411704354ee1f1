/*
 * Checks the built-in texts against an independent copy written line by line. Join puts the line
 * ends back, Read_All fetches the text under test, and the case table covers kinds 1 to 7 before a
 * second test tries numbers outside that range. A change to a single blank or letter in a template
 * has to be made here too.
 */
#include "base/builtin_templates.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zelnor {
namespace {

const std::string kStars(69, '*');

std::string Join(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\r\n";
  return out;
}

std::string Read_All(uint16_t kind) { return std::string(Default_Template_Text(kind)); }

TEST(BuiltinTemplatesTest, TextsByteForByte) {
  const std::vector<std::string> old_header = {" Original Message Header",
                                               " Time    : %OLDTime%",
                                               " From    : %OLDFROMNAME%  %OLDFROM%",
                                               " To      : %OLDTONAME%  %OLDTO%",
                                               " Subject : %OLDSUBJECT%",
                                               " INTL    : %OLDINTLTO%  %OLDINTLFROM%",
                                               kStars};
  // Takes the lines by value, so the append works on a copy and old_header serves kinds 2 to 6
  // unchanged.
  auto with_header = [&](std::vector<std::string> lines) {
    lines.insert(lines.end(), old_header.begin(), old_header.end());
    return lines;
  };
  struct Case {
    uint16_t kind;
    std::vector<std::string> lines;
    // Counted apart from the lines: kind 4 is 71 + 50 + 71 bytes for two star rows and the
    // sentence between them, then 182 for the six header lines and 71 for the last row, 445
    // together.
    std::size_t size;
  };
  const Case cases[] = {
      {1,
       {kStars, " Original Message Header", " Time    : %OldTime%", " From    : %OldFROMNAME%  %OldFROM%",
        " To      : %OldTONAME%  %OldTO%", " Subject : %OldSUBJECT%", " INTL    : %OldINTLTO%  %OldINTLFROM%",
        kStars},
       324},
      {2,
       with_header({kStars, "This Message was bounced at %SYSTEM% maybe due to an",
                    " Unknown Destination or a similiar failure.", kStars}),
       494},
      {3,
       with_header({kStars, " This Message was forwarded to You at %SYSTEM% maybe due to an",
                    " Unknown Origin or a similiar failure. Do not reply via this System", kStars}),
       528},
      {4, with_header({kStars, " This Message was ReAdressed to You at %SYSTEM% ", kStars}), 445},
      {5, with_header({kStars, " The Origin of this Message was ReAdressed at %SYSTEM% ", kStars}), 452},
      {6, with_header({kStars, " This Return Message was Created at %SYSTEM% ", kStars}), 442},
      {7,
       {kStars, " %SYSOP% is sending you this message as reminder for something",
        " ZELNOR can't know of. Please ask %SYSOP% to add an accurate",
        " template in his ZELNOR configuration for this option.", "", " %PROGRAM% on %FROM%", kStars},
       348},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    std::string text = Read_All(c.kind);
    EXPECT_EQ(text, Join(c.lines));
    EXPECT_EQ(text.size(), c.size);
  }
}

// Tries both sides of the range: 0 lies just below it, 8 just above, and 65535 is the largest
// value the parameter can hold.
TEST(BuiltinTemplatesTest, KindsOutsideTheRangeGiveKindOne) {
  EXPECT_EQ(Read_All(0), Read_All(1));
  EXPECT_EQ(Read_All(8), Read_All(1));
  EXPECT_EQ(Read_All(65535), Read_All(1));
}

}  // namespace
}  // namespace zelnor
