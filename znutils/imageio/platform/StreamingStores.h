#pragma once
// Stores that write whole cache lines of storage nobody reads soon (a
// memory sink filling) without fetching those lines first. SSE2, part of
// every x86-64 processor; elsewhere plain stores.

#include <cstdint>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace ZnUtils::Platform {

/// Whether streamFloats4 can write at `to` (16-byte aligned, where the
/// processor has such stores).
inline bool canStreamFloats4(const float *to) noexcept {
#ifdef __SSE2__
  return reinterpret_cast<uintptr_t>(to) % 16 == 0;
#else
  (void)to;
  return false;
#endif
}

/// to[0..3] = a, b, c, d, bypassing the cache; `to` as canStreamFloats4
/// accepts. finishStreamingStores() ends a run of them.
inline void streamFloats4(float *to, float a, float b, float c, float d) noexcept {
#ifdef __SSE2__
  _mm_stream_ps(to, _mm_setr_ps(a, b, c, d));
#else
  to[0] = a, to[1] = b, to[2] = c, to[3] = d;
#endif
}

/// Makes the streamed stores before it ordered with the thread's later
/// stores, as plain stores are.
inline void finishStreamingStores() noexcept {
#ifdef __SSE2__
  _mm_sfence();
#endif
}

} // namespace ZnUtils::Platform
