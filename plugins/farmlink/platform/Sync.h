#pragma once
// Events, ticks, sleeps and thread ids of the transport, on POSIX threads.

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace Farmlink::Platform {

/// Wait time that never expires.
inline constexpr uint32_t kInfinite = 0xFFFFFFFFu;

/// A signalled/unsignalled flag that threads wait on. An auto-reset event
/// releases one waiter and clears itself; a manual-reset one stays set.
class Event {
public:
  explicit Event(bool manualReset = false, bool initiallySet = false)
      : manual_(manualReset), set_(initiallySet) {}
  Event(const Event &) = delete;
  Event &operator=(const Event &) = delete;

  void set();
  void reset();
  /// True when the event was signalled within `ms` (kInfinite: no limit).
  bool wait(uint32_t ms);

private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool manual_;
  bool set_;
};

/// Milliseconds of a monotonic clock, wrapping at 32 bits.
uint32_t getTickCount();
void sleepMs(uint32_t ms);
void yieldThread();
/// Kernel id of the calling thread.
uint64_t currentThreadId();

} // namespace Farmlink::Platform
