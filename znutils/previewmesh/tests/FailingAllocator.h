#pragma once
// Replaces the global operator new and delete of a test binary so that a
// test can make allocations fail on purpose. Include it from exactly one
// source of the binary.

#include <atomic>
#include <cstdlib>
#include <new>

namespace ZnUtils::Testing {

/// Allocations that still succeed; negative: no limit.
inline std::atomic<long> allocationsLeft{-1};
/// True: only the allocation that finds the count at 0 fails, and the count
/// becomes -1 (so a test can tell whether it was reached). False: every
/// allocation fails once the count is 0, until the test lifts the limit.
inline std::atomic<bool> failOnlyOne{false};

inline bool allocationFails() {
  long left = allocationsLeft.load(std::memory_order_relaxed);
  while (left > 0)
    if (allocationsLeft.compare_exchange_weak(left, left - 1, std::memory_order_relaxed))
      return false;
  if (left < 0)
    return false;
  if (!failOnlyOne.load(std::memory_order_relaxed))
    return true;
  return allocationsLeft.compare_exchange_strong(left, -1, std::memory_order_relaxed);
}

inline void *allocate(std::size_t n) noexcept { return allocationFails() ? nullptr : std::malloc(n ? n : 1); }

} // namespace ZnUtils::Testing

// The replacements pair malloc with free on purpose.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void *operator new(std::size_t n) {
  if (void *p = ZnUtils::Testing::allocate(n))
    return p;
  throw std::bad_alloc();
}
void *operator new[](std::size_t n) { return operator new(n); }
void *operator new(std::size_t n, const std::nothrow_t &) noexcept { return ZnUtils::Testing::allocate(n); }
void *operator new[](std::size_t n, const std::nothrow_t &) noexcept { return ZnUtils::Testing::allocate(n); }
void operator delete(void *p) noexcept { std::free(p); }
void operator delete[](void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }
void operator delete[](void *p, std::size_t) noexcept { std::free(p); }
void operator delete(void *p, const std::nothrow_t &) noexcept { std::free(p); }
void operator delete[](void *p, const std::nothrow_t &) noexcept { std::free(p); }
