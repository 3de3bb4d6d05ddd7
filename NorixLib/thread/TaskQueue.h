#pragma once
// Ring buffer of tasks with its own spin lock (library-internal). Entry i lives
// at buffer position (head + i) mod capacity; capacity is 0 or a power of two.

#include <atomic>
#include <cstdint>
#include <memory>

#include "NorixLib/base/SharedPtr.h"
#include "NorixLib/thread/BoundedSpin.h"
#include "NorixLib/thread/Task.h"

namespace Norix::Detail {

class alignas(64) TaskQueue {
public:
    using Filter = bool (*)(const Task& candidate);

    void pushBack(SharedPtr<Task> task);
    /// The entry nearest the back that passes the filter (null: any).
    SharedPtr<Task> takeBack(Filter filter);
    /// The entry nearest the front that passes the filter (null: any).
    SharedPtr<Task> takeFront(Filter filter);
    /// As takeFront, but empty at once when another thread holds the queue:
    /// thieves that race for one task do not line up on its lock.
    SharedPtr<Task> tryTakeFront(Filter filter);

private:
    SharedPtr<Task>& at(int32_t index) { return m_buffer[(m_head + index) & (m_capacity - 1)]; }
    SharedPtr<Task> removeAt(int32_t index);
    /// REQUIRES: the lock held.
    SharedPtr<Task> takeFrontLocked(Filter filter);

    std::unique_ptr<SharedPtr<Task>[]> m_buffer;
    int32_t m_capacity = 0;
    int32_t m_head = 0;
    // Changed under the lock; read without it to pass over empty queues
    // without touching their lock.
    std::atomic<int32_t> m_count{0};
    SpinLock m_lock;
};

} // namespace Norix::Detail
