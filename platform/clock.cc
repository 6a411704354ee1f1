#include "platform/clock.h"

#include <sys/time.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace zelnor {

namespace {

struct TestClock {
  bool fixed = false;
  int64_t unix_ms = 0;  // the fixed clock's current time
  double sleep_scale = 0.0;
};

TestClock& State() {
  static TestClock state = [] {
    TestClock s;
    const char* v = std::getenv("ZELNOR_TEST_CLOCK");
    if (v != nullptr && std::strlen(v) == 14) {
      struct tm t {};
      auto num = [&](int pos, int len) {
        int n = 0;
        for (int i = 0; i < len; ++i) n = n * 10 + (v[pos + i] - '0');
        return n;
      };
      t.tm_year = num(0, 4) - 1900;
      t.tm_mon = num(4, 2) - 1;
      t.tm_mday = num(6, 2);
      t.tm_hour = num(8, 2);
      t.tm_min = num(10, 2);
      t.tm_sec = num(12, 2);
      t.tm_isdst = -1;
      time_t secs = mktime(&t);
      if (secs != static_cast<time_t>(-1)) {
        s.fixed = true;
        s.unix_ms = static_cast<int64_t>(secs) * 1000;
      }
    }
    const char* scale = std::getenv("ZELNOR_TEST_SLEEP_SCALE");
    if (scale != nullptr) s.sleep_scale = std::atof(scale);
    return s;
  }();
  return state;
}

void RealSleep(uint32_t ms) {
  struct timespec ts;
  ts.tv_sec = ms / 1000;
  ts.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

}  // namespace

namespace {

// The local time of `secs`. The last answer is kept: a run that logs many
// lines a second breaks the same second down once. A zone set anew
// (tzset) gives other zone names or offsets and is broken down afresh.
void Local_Time(time_t secs, struct tm& out) {
  thread_local bool have = false;
  thread_local time_t last_secs = 0;
  thread_local long last_zone = 0;
  thread_local const char* last_names[2] = {nullptr, nullptr};
  thread_local struct tm last {};
  if (have && secs == last_secs && last_zone == timezone && last_names[0] == tzname[0] &&
      last_names[1] == tzname[1]) {
    out = last;
    return;
  }
  localtime_r(&secs, &out);
  have = true;
  last_secs = secs;
  last = out;
  // localtime_r leaves the zone as the first call found it until tzset.
  last_zone = timezone;
  last_names[0] = tzname[0];
  last_names[1] = tzname[1];
}

}  // namespace

ClockReading Clock_Now() {
  int64_t ms;
  TestClock& s = State();
  if (s.fixed) {
    ms = s.unix_ms;
  } else {
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    ms = static_cast<int64_t>(tv.tv_sec) * 1000 + tv.tv_usec / 1000;
  }
  time_t secs = static_cast<time_t>(ms / 1000);
  struct tm t {};
  Local_Time(secs, t);
  ClockReading r;
  r.year = static_cast<uint16_t>(t.tm_year + 1900);
  r.month = static_cast<uint16_t>(t.tm_mon + 1);
  r.day = static_cast<uint16_t>(t.tm_mday);
  r.hour = static_cast<uint16_t>(t.tm_hour);
  r.minute = static_cast<uint16_t>(t.tm_min);
  r.second = static_cast<uint16_t>(t.tm_sec);
  r.hundredths = static_cast<uint16_t>((ms % 1000) / 10);
  r.weekday = static_cast<uint16_t>(t.tm_wday);
  r.unix_seconds = secs;
  return r;
}

int64_t Clock_Now_Ns() {
  TestClock& s = State();
  if (s.fixed) return s.unix_ms * 1000000;
  struct timespec t {};
  clock_gettime(CLOCK_REALTIME, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

void Platform_Sleep(uint32_t ms) {
  TestClock& s = State();
  if (s.fixed) {
    s.unix_ms += ms;
    if (s.sleep_scale > 0) RealSleep(static_cast<uint32_t>(ms * s.sleep_scale));
    return;
  }
  RealSleep(ms);
}

namespace {
TestClock saved_clock;
bool saved_by_test = false;
}  // namespace

void Clock_Fix_For_Test(int64_t unix_seconds) {
  // A test that sets the clock again (puts it back) still gets the clock of
  // before its first setting back.
  if (!saved_by_test) saved_clock = State();
  saved_by_test = true;
  State().fixed = true;
  State().unix_ms = unix_seconds * 1000;
  State().sleep_scale = 0.0;
}

void Clock_Release_For_Test() {
  State() = saved_clock;
  saved_by_test = false;
}

}  // namespace zelnor
