#include "platform/fault_seam.h"

#include <cerrno>

namespace zelnor {

namespace {

struct Fault {
  uint32_t countdown = 0;
  int err = 0;
};
Fault g_faults[kFaultPointCount];
Fault g_any;
bool g_any_fired = false;
FaultPoint g_any_point = FaultPoint::kRead;

}  // namespace

void Fault_Arm(FaultPoint point, uint32_t nth, int err) {
  g_faults[static_cast<int>(point)] = Fault{nth, err};
}

void Fault_Arm_Any(uint32_t nth, int err) {
  g_any = Fault{nth, err};
  g_any_fired = false;
}

bool Fault_Any_Fired(FaultPoint* point) {
  if (g_any_fired && point != nullptr) *point = g_any_point;
  return g_any_fired;
}

void Fault_Disarm_All() {
  for (auto& f : g_faults) f = Fault{};
  g_any = Fault{};
  g_any_fired = false;
}

bool Fault_Fires(FaultPoint point) {
  if (g_any.countdown != 0 && --g_any.countdown == 0) {
    g_any_fired = true;
    g_any_point = point;
    errno = g_any.err;
    return true;
  }
  Fault& f = g_faults[static_cast<int>(point)];
  if (f.countdown == 0) return false;
  if (--f.countdown != 0) return false;
  errno = f.err;
  return true;
}

}  // namespace zelnor
