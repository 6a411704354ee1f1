// The main of the base tests: every test starts from the start values of
// the program-wide settings, whatever the test before it left behind.
#include <gtest/gtest.h>

#include "base/globals.h"

namespace {

class GlobalsReset : public testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo&) override { zelnor::Globals_Reset(); }
};

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  testing::UnitTest::GetInstance()->listeners().Append(new GlobalsReset);
  return RUN_ALL_TESTS();
}
