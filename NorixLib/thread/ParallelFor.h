#pragma once
// Parallel loop over an index range by recursive halving: a task longer
// than the grain submits its upper half as a subtask and goes on with its
// lower half itself, until what is left fits the grain and runs in place; so
// the starting task finishes only when every index has been run or skipped.
// The pieces' tasks come from a per-thread pool of recycled blocks, not from
// the heap. A body that throws sets the loop's cancel flag (later pieces do
// nothing) and the exception reaches wait() on the starting task.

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

/// What every piece of one loop shares: the body and the cancel flag. The
/// starting task owns it; the pieces point at it, which is safe because
/// each piece holds its parent, and so the starting task, alive. Pieces thus
/// touch no shared reference count when they are made and destroyed.
template <class Body>
struct ParallelForLoop {
    explicit ParallelForLoop(Body&& loopBody) : body(std::move(loopBody)) {}
    Body body;
    std::atomic<bool> cancel{false};
};

template <class Index, class Body>
class ParallelForTask final : public FunctorTask<ParallelForLoop<Body>*> {
    using Loop = ParallelForLoop<Body>;
    using Base = FunctorTask<Loop*>;

public:
    /// The starting task of a loop: owns the loop's state, worker index -1.
    ParallelForTask(SharedPtr<Loop> loop, Index begin, Index end, uint64_t grain, uint64_t typeId)
        : Base(loop.get(), typeId), m_owner(std::move(loop)), m_begin(begin), m_end(end), m_grain(grain),
          m_workerIndex(-1) {}
    /// A piece split off by the worker with the given index.
    ParallelForTask(Loop* loop, Index begin, Index end, uint64_t grain, uint64_t typeId, int32_t workerIndex)
        : Base(loop, typeId), m_begin(begin), m_end(end), m_grain(grain), m_workerIndex(workerIndex) {}

    SharedPtr<Task> execute() override {
        // Splitting in place of a continuation per half: the pending upper
        // halves are subtasks of this task, so it finishes after all of them
        // as the chain of continuations did.
        Loop& loop = *this->m_callable;
        while (!loop.cancel.load(std::memory_order_relaxed)) {
            const int64_t length = int64_t(m_end) - int64_t(m_begin);
            if (length <= 1 || uint64_t(length) <= m_grain) // a grain of 0 still ends at single indices
                return runPiece(loop);
            const Index mid = Index(m_begin + (m_end - m_begin) / 2);
            if (m_workerIndex == -1)
                m_workerIndex = this->getWorkerThreadIndex();
            Scheduler::getWorkerThreadScheduler()->submit(
                allocateSharedPtr<ParallelForTask, TaskBlockAllocator>(&loop, mid, m_end, m_grain, this->taskTypeId(),
                                                                       m_workerIndex),
                this->priority(), this->nestingLevel());
            m_end = mid;
        }
        return {};
    }

private:
    SharedPtr<Task> runPiece(Loop& loop) {
        if (m_workerIndex != -1)
            (void)this->getWorkerThreadIndex();
        try {
            // One mark for the whole piece: every body call sees the same
            // stack as with a mark per call, without the per-index cost.
            ExecutionStackEntry entry(this->taskTypeId(), this->nestingLevel());
            for (Index i = m_begin; i < m_end; ++i)
                loop.body(i);
        } catch (...) {
            loop.cancel.store(true);
            throw;
        }
        return {};
    }

    SharedPtr<Loop> m_owner; // set on the starting task only
    Index m_begin;
    Index m_end;
    uint64_t m_grain;
    int32_t m_workerIndex;
};

/// Submits the starting task of a loop over [begin, end) with nesting level
/// -2 and returns it; the caller waits on it.
template <class Index, class Body>
SharedPtr<Task> startParallelFor(Index begin, Index end, uint64_t grain, TaskPriority priority, Scheduler& scheduler,
                                 Body body, uint64_t typeId = parallelForTypeId<Body>()) {
    auto loop = makeSharedPtr<ParallelForLoop<Body>>(std::move(body));
    SharedPtr<Task> task = allocateSharedPtr<ParallelForTask<Index, Body>, TaskBlockAllocator>(std::move(loop), begin,
                                                                                              end, grain, typeId);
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
