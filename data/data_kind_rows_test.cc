// Which kinds are built, and which may be built from a message's text.
#include <gtest/gtest.h>

#include "base/keyword_codes.h"
#include "base/keywords.h"
#include "data/data_item_factory.h"

namespace zelnor {
namespace {

TEST(DataKindRows, RunTimeKinds) {
  // Only kinds without side effects or secrets come from message text.
  const uint16_t run_time[] = {kStmtADDRESS, kStmtREADDRESSLIST, kStmtROUTING,     kStmtSYSTEM,
                               kStmtPOINT,   kStmtATTRIBUTE,     kStmtADDRESSATTR, kStmtADDRESSNAME,
                               kStmtRENAME,  kStmtREADDRESSNAME, kStmtNAME};
  const uint16_t configuration_only[] = {
      kStmtPASSWORDNAME, kStmtPASSWORDADDRESS, kStmtPATH,          kStmtALIAS,       kStmtFILEAREAS,
      kStmtMACRO,        kStmtLENGTHADDRESS,   kStmtMESSAGELENGTH, kStmtMESSAGEAGE,  kStmtPROCESSAGE,
      kStmtTIMESLOT,     kStmtDAYOFWEEK,       kStmtDATE,          kStmtDATEADDRESS, kStmtEVENT,
      kStmtNODELIST,     kStmtNODELIST4D,      kStmtVERSION7};
  for (uint16_t code : run_time) {
    const DataKindRow* row = Data_Kind_Row_Of(code);
    ASSERT_NE(row, nullptr) << Keyword_Name(code, kKindStatement);
    EXPECT_TRUE(row->run_time) << Keyword_Name(code, kKindStatement);
  }
  for (uint16_t code : configuration_only) {
    const DataKindRow* row = Data_Kind_Row_Of(code);
    ASSERT_NE(row, nullptr) << Keyword_Name(code, kKindStatement);
    EXPECT_FALSE(row->run_time) << Keyword_Name(code, kKindStatement);
  }
}

}  // namespace
}  // namespace zelnor
