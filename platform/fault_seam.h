// Fault injection, for tests only: makes a chosen system call of this folder
// fail as if the system had refused it, so tests can show what every caller
// does with a failure at any point.
//
// Two ways to arm: one point's Nth next call (Fault_Arm), or the Nth call
// from now of any point (Fault_Arm_Any), which lets a test walk a failure
// over every call of an operation: fail the 1st, then the 2nd, ... until a
// run passes without reaching the fault. A call that fails does nothing and
// returns the code of `err` (a close still lets the descriptor go).
//
// For end-to-end tests, ZELNOR_TEST_FAULT=<point>:<nth>[:<errno>] arms one
// point for a whole run of the program: the nth call of the point (read,
// write, truncate, close, open, rename, delete, list, lock or seek) fails
// with the errno (EIO by default).
#pragma once

#include <cstdint>

namespace zelnor {

enum class FaultPoint {
  kRead,
  kWrite,
  kTruncate,
  kClose,
  kOpen,    // Platform_Open
  kRename,  // Platform_Rename, Platform_Rename_Replace
  kDelete,  // Platform_Delete
  kList,    // DirSearch::First
  kLock,    // Share_Acquire, Platform_Lock_Range
  kSeek,    // Platform_Seek
};
inline constexpr int kFaultPointCount = 10;

// The `nth` next call of the point (1 = the very next) fails with errno
// `err`. nth 0 disarms the point.
void Fault_Arm(FaultPoint point, uint32_t nth, int err);
// The `nth` call from now of any point fails with errno `err`; nth 0
// disarms. Calls are counted whether or not a point of its own is armed.
void Fault_Arm_Any(uint32_t nth, int err);
// True once the fault armed with Fault_Arm_Any has fired; `point` then
// names the call that failed.
bool Fault_Any_Fired(FaultPoint* point = nullptr);
void Fault_Disarm_All();

// For this folder's primitives: true (with errno set) when the call of
// `point` is to fail now.
bool Fault_Fires(FaultPoint point);

}  // namespace zelnor
