#pragma once
// Parallel loop over an index range by recursive halving: a task longer
// than the grain submits its upper half as a subtask and continues with its
// lower half, so the starting task finishes only when every index has been
// run or skipped. A body that throws sets the loop's cancel flag (later
// pieces do nothing) and the exception reaches wait() on the starting task.

#include <atomic>
#include <cstdint>
#include <typeinfo>
#include <utility>

#include "NorixLib/base/SharedPtr.h"
#include "NorixLib/thread/Scheduler.h"
#include "NorixLib/thread/Task.h"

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
    ParallelForTask(SharedPtr<Body> body, Index begin, Index end, uint64_t grain, uint64_t typeId,
                    SharedPtr<std::atomic<bool>> cancelFlag = {}, int32_t workerIndex = -1)
        : Base(std::move(body), typeId), m_begin(begin), m_end(end), m_grain(grain),
          m_cancel(cancelFlag ? std::move(cancelFlag) : makeSharedPtr<std::atomic<bool>>(false)),
          m_workerIndex(workerIndex) {}

    SharedPtr<Task> execute() override {
        if (m_cancel->load(std::memory_order_relaxed))
            return {};
        const int64_t length = int64_t(m_end) - int64_t(m_begin);
        if (length > 1 && uint64_t(length) > m_grain) { // a grain of 0 still ends at single indices
            const Index mid = Index(m_begin + (m_end - m_begin) / 2);
            const int32_t workerIndex = m_workerIndex != -1 ? m_workerIndex : this->getWorkerThreadIndex();
            auto upper = makeSharedPtr<ParallelForTask>(this->m_callable, mid, m_end, m_grain, this->taskTypeId(),
                                                        m_cancel, workerIndex);
            Scheduler::getWorkerThreadScheduler()->submit(upper, this->priority(), this->nestingLevel());
            return makeSharedPtr<ParallelForTask>(this->m_callable, m_begin, mid, m_grain, this->taskTypeId(),
                                                  m_cancel, workerIndex);
        }
        if (m_workerIndex != -1)
            (void)this->getWorkerThreadIndex();
        try {
            // One mark for the whole piece: every body call sees the same
            // stack as with a mark per call, without the per-index cost.
            ExecutionStackEntry entry(this->taskTypeId(), this->nestingLevel());
            for (Index i = m_begin; i < m_end; ++i)
                (*this->m_callable)(i);
        } catch (...) {
            m_cancel->store(true);
            throw;
        }
        return {};
    }

private:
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
    auto shared = makeSharedPtr<Body>(std::move(body));
    SharedPtr<Task> task = makeSharedPtr<ParallelForTask<Index, Body>>(std::move(shared), begin, end, grain, typeId);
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
