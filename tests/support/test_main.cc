// The main of the test programs above base: every test starts from the
// state a run starts from, whatever the test before it left behind.
#include <gtest/gtest.h>

#include "app/statement_rows.h"
#include "base/globals.h"
#include "core/run_state.h"

namespace {

class RunStateReset : public testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo&) override {
    zelnor::Globals_Reset();
    zelnor::Run_State_Reset();

    zelnor::Register_All_Statements();
  }
};

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  testing::UnitTest::GetInstance()->listeners().Append(new RunStateReset);
  return RUN_ALL_TESTS();
}
