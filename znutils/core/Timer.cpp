#include "znutils/core/Timer.h"

#include "znutils/core/platform/ThreadPrimitives.h"

namespace ZnUtils {

void Timer::start() {
  frequency = startCount = lap = 0;
  int64_t f = Platform::monotonicFrequency();
  int64_t now = Platform::monotonicCounter();
  if (f <= 0 || now == 0)
    return;
  frequency = f;
  startCount = now;
  lap = startCount;
}

int64_t Timer::elapsed(int unit) const {
  int64_t scale;
  switch (unit) {
  case kMilliseconds: scale = 1000; break;
  case kMicroseconds: scale = 1000000; break;
  case kNanoseconds: scale = 1000000000; break;
  default: return 0;
  }
  if (frequency == 0)
    return 0;
  int64_t d = Platform::monotonicCounter() - startCount;
  // d * scale / frequency without forming the product, which would overflow
  // after a few seconds of nanoseconds; same truncated value when it fits.
  int64_t whole = d / frequency;
  int64_t rest = d % frequency;
  return whole * scale + rest * scale / frequency;
}

} // namespace ZnUtils
