#include "znutils/core/RWSpinLock.h"

#include "znutils/core/platform/ThreadPrimitives.h"

namespace ZnUtils {

namespace {

// One failed attempt: pause, and every kSpinsBeforeYield attempts give the
// processor away instead of the second pause.
inline void backOff(int &attempts) noexcept {
  Platform::cpuPause();
  if (++attempts >= RWSpinLock::kSpinsBeforeYield) {
    Platform::yieldProcessor();
    attempts = 0;
  } else {
    Platform::cpuPause();
  }
}

constexpr uint32_t kWriterOrWaiting = ~RWSpinLock::kReaderMask;
constexpr uint32_t kReadersOrWriter = RWSpinLock::kReaderMask | RWSpinLock::kWriter;

} // namespace

void RWSpinLock::lockRead(Word &word) noexcept {
  int attempts = 0;
  for (;;) {
    if ((word.load(std::memory_order_relaxed) & kWriterOrWaiting) == 0) {
      uint32_t now = word.fetch_add(1, std::memory_order_acquire) + 1;
      // A writer came in between (or the reader count ran into bit 16).
      if ((now & kWriterOrWaiting) == 0)
        return;
      word.fetch_sub(1, std::memory_order_relaxed);
    }
    backOff(attempts);
  }
}

void RWSpinLock::lockWrite(Word &word) noexcept {
  int attempts = 0;
  uint32_t seen = word.load(std::memory_order_relaxed);
  for (;;) {
    if ((seen & kReadersOrWriter) == 0) {
      // Taking the lock also clears every waiting bit.
      if (word.compare_exchange_strong(seen, kWriter, std::memory_order_acquire,
                                       std::memory_order_relaxed))
        return;
    }
    if ((seen & kWaitingMask) == 0)
      word.fetch_add(kWaitingWriter, std::memory_order_relaxed);
    backOff(attempts);
    seen = word.load(std::memory_order_relaxed);
  }
}

int *zeroInt(int *value) noexcept {
  *value = 0;
  return value;
}

int atomicTake(int *value) noexcept {
  return std::atomic_ref<int>(*value).exchange(0);
}

} // namespace ZnUtils
