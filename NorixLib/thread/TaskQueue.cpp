#include "NorixLib/thread/TaskQueue.h"

#include <algorithm>
#include <utility>

namespace Norix::Detail {

void TaskQueue::pushBack(SharedPtr<Task> task) {
    Mutex::Guard guard(m_mutex);
    if (m_count == m_capacity) {
        const int32_t capacity = std::max(16, 2 * m_capacity);
        auto buffer = std::make_unique<SharedPtr<Task>[]>(size_t(capacity));
        for (int32_t i = 0; i < m_count; ++i)
            buffer[i] = std::move(at(i));
        m_buffer = std::move(buffer);
        m_capacity = capacity;
        m_head = 0;
    }
    at(m_count) = std::move(task);
    ++m_count;
}

SharedPtr<Task> TaskQueue::removeAt(int32_t index) {
    if (index == 0) {
        SharedPtr<Task> task = std::move(at(0));
        m_head = (m_head + 1) & (m_capacity - 1);
        --m_count;
        return task;
    }
    if (index != m_count - 1)
        at(index).swap(at(m_count - 1));
    SharedPtr<Task> task = std::move(at(m_count - 1));
    --m_count;
    return task;
}

SharedPtr<Task> TaskQueue::takeBack(Filter filter) {
    Mutex::Guard guard(m_mutex);
    for (int32_t i = m_count - 1; i >= 0; --i) {
        if (filter == nullptr || filter(*at(i)))
            return removeAt(i);
    }
    return {};
}

SharedPtr<Task> TaskQueue::takeFront(Filter filter) {
    Mutex::Guard guard(m_mutex);
    for (int32_t i = 0; i < m_count; ++i) {
        if (filter == nullptr || filter(*at(i)))
            return removeAt(i);
    }
    return {};
}

} // namespace Norix::Detail
