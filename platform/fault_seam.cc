/*
 * Counts calls down to a chosen one and makes it fail with a chosen errno. Fault_Fires does the
 * counting, first on the counter shared by all points, then on the point's own. Both live in
 * globals, so an armed fault stays until it fires, is armed anew or is disarmed.
 */
#include "platform/fault_seam.h"

#include <cerrno>
#include <cstdlib>
#include <string_view>

namespace zelnor {

namespace {

struct Fault {
  // Calls left up to and including the failing one; 0 is disarmed.
  uint32_t countdown = 0;
  int err = 0;
};
Fault g_faults[kFaultPointCount];
Fault g_any;
bool g_any_fired = false;
FaultPoint g_any_point = FaultPoint::kRead;

// ZELNOR_TEST_FAULT=<point>:<nth>[:<errno>], read once at the first call:
// arms the point for a whole run of the program (errno EIO by default).
void Arm_From_Environment() {
  static bool done = false;
  if (done) return;
  done = true;
  const char* value = std::getenv("ZELNOR_TEST_FAULT");
  if (value == nullptr) return;
  // Same order as FaultPoint: the index found here selects the counter.
  static constexpr std::string_view kNames[kFaultPointCount] = {
      "read", "write", "truncate", "close", "open", "rename", "delete", "list", "lock", "seek"};
  std::string_view text(value);
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return;
  const std::string_view name = text.substr(0, colon);
  char* end = nullptr;
  const unsigned long nth = std::strtoul(value + colon + 1, &end, 10);
  int err = EIO;
  // For "write:2:13", strtoul stops at the second colon, giving nth 2 and err 13.
  if (end != nullptr && *end == ':') err = static_cast<int>(std::strtol(end + 1, nullptr, 10));
  for (int i = 0; i < kFaultPointCount; ++i)
    if (kNames[i] == name) g_faults[i] = Fault{static_cast<uint32_t>(nth), err};
}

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
  Arm_From_Environment();
  // Armed with 3, this goes 2, 1, 0 and the third call fails; resting at 0, it fires once. That
  // call leaves the point's own countdown untouched.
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
