/*
 * Measures elapsed time as the difference between the monotonic clock and a stored start, both in
 * nanoseconds.
 */
#include "NorixLib/utility/Timer.h"

#include "NorixLib/base/platform/TimeClock.h"

namespace Norix {

int64_t Timer::now() { return Platform::monotonicNanoseconds(); }

Timer::Timer() : m_start(now()), m_interval(1'000'000'000) {}

Timer::Timer(int64_t intervalMs, Flags<Flag> flags) : m_start(now()), m_interval(intervalMs * 1'000'000) {
    if (flags.has(Flag::StartExpired)) {
        // The start moves back by the interval plus 1 ms: an interval of 500 ms begins with 501 ms
        // elapsed.
        m_start -= m_interval + 1'000'000;
    }
}

bool Timer::check() const { return now() - m_start >= m_interval; }
int64_t Timer::getElapsed() const { return (now() - m_start) / 1'000'000; }
void Timer::reset() { m_start = now(); }

} // namespace Norix
