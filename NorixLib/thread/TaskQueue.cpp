/*
 * Keeps tasks in a growable ring that is filled at the back and emptied from either end,
 * optionally through a filter. The public takes read the count without the lock first, so an empty
 * queue costs no locking; they then search under the lock and pass the index found to removeAt.
 */
#include "NorixLib/thread/TaskQueue.h"

#include <algorithm>
#include <mutex>
#include <utility>

namespace Norix::Detail {

void TaskQueue::pushBack(SharedPtr<Task> task) {
    std::lock_guard guard(m_lock);
    const int32_t count = m_count.load(std::memory_order_relaxed);
    if (count == m_capacity) {
        // Capacity goes 0, 16, 32, 64: the index mask in at() works only for powers of two.
        const int32_t capacity = std::max(16, 2 * m_capacity);
        auto buffer = std::make_unique<SharedPtr<Task>[]>(size_t(capacity));
        // Must run before head and capacity change, because at() still reads the old ring; entry 0
        // lands at position 0.
        for (int32_t i = 0; i < count; ++i)
            buffer[i] = std::move(at(i));
        m_buffer = std::move(buffer);
        m_capacity = capacity;
        m_head = 0;
    }
    at(count) = std::move(task);
    m_count.store(count + 1, std::memory_order_relaxed);
}

// REQUIRES: the lock held and 0 <= index < count. The last entry fills a gap in the middle, so
// order can change: taking B from A B C D leaves A D C.
SharedPtr<Task> TaskQueue::removeAt(int32_t index) {
    const int32_t count = m_count.load(std::memory_order_relaxed);
    m_count.store(count - 1, std::memory_order_relaxed);
    if (index == 0) {
        SharedPtr<Task> task = std::move(at(0));
        m_head = (m_head + 1) & (m_capacity - 1);
        return task;
    }
    if (index != count - 1)
        at(index).swap(at(count - 1));
    return std::move(at(count - 1));
}

SharedPtr<Task> TaskQueue::takeBack(Filter filter) {
    if (m_count.load(std::memory_order_relaxed) == 0)
        return {};
    std::lock_guard guard(m_lock);
    for (int32_t i = m_count.load(std::memory_order_relaxed) - 1; i >= 0; --i) {
        if (filter == nullptr || filter(*at(i)))
            return removeAt(i);
    }
    return {};
}

SharedPtr<Task> TaskQueue::takeFrontLocked(Filter filter) {
    const int32_t count = m_count.load(std::memory_order_relaxed);
    for (int32_t i = 0; i < count; ++i) {
        if (filter == nullptr || filter(*at(i)))
            return removeAt(i);
    }
    return {};
}

SharedPtr<Task> TaskQueue::takeFront(Filter filter) {
    if (m_count.load(std::memory_order_relaxed) == 0)
        return {};
    std::lock_guard guard(m_lock);
    return takeFrontLocked(filter);
}

SharedPtr<Task> TaskQueue::tryTakeFront(Filter filter) {
    if (m_count.load(std::memory_order_relaxed) == 0 || !m_lock.tryLock())
        return {};
    std::lock_guard guard(m_lock, std::adopt_lock);
    return takeFrontLocked(filter);
}

} // namespace Norix::Detail
