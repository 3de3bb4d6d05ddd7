#pragma once
// Monotonic time and sleeping: the only clock the thread layer reads.

#include <cstdint>

#include "NorixLib/base/Export.h"

namespace Norix::Platform {

/// Nanoseconds on the monotonic clock since an arbitrary fixed origin.
NORIX_API int64_t monotonicNanoseconds();

/// now + milliseconds in nanoseconds, saturating at INT64_MAX; a
/// non-positive interval gives now.
NORIX_API int64_t deadlineAfterMilliseconds(int64_t milliseconds);

/// Sleeps for at most the given nanoseconds (interrupted sleeps resume).
NORIX_API void sleepNanoseconds(int64_t nanoseconds);

/// Gives up the rest of the time slice.
NORIX_API void yieldProcessor();

} // namespace Norix::Platform
