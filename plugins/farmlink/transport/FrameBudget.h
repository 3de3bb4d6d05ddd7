#pragma once
// The process-wide budget of bytes that chops hold for frames still
// arriving. Every chop of the process (connections, datagram listeners,
// shared-memory readers, of servers and clients alike) takes its buffer
// from one budget, so a few peers announcing large frames cannot make the
// process buffer a large frame each: the buffer that would pass the budget
// is refused and its connection dropped. Thread-safe.

#include <atomic>
#include <cstdint>

namespace Farmlink {

class FrameBudget {
public:
  /// What all chops and large message bodies of the process may hold at
  /// once; no frame may claim more (kMaxPayload).
  static constexpr int64_t kProcessLimit = 512ll * 1024 * 1024;

  explicit FrameBudget(int64_t limit) : limit_(limit) {}
  FrameBudget(const FrameBudget &) = delete;
  FrameBudget &operator=(const FrameBudget &) = delete;

  /// The budget of this process (kProcessLimit).
  static FrameBudget &process();

  /// Takes bytes; false (nothing taken) when that would pass the limit.
  bool take(int64_t bytes);
  /// Gives back bytes taken before.
  void give(int64_t bytes);

  int64_t limit() const noexcept { return limit_; }
  int64_t inUse() const noexcept { return used_.load(std::memory_order_relaxed); }
  /// The most that was ever in use at once.
  int64_t peak() const noexcept { return peak_.load(std::memory_order_relaxed); }

private:
  const int64_t limit_;
  std::atomic<int64_t> used_{0};
  std::atomic<int64_t> peak_{0};
};

} // namespace Farmlink
