#pragma once
// High-resolution stopwatch on the monotonic counter.

#include <cstdint>

namespace ZnUtils {

class Timer {
public:
  enum Unit : int { kMilliseconds = 1, kMicroseconds = 2, kNanoseconds = 3 };

  /// Clears the fields and reads the counter frequency and the counter;
  /// frequency stays 0 when there is no counter.
  void start();
  /// Time since start() in the unit (truncated); 0 for another unit or
  /// without a counter frequency. Exact for any elapsed time that fits.
  int64_t elapsed(int unit) const;

  int64_t frequency = 0; ///< counts per second; 0 = no counter
  int64_t startCount = 0;
  int64_t lap = 0;
};

} // namespace ZnUtils
