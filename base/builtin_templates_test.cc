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

std::string Read_All(uint16_t kind, uint16_t piece, std::vector<uint16_t>* counts = nullptr) {
  std::string out;
  uint8_t buf[512];
  uint16_t pos = 0, count = 0;
  do {
    Default_Template_Read(kind, piece, buf, pos, count);
    if (counts) counts->push_back(count);
    out.append(reinterpret_cast<char*>(buf), count);
  } while (count > 0);
  return out;
}

TEST(BuiltinTemplatesTest, TextsByteForByte) {
  const std::vector<std::string> old_header = {" Original Message Header",
                                               " Time    : %OLDTime%",
                                               " From    : %OLDFROMNAME%  %OLDFROM%",
                                               " To      : %OLDTONAME%  %OLDTO%",
                                               " Subject : %OLDSUBJECT%",
                                               " INTL    : %OLDINTLTO%  %OLDINTLFROM%",
                                               kStars};
  auto with_header = [&](std::vector<std::string> lines) {
    lines.insert(lines.end(), old_header.begin(), old_header.end());
    return lines;
  };
  struct Case {
    uint16_t kind;
    std::vector<std::string> lines;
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
    std::string text = Read_All(c.kind, 512);
    EXPECT_EQ(text, Join(c.lines));
    EXPECT_EQ(text.size(), c.size);
  }
}

TEST(BuiltinTemplatesTest, KindsOutsideTheRangeGiveKindOne) {
  EXPECT_EQ(Read_All(0, 512), Read_All(1, 512));
  EXPECT_EQ(Read_All(8, 512), Read_All(1, 512));
  EXPECT_EQ(Read_All(65535, 512), Read_All(1, 512));
}

TEST(BuiltinTemplatesTest, PiecesJoinToTheWholeText) {
  std::vector<uint16_t> counts;
  EXPECT_EQ(Read_All(2, 100, &counts), std::string(Default_Template_Text(2)));
  EXPECT_EQ(counts, (std::vector<uint16_t>{100, 100, 100, 100, 94, 0}));
  for (uint16_t piece : {1, 7, 323, 324, 325})
    EXPECT_EQ(Read_All(1, piece), std::string(Default_Template_Text(1)));
}

TEST(BuiltinTemplatesTest, AfterTheEndNothingMoves) {
  uint8_t buf[600];
  uint16_t pos = 0, count = 0;
  Default_Template_Read(7, 600, buf, pos, count);
  EXPECT_EQ(count, 348);
  EXPECT_EQ(pos, 348);
  Default_Template_Read(7, 600, buf, pos, count);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(pos, 348);
  pos = 0;
  Default_Template_Read(7, 0, buf, pos, count);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(pos, 0);
}

}  // namespace
}  // namespace zelnor
