/*
 * Checks the three keyword tables as data, then the lookups that run over them, and last the table
 * of error texts. The first tests walk whole tables, so a new entry that breaks a table rule is
 * caught without a case of its own, but the fixed counts have to be raised with it. The tests
 * share no state that they change, so their order does not matter.
 */
#include "base/keywords.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "base/error_texts.h"
#include "base/strings.h"

namespace zelnor {
namespace {

TEST(KeywordTablesTest, CountsAndUniqueness) {
  struct Case {
    uint16_t kind;
    std::size_t count;
  } cases[] = {{kKindStatement, 136}, {kKindVariable, 67}, {kKindAttribute, 59}};
  for (const auto& c : cases) {
    auto table = Keyword_Table(c.kind);
    EXPECT_EQ(table.size(), c.count) << c.kind;
    // A set folds repeats, so sizes equal to the entry count show that no code and no name occurs
    // twice.
    std::set<uint16_t> codes;
    std::set<std::string> names;
    for (const auto& e : table) {
      std::string name = e.name;
      EXPECT_NE(e.code, 0);
      EXPECT_LE(name.size(), kMaxKeywordLength) << name;
      // Keyword_Find_Allowed compares exactly, so a lower-case letter in a table would hide that
      // entry from a name given in upper case.
      EXPECT_EQ(Str_Upper(name), name);
      codes.insert(e.code);
      names.insert(name);
    }
    EXPECT_EQ(codes.size(), c.count);
    EXPECT_EQ(names.size(), c.count);
  }
  // Kinds other than 1-3 select the statement table.
  EXPECT_EQ(Keyword_Table(0).data(), StatementKeywords);
  EXPECT_EQ(Keyword_Table(4).data(), StatementKeywords);
}

// Cuts "OLD" off a name and looks up the rest in the same table: OLDFROMDOMAIN, 154, becomes
// FROMDOMAIN, whose code plus kVarOldOffset must give 154 again.
TEST(KeywordTablesTest, OldVariablesAreBasePlusHundred) {
  int old_forms = 0;
  for (const auto& e : VariableKeywords) {
    std::string_view name = e.name;
    if (name.substr(0, 3) != "OLD") continue;
    ++old_forms;
    uint16_t base = 0;
    ASSERT_TRUE(Keyword_Find(name.substr(3), kKindVariable, base)) << name;
    EXPECT_EQ(e.code, base + kVarOldOffset) << name;
  }
  // Without the count the loop would also pass if it had skipped every entry.
  EXPECT_EQ(old_forms, 25);
}

TEST(KeywordTablesTest, SampleEntries) {
  struct Case {
    uint16_t kind, code;
    const char* name;
  } cases[] = {
      {1, kStmtLOGFILE, "LOGFILE"},
      {1, 10, "SCAN"},
      {1, 109, "MOVETICK"},
      {1, 166, "CHECKDOMAIN"},
      {1, 203, "KILLFILE"},
      {1, 503, "REFERDATA"},
      {1, 1016, "DAYOFWEEK"},
      {1, 1037, "RENAME"},
      {1, 2000, "2D"},
      {1, 2001, "4D"},
      {1, 30, "ACTIVENODELISTS"},
      {2, 1, "FROMNAME"},
      {2, 154, "OLDFROMDOMAIN"},
      {2, 11, "SYSOP"},
      {2, 45, "ERRORLEVEL"},
      {3, kAttrPRIVATE, "PRIVATE"},
      {3, 16, "UPDATE"},
      {3, 26, "K/S"},
      {3, 40, "NULL"},
      {3, 59, "INTERZONE"},
  };
  // Each sample goes both ways, code to name and name to code, so an entry that answers in one
  // direction only is noticed.
  for (const auto& c : cases) {
    EXPECT_EQ(Keyword_Name(c.code, c.kind), c.name) << c.code;
    uint16_t code = 0;
    EXPECT_TRUE(Keyword_Find(c.name, c.kind, code)) << c.name;
    EXPECT_EQ(code, c.code);
  }
  // The root block has no name in the table, so its number can be checked only through the
  // constant.
  EXPECT_EQ(kStmtRoot, 7);
  EXPECT_EQ(kStmtFIDOAREA, 150);
  EXPECT_EQ(kAttrK_S, 26);
}

TEST(KeywordLookupTest, FindIgnoresCaseFindAllowedDoesNot) {
  const uint16_t scan_allowed[] = {10, 0};
  const uint16_t no_scan[] = {11, 12, 0};
  // Preset to a value other than the expected 10, so that a write to the code, or the lack of one,
  // can be seen.
  uint16_t code = 999;
  EXPECT_TRUE(Keyword_Find("scan", 1, code));
  EXPECT_EQ(code, 10);

  code = 999;
  EXPECT_FALSE(Keyword_Find_Allowed("scan", 1, scan_allowed, code));
  EXPECT_EQ(code, 999);  // unknown name: untouched
  EXPECT_FALSE(Keyword_Find("NOSUCH", 1, code));
  EXPECT_EQ(code, 999);
  // Only whole names match: neither a leading part nor a trailing blank is forgiven.
  EXPECT_FALSE(Keyword_Find("SCA", 1, code));
  EXPECT_FALSE(Keyword_Find("SCAN ", 1, code));
  EXPECT_FALSE(Keyword_Find("", 1, code));
  EXPECT_EQ(code, 999);

  EXPECT_FALSE(Keyword_Find_Allowed("SCAN", 1, no_scan, code));
  EXPECT_EQ(code, 10);  // known but not allowed: set all the same
  // Cleared because the refused lookup has just left 10 here; the next 10 must come from the next
  // call.
  code = 0;
  EXPECT_TRUE(Keyword_Find_Allowed("SCAN", 1, scan_allowed, code));
  EXPECT_EQ(code, 10);

  // The same name means different codes in different tables.
  EXPECT_TRUE(Keyword_Find("system", kKindVariable, code));
  EXPECT_EQ(code, kVarSYSTEM);
  EXPECT_TRUE(Keyword_Find("system", kKindStatement, code));
  EXPECT_EQ(code, kStmtSYSTEM);
}

TEST(KeywordLookupTest, UnknownNames) {
  EXPECT_EQ(Keyword_Name(7, 1), " Unknown ");
  EXPECT_EQ(Keyword_Name(0, 1), " Unknown ");
  EXPECT_EQ(Keyword_Name(0, 3), " Unknown ");
  // One past INTERZONE, which is 59.
  EXPECT_EQ(Keyword_Name(60, 3), " Unknown ");
  EXPECT_EQ(Keyword_Name(26, 3), "K/S");
  EXPECT_EQ(Keyword_Name(26, 0), " Unknown ");  // statement table: no 26
  EXPECT_EQ(Keyword_Name(10, 4), "SCAN");
  EXPECT_EQ(Keyword_Name(10, 0), "SCAN");
}

TEST(ErrorTextsTest, TableAndLookup) {
  std::set<uint16_t> codes;
  for (const auto& e : ErrorTextTable) {
    codes.insert(e.code);
    std::string_view t = e.text;
    ASSERT_FALSE(t.empty());
    // Show_Error puts the detail straight behind the text, so the closing blank is what separates
    // the two. Code 300 is the one text without it.
    if (e.code != 300) {
      EXPECT_EQ(t.back(), ' ') << e.code;
    }
  }
  EXPECT_EQ(codes.size(), 124u);

  struct Case {
    uint16_t code;
    const char* text;
  } cases[] = {
      {2, "File not Found : "},
      {14, "Unknown Error : 14 "},
      {17, "Cannot_Rename_Across Drives : "},
      {59, "Unexcpected network error : "},
      {70, "Temprarily paused : "},
      {112, "Disk full : "},
      {132, "Error in SEEK "},
      {300, "Error In Nodenumber"},
      {327, "Message Header hort - Deleting "},
      {346, "Data Not Defined : "},
      {348, "Unexptected End of File : "},
      {352, "Unkown or irregular Data Definition "},
      {517, "Command Interpreter not found to execute : "},
      {1000, "Out of Memory "},
      {2004, "Warning No Nodelist : "},
      {65535, "Unknown Error : 65535 "},
      {0, "Unknown Error : 0 "},
  };
  // Compared character for character, closing blank included. Code 14 has no entry, as the null
  // lookup below shows, and still gets a text with its number in it.
  for (const auto& c : cases) EXPECT_EQ(Error_Text(c.code), c.text) << c.code;
  EXPECT_EQ(Error_Text_Lookup(14), nullptr);
  EXPECT_STREQ(Error_Text_Lookup(5), "File Access Denied : ");
}

}  // namespace
}  // namespace zelnor
