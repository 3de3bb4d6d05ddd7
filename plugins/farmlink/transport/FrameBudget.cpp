/*
 * Counts bytes in use against a fixed limit with lock-free atomics; a refused take changes
 * nothing.
 */
#include "plugins/farmlink/transport/FrameBudget.h"

namespace Farmlink {

FrameBudget &FrameBudget::process() {
  static FrameBudget budget(kProcessLimit);
  return budget;
}

bool FrameBudget::take(int64_t bytes) {
  if (bytes <= 0)
    return true;
  int64_t used = used_.load(std::memory_order_relaxed);
  do {
    // Comparing with the remainder avoids overflow in used + bytes.
    if (bytes > limit_ - used)
      return false;
  } while (!used_.compare_exchange_weak(used, used + bytes, std::memory_order_relaxed));
  const int64_t now = used + bytes;
  int64_t peak = peak_.load(std::memory_order_relaxed);
  // A failed exchange reloads peak, so a higher value from another thread ends the loop.
  while (now > peak && !peak_.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
  }
  return true;
}

void FrameBudget::give(int64_t bytes) {
  if (bytes > 0)
    used_.fetch_sub(bytes, std::memory_order_relaxed);
}

} // namespace Farmlink
