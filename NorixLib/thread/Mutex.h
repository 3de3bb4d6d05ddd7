#pragma once
// Plain and re-entrant locks, one pointer wide: the standard mutex lives in
// a separate norixMalloc block, so the exported layout never shows the
// platform object and moving hands over the pointer. Platform failures are
// thrown as std::system_error. A moved-from lock may only be destroyed or
// assigned to.

#include "NorixLib/base/Export.h"

namespace Norix {

class RecursiveMutex;

class NORIX_API Mutex {
public:
    /// Holds a Mutex or RecursiveMutex from construction until release() or
    /// destruction; a second release does nothing.
    class NORIX_API Guard {
    public:
        explicit Guard(Mutex& mutex);
        explicit Guard(RecursiveMutex& mutex);
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        ~Guard() { release(); }
        void release();

    private:
        void* m_block;
    };

    Mutex();
    Mutex(Mutex&& other) noexcept;
    Mutex& operator=(Mutex&& other) noexcept;
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;
    ~Mutex();

    void lock();
    /// True when the mutex was free and is now held; false when busy.
    bool tryLock();
    /// REQUIRES: the calling thread holds the mutex.
    void unlock();

protected:
    explicit Mutex(void* block) noexcept : m_block(block) {}
    void* m_block;
};

/// Re-entrant lock: the owner may lock again and unlocks as often as it locked.
class NORIX_API RecursiveMutex : private Mutex {
public:
    RecursiveMutex();
    RecursiveMutex(RecursiveMutex&& other) noexcept;
    RecursiveMutex& operator=(RecursiveMutex&& other) noexcept;
    ~RecursiveMutex();

    using Mutex::lock;
    using Mutex::tryLock;
    using Mutex::unlock;

private:
    friend class Mutex::Guard;
};

} // namespace Norix
