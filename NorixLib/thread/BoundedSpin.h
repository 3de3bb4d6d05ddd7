#pragma once
// Bounded busy waiting (library-internal): a thread that expects work or a
// result within microseconds spins for at most a fixed time before it
// blocks, so short gaps cost no sleep and wake-up while long waits still
// give the processor back. The spin pauses the processor and, after its
// first rounds, offers the processor to other runnable threads.

#include <atomic>
#include <cstdint>

#include "NorixLib/base/platform/TimeClock.h"

namespace Norix::Detail {

/// Tells the processor that the thread is spinning (cheaper for a sibling
/// hardware thread than a bare load loop). No system call.
inline void spinPause() noexcept {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield" ::: "memory");
#endif
}

class BoundedSpin {
public:
    explicit BoundedSpin(int64_t limitNanoseconds) noexcept : m_limit(limitNanoseconds) {}

    /// Pauses once; false once the limit has passed since the first call
    /// after construction or reset(). The clock is read every 64 rounds.
    bool spinOnce() noexcept {
        if ((++m_rounds & 63) == 0) {
            const int64_t now = Platform::monotonicNanoseconds();
            if (m_start < 0)
                m_start = now;
            else if (now - m_start > m_limit)
                return false;
        }
        // After the first rounds the processor is given away every other
        // round: on a loaded machine the thread that holds the awaited work
        // may be waiting for this very processor.
        if (m_rounds > 64 && (m_rounds & 1) == 0)
            Platform::yieldProcessor();
        else
            spinPause();
        return true;
    }
    void reset() noexcept {
        m_rounds = 0;
        m_start = -1;
    }

private:
    int64_t m_limit;
    int64_t m_start = -1;
    uint32_t m_rounds = 0;
};

/// Lock for critical sections of a few dozen instructions (the task
/// queues): waiters spin instead of sleeping in the kernel, and give the
/// processor away only when the holder seems to be descheduled.
class SpinLock {
public:
    void lock() noexcept {
        for (uint32_t rounds = 0;; ++rounds) {
            if (!m_locked.load(std::memory_order_relaxed) && !m_locked.exchange(true, std::memory_order_acquire))
                return;
            if (rounds >= 1024) {
                Platform::yieldProcessor();
                rounds = 0;
            } else {
                spinPause();
            }
        }
    }
    /// Takes the lock only when it is free, without writing to it otherwise.
    bool tryLock() noexcept {
        return !m_locked.load(std::memory_order_relaxed) && !m_locked.exchange(true, std::memory_order_acquire);
    }
    void unlock() noexcept { m_locked.store(false, std::memory_order_release); }

private:
    std::atomic<bool> m_locked{false};
};

/// How long an idle worker looks for new work, and an outside thread for a
/// task to finish, before blocking. Longer than a typical parallel loop, so
/// that the thread waiting for one sees its end at once and submits the next
/// while the workers are still looking: a sleeping waiter is woken tens of
/// microseconds late, and sleeping workers take a few hundred to wake. The
/// spin offers the processor away every other round, so on a loaded machine
/// it keeps little from the threads with work.
constexpr int64_t kIdleSpinNanoseconds = 3'000'000;

} // namespace Norix::Detail
