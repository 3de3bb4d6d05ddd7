#pragma once
// The library's thread pool: one worker per logical processor running
// Tasks by priority with work stealing. Each worker has five own queues
// (taken last-in first-out, stolen first-in first-out); tasks submitted
// from outside the pool go to five shared queues. A worker that waits for a
// task helps with other tasks that cannot deadlock against the work it is
// inside of. Threads start on first use.
//
// Changing the parallel limit and shutdown() wait until no worker is busy:
// never call them from inside a task of the same scheduler.

#include <atomic>
#include <cstdint>

#include "NorixLib/base/Export.h"
#include "NorixLib/base/Function.h"
#include "NorixLib/base/Optional.h"
#include "NorixLib/base/SharedPtr.h"
#include "NorixLib/base/Stack.h"
#include "NorixLib/string/String.h"
#include "NorixLib/thread/Mutex.h"
#include "NorixLib/thread/Task.h"
#include "NorixLib/thread/ThreadHandle.h"

namespace Norix {

enum class SchedulerWorkerThreadPriority : int32_t {
    Idle = -2,
    BelowNormal = -1,
    Normal = 0,
    AboveNormal = 1,
    Highest = 2,
};

class NORIX_API Scheduler {
public:
    /// "_NORIX_Scheduler_WorkerThread", Normal priority, no parallel limit.
    Scheduler();
    Scheduler(const String& name, SchedulerWorkerThreadPriority priority, Optional<int> parallelWorkerCount);
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;
    /// shutdown(), then stops and joins the workers; tasks still queued are
    /// cancelled and their units completed, so their parents finish.
    ~Scheduler();

    /// Every task taken from a queue from now on is cancelled instead of
    /// run; returns once no worker is busy. Workers keep running.
    void shutdown();

    /// Queues the task; nesting level -2 means one deeper than the caller's
    /// execution stack. From a worker of this scheduler the task becomes a
    /// subtask of the running task and runs at least at its priority.
    void submit(const SharedPtr<Task>& task, TaskPriority priority = TaskPriority::Normal, int32_t nestingLevel = -2);

    /// On a worker: runs queued tasks of higher priority than the current one.
    static void yieldToHigherTasksPriority();
    /// On a worker: runs at most one task the waiting worker may run.
    static bool helpWhileWaiting();

    static bool isWorkerThread();
    static Scheduler* getWorkerThreadScheduler();
    static Optional<int> getWorkerThreadIndex();
    /// The calling worker's scheduler, else the thread's default, else the global one.
    static Scheduler& getDefaultScheduler();
    /// Refused (false) on worker threads.
    static bool setDefaultScheduler(Scheduler& scheduler);
    /// The global scheduler; throws Norix::Exception when the library has not started it.
    static Scheduler& highPriorityInstance();

    /// Marks the calling thread as running a loop body of the given class;
    /// false (nothing pushed) when the top entry is the same pair.
    static bool pushExecutionStack(uint64_t taskTypeId, int32_t level);
    static void popExecutionStack();
    /// Level of the top entry; -1 when the stack is empty.
    static int32_t getCurrentTaskNestingLevel();

    int32_t maxParallelWorkerThreadsCount();
    int32_t parallelWorkerThreadsCount();
    /// limit = max(1, min(n, worker count)).
    void setParallelWorkerThreadsCount(int32_t n);
    void resetParallelWorkerThreadsCount();
    /// limit = 0: no worker takes new work. Returns the previous limit.
    int32_t suspend();
    void setWorkerThreadsPriority(SchedulerWorkerThreadPriority priority);
    SchedulerWorkerThreadPriority workerThreadsPriority();

    /// Whether the workers exist (the state is made on first use).
    bool isInitialized() const { return m_data.load(std::memory_order_acquire) != nullptr; }
    /// Handles of the worker threads in index order (creates the state).
    Stack<ThreadHandle> workerThreads();

    /// The "Scheduler" start-up item.
    static void startGlobalSchedulerModule();
    static void stopGlobalSchedulerModule();

private:
    Detail::SchedulerData& data();

    String m_name;
    SchedulerWorkerThreadPriority m_priority;
    Optional<int> m_parallelWorkerCount;
    Mutex m_creationMutex;
    std::atomic<Detail::SchedulerData*> m_data{nullptr};
};

} // namespace Norix
