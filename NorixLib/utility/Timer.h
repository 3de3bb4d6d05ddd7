#pragma once
// Interval timer on the monotonic clock: time since a start, and whether an
// interval has passed. Intervals are 64-bit milliseconds; the clock counts
// nanoseconds.

#include <cstdint>

#include "NorixLib/base/Export.h"
#include "NorixLib/base/Flags.h"

namespace Norix {

class NORIX_API Timer {
public:
    enum class Flag : uint32_t {
        /// The first check succeeds at once.
        StartExpired = 1,
    };

    /// Interval 1,000 ms, started now.
    Timer();
    explicit Timer(int64_t intervalMs, Flags<Flag> flags = {});
    Timer(Timer&& other) noexcept = default;
    Timer& operator=(Timer&& other) noexcept = default;

    /// True once the interval has passed since the start.
    bool check() const;
    /// Whole milliseconds since the start, truncated.
    int64_t getElapsed() const;
    int64_t getInterval() const noexcept { return m_interval / 1'000'000; }
    void reset();
    /// Moves the start back, so the elapsed time grows by `ms`.
    void subtract(int64_t ms) noexcept { m_start -= ms * 1'000'000; }

    /// The clock: monotonic nanoseconds.
    static int64_t now();

private:
    int64_t m_start;
    int64_t m_interval;
};

NORIX_DECLARE_FLAGS_OPERATORS(Timer::Flag)

} // namespace Norix
