#pragma once
// Parallel loop over an index range by recursive halving: a task whose range
// is longer than the grain submits its upper half as a subtask and runs its
// lower half as its continuation, so the task that starts the loop finishes
// only when every index has been run or skipped. A piece no longer than the
// grain, or of one index, runs its indices in order. A body
// that throws sets the loop's cancel flag, so pieces that start later do
// nothing, and the exception reaches wait() on the starting task.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <typeinfo>
#include <utility>

#include "NorixLib/base/SharedPtr.h"
#include "NorixLib/thread/Scheduler.h"
#include "NorixLib/thread/Task.h"
#include "NorixLib/thread/TaskBlockPool.h"

namespace Norix::Detail {

/// Default loop-class identifier of a body type (never NO_TYPE_ID).
template <class Body>
uint64_t parallelForTypeId() {
    const uint64_t id = uint64_t(typeid(Body).hash_code()) ^ 0x5061724c6f6f7073ull;
    return id == Task::NO_TYPE_ID ? 0 : id;
}

/// Marks the calling thread's execution stack for the duration of a body call.
class ExecutionStackEntry {
public:
    ExecutionStackEntry(uint64_t typeId, int32_t level) : m_pushed(Scheduler::pushExecutionStack(typeId, level)) {}
    ExecutionStackEntry(const ExecutionStackEntry&) = delete;
    ExecutionStackEntry& operator=(const ExecutionStackEntry&) = delete;
    ~ExecutionStackEntry() {
        if (m_pushed)
            Scheduler::popExecutionStack();
    }

private:
    bool m_pushed;
};

template <class Index, class Body>
class ParallelForTask final : public FunctorTask<SharedPtr<Body>> {
    using Base = FunctorTask<SharedPtr<Body>>;

public:
    /// A piece of a loop; `workerIndex` is -1 for the task that starts it.
    ParallelForTask(SharedPtr<Body> body, Index begin, Index end, uint64_t grain, SharedPtr<std::atomic<bool>> cancel,
                    int32_t workerIndex, uint64_t typeId)
        : Base(std::move(body), typeId), m_begin(begin), m_end(end), m_grain(grain),
          m_cancel(cancel ? std::move(cancel) : makeSharedPtr<std::atomic<bool>>(false)), m_workerIndex(workerIndex) {}

    SharedPtr<Task> execute() override {
        if (m_cancel->load())
            return {};
        // A range of one index is never split: with a grain of 0 its upper
        // half would be the whole range again, without end.
        const uint64_t length = uint64_t(int64_t(m_end) - int64_t(m_begin));
        if (int64_t(m_end) - int64_t(m_begin) > 1 && length > m_grain) {
            const Index mid = Index(int64_t(m_begin) + (int64_t(m_end) - int64_t(m_begin)) / 2);
            const int32_t workerIndex = m_workerIndex != -1 ? m_workerIndex : this->getWorkerThreadIndex();
            Scheduler::getWorkerThreadScheduler()->submit(piece(mid, m_end, workerIndex), this->priority(),
                                                          this->nestingLevel());
            return piece(m_begin, mid, workerIndex);
        }
        if (m_workerIndex != -1)
            (void)this->getWorkerThreadIndex();
        try {
            for (Index i = m_begin; i < m_end; ++i) {
                const ExecutionStackEntry entry(this->taskTypeId(), this->nestingLevel());
                (*this->m_callable)(i);
            }
        } catch (...) {
            m_cancel->store(true);
            throw;
        }
        return {};
    }

private:
    SharedPtr<Task> piece(Index begin, Index end, int32_t workerIndex) const {
        return allocateSharedPtr<ParallelForTask, TaskBlockAllocator>(this->m_callable, begin, end, m_grain, m_cancel,
                                                                     workerIndex, this->taskTypeId());
    }

    Index m_begin;
    Index m_end;
    uint64_t m_grain;
    SharedPtr<std::atomic<bool>> m_cancel;
    int32_t m_workerIndex;
};

/// Submits the starting task of a loop over [begin, end) with nesting level
/// -2 and returns it; the caller waits on it.
template <class Index, class Body>
SharedPtr<Task> startParallelFor(Index begin, Index end, uint64_t grain, TaskPriority priority, Scheduler& scheduler,
                                 Body body, uint64_t typeId = parallelForTypeId<Body>()) {
    SharedPtr<Task> task = allocateSharedPtr<ParallelForTask<Index, Body>, TaskBlockAllocator>(
        makeSharedPtr<Body>(std::move(body)), begin, end, grain, SharedPtr<std::atomic<bool>>(), -1, typeId);
    scheduler.submit(task, priority, -2);
    return task;
}

/// Runs a loop and waits for it; throws the first failure of a piece.
template <class Index, class Body>
void parallelFor(Index begin, Index end, uint64_t grain, TaskPriority priority, Scheduler& scheduler, Body body,
                 uint64_t typeId = parallelForTypeId<Body>()) {
    startParallelFor(begin, end, grain, priority, scheduler, std::move(body), typeId)->wait();
}

} // namespace Norix::Detail
