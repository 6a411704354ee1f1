// Tests only: the test clock in force from the time it is now for as long as
// the object lives, so the waits of the code under test (retries, lock and
// settle pauses) move the clock instead of sleeping.
#pragma once

#include <cstdint>

#include "platform/clock.h"

namespace zelnor {

class TestClockForTest {
 public:
  TestClockForTest() : start(Clock_Now().unix_seconds) { Clock_Fix_For_Test(start); }
  ~TestClockForTest() { Clock_Release_For_Test(); }
  TestClockForTest(const TestClockForTest&) = delete;
  TestClockForTest& operator=(const TestClockForTest&) = delete;

  // Whole seconds the clock has moved since the object was made.
  int64_t Seconds_Waited() const { return Clock_Now().unix_seconds - start; }

 private:
  int64_t start;
};

}  // namespace zelnor
