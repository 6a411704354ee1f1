#include "base/destination_name_mask.h"

#include <gtest/gtest.h>

#include <string>

namespace zelnor {
namespace {

TEST(NameMaskTest, Table) {
  struct Case {
    const char* name;
    const char* name_mask;
    const char* ext_mask;
    const char* result;
  };
  const Case cases[] = {
      {"REPORT.TXT", "*", ".BAK", "REPORT.BAK"},
      {"A.C", "*", ".BAK", "A.B"},        // the extension keeps the source's length
      {"README", "*", ".TXT", "README"},  // no extension in, none out
      {"ABCD.E", "X?Y", ".*", "XBY.E"},   // fixed characters replace, ? keeps, used-up mask drops
      {"A.TXT", "*", "", "A"},            // empty extension mask drops the dot
      {"Mixed.Case", "*", ".*", "Mixed.Case"},
      {"report.txt", "*", ".B*", "report.Bxt"},  // '*' keeps the rest, case as it stands
      {"AB.TXT", "*Z", ".?", "AB.T"},            // characters behind a '*' are never reached
      {"", "*", ".*", ""},
      {".HIDDEN", "X", ".*", ".HIDDEN"},  // an empty name part
      {"A.B.C", "*", ".*", "A.B.C"},      // the extension runs from the first dot
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Apply_Name_Mask(c.name, c.name_mask, c.ext_mask), c.result);
  }
}

TEST(NameMaskTest, ResultIsCutAt255) {
  std::string name(250, 'N');
  name += ".EXTENSIONS";
  EXPECT_EQ(Apply_Name_Mask(name, "*", ".*").size(), 255u);
}

}  // namespace
}  // namespace zelnor
