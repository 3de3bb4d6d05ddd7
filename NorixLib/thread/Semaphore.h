#pragma once
// Counting semaphore, one pointer wide: count and optional maximum under a
// mutex, waiters on a condition variable. Every operation is thread-safe.

#include <cstdint>

#include "NorixLib/base/Export.h"

namespace Norix {

class NORIX_API Semaphore {
public:
    /// count 0, no maximum.
    Semaphore();
    /// Throws Norix::Exception "Invalid initial arguments to Semaphore." when
    /// initial < 0, maximum < 0, or 0 < maximum < initial. Maximum 0 = no bound.
    Semaphore(int32_t initial, int32_t maximum);
    Semaphore(Semaphore&& other) noexcept;
    Semaphore& operator=(Semaphore&& other) noexcept;
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;
    ~Semaphore();

    /// Takes one pass. timeout 0 waits without limit (true); > 0 waits until
    /// the deadline; < 0 does not wait. Returns whether a pass was taken.
    bool passOrWait(int64_t timeoutMilliseconds);
    /// Takes a pass when one is available; never waits.
    bool tryPass();
    /// Adds a pass and wakes one waiter; false (no change) at the maximum.
    bool signal();

private:
    void* m_block;
};

} // namespace Norix
