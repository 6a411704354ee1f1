/*
 * Checks the system string, the heap string, the text helpers and the number formatting against
 * fixed expectations. Most tests hold the edge cases: the 255-character limit, empty input,
 * positions past the end and bytes with bit 7 set. The tests share no state.
 */
#include "base/strings.h"

#include <gtest/gtest.h>

#include "base/heap_string.h"
#include "base/numbers.h"

namespace zelnor {
namespace {

TEST(PStringTest, AssignAndAppendCutAt255) {
  PString s(std::string(300, 'x'));
  EXPECT_EQ(s.size(), 255u);
  PString t(std::string(250, 'y'));
  // Only five of the ten digits fit after 250 characters, so the last one kept, at index 254, is
  // '4'.
  t += "0123456789";
  EXPECT_EQ(t.size(), 255u);
  EXPECT_EQ(t[254], '4');
  EXPECT_EQ(PString("abc").substr1(2), "bc");
  // substr1 counts from 1; a start just past the end gives the empty string.
  EXPECT_EQ(PString("abc").substr1(4), "");
}

TEST(HeapStringTest, AbsentAndEmptyDiffer) {
  HeapString h;
  EXPECT_TRUE(h.absent());
  h = New_Str("");
  EXPECT_TRUE(h.present());
  EXPECT_EQ(h.size(), 0u);
  Dispose_Str(h);
  EXPECT_TRUE(h.absent());
  // Disposing of an absent string again must be harmless.
  Dispose_Str(h);
  EXPECT_TRUE(h.absent());
}

TEST(StringsTest, CaseAndTrim) {
  EXPECT_EQ(Str_Upper("aZ\xE4"), "AZ\xE4");
  EXPECT_EQ(Str_Trim("\t x "), "\t x");
  EXPECT_EQ(Str_Trim("   "), "");
  EXPECT_TRUE(Str_Equal_Nocase("SCAN", "scan"));
  EXPECT_FALSE(Str_Equal_Nocase("SCAN", "SCAN "));
}

TEST(StringsTest, MatchAt) {
  EXPECT_TRUE(Str_Match_At_Nocase("VIA", "\x01via 1:2/3", 2));
  // The text ends after "VI", so the third letter would need position 4 of 3.
  EXPECT_FALSE(Str_Match_At_Nocase("VIA", std::string_view("\x01VI", 3), 2));
  EXPECT_TRUE(Str_Match_At_Nocase("", "", 7));
}

TEST(StringsTest, BlankTestIgnoresLastCharacter) {
  struct Case {
    std::string_view text;
    bool blank;
  } cases[] = {{"", true}, {"A", true}, {"  A", true}, {"A\r", false}, {" \t\r", true}};
  for (const auto& c : cases) EXPECT_EQ(Str_Is_Blank(c.text), c.blank) << c.text;
}

TEST(StringsTest, CharacterClasses) {
  // Bytes with bit 7 set are letters in CP866.
  for (unsigned c = 0x80; c <= 0xFF; ++c) {
    EXPECT_FALSE(Is_Line_End(static_cast<unsigned char>(c))) << c;
    EXPECT_FALSE(Is_Blank_Or_End(static_cast<unsigned char>(c))) << c;
  }
  EXPECT_TRUE(Is_Line_End('\r'));
  EXPECT_TRUE(Is_Line_End('\n'));
  EXPECT_TRUE(Is_Line_End(0));
  EXPECT_TRUE(Is_Blank_Or_End('\r'));
  EXPECT_TRUE(Is_Separator(','));
  EXPECT_TRUE(Is_Digit_Or_Wild('#'));
  EXPECT_FALSE(Is_Printable(' '));
}

TEST(StringsTest, Separators) {
  struct Case {
    const char* in;
    const char* added;
    const char* stripped;
  } cases[] = {{"", "", ""},           {"/a", "/a/", "/a"},     {"/a/", "/a/", "/a"},
               {"C:\\", "C:\\", "C:"}, {"\\", "\\", ""},        {"/a//", "/a//", "/a"}};
  for (const auto& c : cases) {
    PString a(c.in), s(c.in);
    Add_Backslash(a);
    Strip_Backslash(s);
    EXPECT_EQ(a, c.added) << c.in;
    EXPECT_EQ(s, c.stripped) << c.in;
  }
  PString full(std::string(255, 'a'));
  Add_Backslash(full);
  EXPECT_EQ(full.size(), 255u);
}

TEST(StringsTest, WordInList) {
  const uint16_t list[] = {5, 10, 0};
  const uint16_t empty[] = {0};
  // The 0 is the end mark of the list and not one of its codes.
  EXPECT_FALSE(Word_In_List(0, list));
  EXPECT_TRUE(Word_In_List(10, list));
  EXPECT_FALSE(Word_In_List(7, empty));
}

TEST(NumbersTest, Texts) {
  EXPECT_EQ(Int_To_Str(-42), "-42");
  EXPECT_EQ(Int_To_Str(0), "0");
  EXPECT_EQ(Int_To_Str(INT32_MIN), "-2147483648");
  EXPECT_EQ(Int_To_Hex(255), "FF");
  EXPECT_EQ(Int_To_Hex(0), "0");
  EXPECT_EQ(Int_To_Hex(0xFFFFFFFFu), "FFFFFFFF");
  EXPECT_EQ(Int_To_Hex_Zero(31, 8), "0000001F");
  EXPECT_EQ(Int_To_Str_Zero(7, 3), "007");
  // The zero-filled forms have a fixed width and keep the last digits, so 1234 becomes "234". The
  // right-aligned form only pads and lets a longer number through whole.
  EXPECT_EQ(Int_To_Str_Zero(1234, 3), "234");
  EXPECT_EQ(Int_To_Hex_Zero(4096, 3), "000");
  EXPECT_EQ(Int_To_Str_Right(65535, 6), " 65535");
  EXPECT_EQ(Int_To_Str_Right(1234567, 6), "1234567");
}

TEST(NumbersTest, Flags) {
  EXPECT_TRUE(Flags_Have(0x1234, 0));
  EXPECT_TRUE(Flags_Have(0x0102, 0x0100));
  // All bits asked for must be set: 0x0100 is there, 0x0001 is not. For the same reason a mask of
  // 0 is true.
  EXPECT_FALSE(Flags_Have(0x0102, 0x0101));
}

}  // namespace
}  // namespace zelnor
