// Tests only: the program search keeps what it found for the run.
#pragma once

namespace zelnor {

// Forgets every file found (tests that change the places between runs).
void Forget_Found_Programs();

}  // namespace zelnor
