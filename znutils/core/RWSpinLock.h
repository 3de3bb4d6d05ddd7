#pragma once
// Spinning reader/writer lock on one 32-bit word, for short critical
// sections. Bits 0-15 count the readers inside, bit 16 marks the writer
// inside, bits 17-31 are non-zero while a writer waits. Writers take
// precedence: once one waits, new readers spin until a writer has come and
// gone. Never sleeps; yields the processor every 20000 failed attempts.

#include <atomic>
#include <cstdint>

namespace ZnUtils {

class RWSpinLock {
public:
  static constexpr uint32_t kReaderMask = 0xFFFFu;
  static constexpr uint32_t kWriter = 0x10000u;
  static constexpr uint32_t kWaitingWriter = 0x20000u;
  static constexpr uint32_t kWaitingMask = 0xFFFE0000u;
  /// Failed attempts between two yields.
  static constexpr int kSpinsBeforeYield = 20000;

  using Word = std::atomic<uint32_t>;

  // Operations on a caller's lock word.
  static void lockRead(Word &word) noexcept;
  static void unlockRead(Word &word) noexcept { word.fetch_sub(1, std::memory_order_release); }
  static void lockWrite(Word &word) noexcept;
  static void unlockWrite(Word &word) noexcept {
    word.fetch_sub(kWriter, std::memory_order_release);
  }

  // The same on this object's own word.
  void lockRead() noexcept { lockRead(word_); }
  void unlockRead() noexcept { unlockRead(word_); }
  void lockWrite() noexcept { lockWrite(word_); }
  void unlockWrite() noexcept { unlockWrite(word_); }

  uint32_t value() const noexcept { return word_.load(std::memory_order_relaxed); }
  Word &word() noexcept { return word_; }

private:
  Word word_{0};
};

/// Stores 0 and returns the pointer.
int *zeroInt(int *value) noexcept;
/// Exchanges the value with 0 atomically; returns the old value.
int atomicTake(int *value) noexcept;

} // namespace ZnUtils
