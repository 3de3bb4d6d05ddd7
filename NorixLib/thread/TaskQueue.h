#pragma once
// Ring buffer of tasks with its own lock (library-internal). Entry i lives
// at buffer position (head + i) mod capacity; capacity is 0 or a power of two.

#include <cstdint>
#include <memory>

#include "NorixLib/base/SharedPtr.h"
#include "NorixLib/thread/Mutex.h"
#include "NorixLib/thread/Task.h"

namespace Norix::Detail {

class TaskQueue {
public:
    using Filter = bool (*)(const Task& candidate);

    void pushBack(SharedPtr<Task> task);
    /// The entry nearest the back that passes the filter (null: any).
    SharedPtr<Task> takeBack(Filter filter);
    /// The entry nearest the front that passes the filter (null: any).
    SharedPtr<Task> takeFront(Filter filter);

private:
    SharedPtr<Task>& at(int32_t index) { return m_buffer[(m_head + index) & (m_capacity - 1)]; }
    SharedPtr<Task> removeAt(int32_t index);

    std::unique_ptr<SharedPtr<Task>[]> m_buffer;
    int32_t m_capacity = 0;
    int32_t m_head = 0;
    int32_t m_count = 0;
    Mutex m_mutex;
};

} // namespace Norix::Detail
