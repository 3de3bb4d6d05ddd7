/*
 * Reads the monotonic clock, turns millisecond waits into absolute nanosecond deadlines on it, and
 * sleeps or yields the calling thread.
 */
#include "NorixLib/base/platform/TimeClock.h"

#include <sched.h>
#include <time.h>

#include <cerrno>
#include <limits>

namespace Norix::Platform {

int64_t monotonicNanoseconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

int64_t deadlineAfterMilliseconds(int64_t milliseconds) {
  const int64_t now = monotonicNanoseconds();
  if (milliseconds <= 0)
    return now;
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  // Tested by division, because the product milliseconds * 1'000'000 could itself overflow.
  if (milliseconds > (kMax - now) / 1'000'000)
    return kMax;
  return now + milliseconds * 1'000'000;
}

void sleepNanoseconds(int64_t nanoseconds) {
  if (nanoseconds <= 0)
    return;
  timespec request{time_t(nanoseconds / 1'000'000'000), long(nanoseconds % 1'000'000'000)};
  timespec remaining{};
  // A signal ends nanosleep early with EINTR; going on with the remainder avoids starting the full
  // interval again.
  while (nanosleep(&request, &remaining) != 0 && errno == EINTR)
    request = remaining;
}

void yieldProcessor() { sched_yield(); }

} // namespace Norix::Platform
