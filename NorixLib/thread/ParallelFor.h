#pragma once
// Parallel loop over an index range in chunks of the grain: the starting
// task submits one helper task per further worker the chunks can keep busy
// (a loop of fewer chunks than workers runs on fewer threads), and it and
// the helpers take chunks from one shared counter until none is left, a
// few at a time while many are left. The
// helpers are subtasks of the starting task, so it finishes only when every
// index has been run or skipped. Helper tasks come from a per-thread pool of
// recycled blocks; chunks are handed out without any allocation. A body that
// throws sets the loop's cancel flag (chunks not yet taken are skipped) and
// the exception reaches wait() on the starting task.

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

/// What every task of one loop shares: the body, the cancel flag and the
/// chunks still to hand out. The starting task owns it; the helpers point at
/// it, which is safe because each helper is a subtask of the starting task
/// and holds it alive. Helpers thus touch no shared reference count.
template <class Body>
struct ParallelForLoop {
    ParallelForLoop(Body&& loopBody, int64_t chunkCount) : body(std::move(loopBody)), chunks(chunkCount) {}
    Body body;
    std::atomic<bool> cancel{false};
    const int64_t chunks;
    // Tasks taking chunks (the starting task and its helpers), set before
    // the helpers are submitted.
    int64_t takers = 1;
    // Index of the next chunk to hand out; apart from the fields read by
    // every body call, as every chunk taken changes it.
    alignas(64) std::atomic<int64_t> next{0};
};

/// Chunks taken at once from what is left: an eighth of each taker's share,
/// at least one, so a loop of many small chunks costs few counter changes
/// and the last ones still go out one at a time.
inline int64_t chunkBatch(int64_t left, int64_t takers) { return std::max<int64_t>(1, left / (takers * 8)); }

template <class Index, class Body>
class ParallelForTask final : public FunctorTask<ParallelForLoop<Body>*> {
    using Loop = ParallelForLoop<Body>;
    using Base = FunctorTask<Loop*>;

public:
    /// The starting task of a loop: owns the loop's state, worker index -1.
    ParallelForTask(SharedPtr<Loop> loop, Index begin, Index end, uint64_t grain, uint64_t typeId)
        : Base(loop.get(), typeId), m_owner(std::move(loop)), m_begin(begin), m_end(end), m_grain(grain),
          m_workerIndex(-1) {}
    /// A helper started by the worker with the given index.
    ParallelForTask(Loop* loop, Index begin, Index end, uint64_t grain, uint64_t typeId, int32_t workerIndex)
        : Base(loop, typeId), m_begin(begin), m_end(end), m_grain(grain), m_workerIndex(workerIndex) {}

    SharedPtr<Task> execute() override {
        Loop& loop = *this->m_callable;
        if (m_owner)
            startHelpers(loop);
        runChunks(loop);
        return {};
    }

private:
    /// Chunk size: the grain, at least one index.
    int64_t chunkLength() const { return m_grain == 0 ? 1 : int64_t(std::min<uint64_t>(m_grain, uint64_t(INT64_MAX))); }

    /// One helper per further worker the chunks can keep busy, each a
    /// subtask of this task: the loop finishes when every helper has.
    void startHelpers(Loop& loop) {
        if (loop.chunks <= 1 || loop.cancel.load(std::memory_order_relaxed))
            return;
        Scheduler* scheduler = Scheduler::getWorkerThreadScheduler();
        m_workerIndex = this->getWorkerThreadIndex();
        const int64_t workers = scheduler->parallelWorkerThreadsCount();
        const int64_t helpers = std::min<int64_t>(loop.chunks, workers) - 1;
        loop.takers = std::max<int64_t>(1, helpers + 1);
        for (int64_t k = 0; k < helpers; ++k)
            scheduler->submit(allocateSharedPtr<ParallelForTask, TaskBlockAllocator>(
                                  &loop, m_begin, m_end, m_grain, this->taskTypeId(), m_workerIndex),
                              this->priority(), this->nestingLevel());
    }

    /// The body over one chunk. Kept out of the chunk loop: inlined there,
    /// the chunk loop's own state left too few registers for the body, which
    /// then spilled and reloaded them at every index.
    [[gnu::noinline]] static void runRange(Body& body, Index first, Index stop) {
        for (Index i = first; i < stop; ++i)
            body(i);
    }

    /// Takes chunks until none is left or the loop is cancelled.
    void runChunks(Loop& loop) {
        if (loop.next.load(std::memory_order_relaxed) >= loop.chunks)
            return;
        if (m_workerIndex != -1)
            (void)this->getWorkerThreadIndex();
        const int64_t length = chunkLength();
        try {
            // One mark for all chunks: every body call sees the same stack
            // as with a mark per call, without the per-index cost.
            ExecutionStackEntry entry(this->taskTypeId(), this->nestingLevel());
            while (!loop.cancel.load(std::memory_order_relaxed)) {
                const int64_t seen = loop.next.load(std::memory_order_relaxed);
                if (seen >= loop.chunks)
                    break;
                const int64_t batch = chunkBatch(loop.chunks - seen, loop.takers);
                const int64_t start = loop.next.fetch_add(batch, std::memory_order_relaxed);
                const int64_t end = std::min(loop.chunks, start + batch);
                for (int64_t chunk = start; chunk < end && !loop.cancel.load(std::memory_order_relaxed); ++chunk) {
                    const int64_t first = int64_t(m_begin) + chunk * length;
                    runRange(loop.body, Index(first), Index(std::min<int64_t>(int64_t(m_end), first + length)));
                }
            }
        } catch (...) {
            loop.cancel.store(true);
            throw;
        }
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
    const int64_t count = std::max<int64_t>(0, int64_t(end) - int64_t(begin));
    const int64_t length = grain == 0 ? 1 : int64_t(std::min<uint64_t>(grain, uint64_t(INT64_MAX)));
    auto loop = makeSharedPtr<ParallelForLoop<Body>>(std::move(body), count / length + (count % length != 0));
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
