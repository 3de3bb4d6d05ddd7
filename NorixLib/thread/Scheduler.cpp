/*
 * Runs tasks by priority on one worker thread per logical processor, started on the first call
 * that needs them. A task submitted from inside another task goes to that worker's own queue and
 * becomes its subtask; others go to a shared queue. Workers take from their own queue, then from
 * other workers, then from the shared queue, and sleep while the total count of queued tasks is 0.
 * A worker that waits inside a task can run further tasks meanwhile, limited by its thread's
 * execution stack. Shutdown turns running into cancelling; the destructor then joins the threads
 * and cancels what is still queued.
 */
#include "NorixLib/thread/Scheduler.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "NorixLib/base/StopException.h"
#include "NorixLib/base/platform/ThreadPlatform.h"
#include "NorixLib/base/platform/TimeClock.h"
#include "NorixLib/common/ElapsedTime.h"
#include "NorixLib/common/Exception.h"
#include "NorixLib/common/StartupTable.h"
#include "NorixLib/string/StringUtils.h"
#include "NorixLib/thread/BoundedSpin.h"
#include "NorixLib/thread/TaskQueue.h"
#include "NorixLib/thread/Thread.h"
#include "NorixLib/thread/ThreadUtils.h"

namespace Norix {

namespace Detail {

constexpr int kPriorityCount = 5;

// State of one worker thread, on cache lines of its own. The queues are indexed by priority, and
// other workers may steal from them. `current` is the task being run, or the innermost one when a
// waiting task runs others.
struct alignas(64) SchedulerWorker {
    std::unique_ptr<TaskQueue> queues[kPriorityCount];
    int32_t index = -1;
    SharedPtr<Task> current;
    Scheduler* scheduler = nullptr;
    SchedulerData* data = nullptr;
};

// Everything the worker threads share. m_mutex guards m_busy and m_appliedPriority and orders the
// sleeping and waking of workers; the atomics can be read without it.
class SchedulerData {
public:
    SchedulerData(Scheduler& owner, const String& name);
    ~SchedulerData();

    void start(SchedulerWorkerThreadPriority priority, const Optional<int>& parallelWorkerCount);
    void submit(const SharedPtr<Task>& task, TaskPriority priority, int32_t level);
    bool runNextTask(SchedulerWorker& worker, int minPriority, bool filtered);
    int32_t changeParallelLimit(int32_t limit);
    void setWorkerThreadsPriority(SchedulerWorkerThreadPriority priority);
    void shutdown();

    int32_t workerCount() const { return int32_t(m_workers.size()); }
    int32_t parallelLimit() const { return m_parallelLimit.load(); }
    SchedulerWorkerThreadPriority appliedPriority() {
        std::lock_guard lock(m_mutex);
        return m_appliedPriority;
    }
    Stack<ThreadHandle> threadHandles() const {
        Stack<ThreadHandle> handles;
        for (const Thread& thread : m_threads)
            handles.add(thread.handle());
        return handles;
    }

private:
    void workerThreadMain(SchedulerWorker& worker);
    /// Sleeps until there is work for the worker; false when the pool stops.
    bool waitForWork(SchedulerWorker& worker);
    /// Runs tasks while there are any, then keeps looking for a short while.
    void runUntilIdle(SchedulerWorker& worker);
    // Waits on m_idle (its mutex held) until no worker is busy.
    void waitUntilNoWorkerBusy(std::unique_lock<std::mutex>& lock);
    SharedPtr<Task> findTask(SchedulerWorker& worker, int priority, TaskQueue::Filter filter);
    bool calledFromOwnWorker() const;

    Scheduler& m_owner;
    String m_name;
    SchedulerWorkerThreadPriority m_appliedPriority = SchedulerWorkerThreadPriority::Normal;
    // Cache lines apart: the queued counts change with every task, the
    // flags below are read in every idle worker's loop and rarely change.
    alignas(64) std::atomic<int64_t> m_queued[kPriorityCount] = {};
    // Tasks queued at any priority. Workers sleep only while it is 0, and
    // the submit that raises it from 0 wakes them all.
    std::atomic<int64_t> m_queuedAll{0};
    alignas(64) std::mutex m_mutex;
    // Workers wait on m_work for work or for a larger parallel limit.
    std::condition_variable m_work;
    // Notified each time a worker goes to sleep; waitUntilNoWorkerBusy checks m_busy again on each
    // wake.
    std::condition_variable m_idle;
    // Workers not asleep in waitForWork, including those whose thread has not got there yet.
    int32_t m_busy = 0;
    alignas(64) TaskQueue m_shared[kPriorityCount];
    // Changed under m_mutex; the workers' hot loops read them without it.
    alignas(64) std::atomic<int32_t> m_parallelLimit{0};
    // m_stop ends the worker loops and is set by the destructor. m_cancel leaves the workers
    // running but makes them cancel tasks instead of running them; it is not reset.
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_cancel{false};
    // Threads waiting for every worker to go idle (a limit change, a
    // shutdown): idle workers stop looking for work at once rather than at
    // the end of their look.
    std::atomic<int32_t> m_idleWanted{0};
    // Filled before the first thread starts and left unchanged afterwards, so findTask may index
    // it without a lock.
    alignas(64) std::vector<std::unique_ptr<SchedulerWorker>> m_workers;
    Stack<Thread> m_threads;
};

} // namespace Detail

namespace {

struct ExecutionEntry {
    uint64_t typeId;
    int32_t level;
};

// Set for as long as a worker's main loop runs and null on other threads, so it also answers
// whether the caller is a worker.
thread_local Detail::SchedulerWorker* t_worker = nullptr;
thread_local Scheduler* t_defaultScheduler = nullptr;
thread_local Stack<ExecutionEntry> t_executionStack;

Scheduler* g_globalScheduler = nullptr;

// Decides whether a waiting thread may run the candidate on top of what it has already begun. The
// level must be above every level on the stack, and the type must not be there already. With
// levels 0 and 1 on the stack, a level 1 task is refused, while a level 2 task passes unless its
// type id matches an entry. An empty stack lets everything through.
bool canRunWhileWaiting(const Task& candidate) {
    const uint64_t id = candidate.taskTypeId();
    for (const ExecutionEntry& entry : t_executionStack) {
        if (candidate.nestingLevel() <= entry.level)
            return false;
        if (id != Task::NO_TYPE_ID && id == entry.typeId)
            return false;
    }
    return true;
}

int32_t platformPriority(SchedulerWorkerThreadPriority priority) {
    switch (priority) {
    case SchedulerWorkerThreadPriority::Idle: return -15;
    case SchedulerWorkerThreadPriority::BelowNormal: return -1;
    case SchedulerWorkerThreadPriority::Normal: return 0;
    case SchedulerWorkerThreadPriority::AboveNormal: return 1;
    case SchedulerWorkerThreadPriority::Highest: return 2;
    }
    Detail::throwStopException("thread/Scheduler", 159);
}

} // namespace

namespace Detail {

SchedulerData::SchedulerData(Scheduler& owner, const String& name) : m_owner(owner), m_name(name) {}

void SchedulerData::start(SchedulerWorkerThreadPriority priority, const Optional<int>& parallelWorkerCount) {
    const int32_t n = getLogicalProcessorCount();
    // Each worker counts as busy until its first waitForWork, so a limit change at the end of
    // start() also waits for all threads to get that far.
    m_busy = n;
    m_parallelLimit = n;
    // All workers are built before any thread starts, because a running worker looks into the
    // queues of the others.
    for (int32_t i = 0; i < n; ++i) {
        auto worker = std::make_unique<SchedulerWorker>();
        for (auto& queue : worker->queues)
            queue = std::make_unique<TaskQueue>();
        worker->index = i;
        worker->scheduler = &m_owner;
        worker->data = this;
        m_workers.push_back(std::move(worker));
    }
    for (int32_t i = 0; i < n; ++i) {
        SchedulerWorker* worker = m_workers[size_t(i)].get();
        try {
            m_threads.add(Thread(Thread::Params{String(), 8'388'608}, [this, worker] { workerThreadMain(*worker); }));
        } catch (...) {
            // Workers that never started are not busy; the rest see stop.
            std::lock_guard lock(m_mutex);
            // With n = 8 and a failure at i = 3, five workers never started and are taken off.
            // Otherwise the shutdown() that Scheduler::data calls next would wait forever for
            // m_busy to reach 0.
            m_busy -= n - i;
            throw;
        }
    }
    assignThreadsToProcessors(threadHandles());
    setWorkerThreadsPriority(priority);
    // Clamped to 1..n: with n = 8, a request for 0 gives 1 and a request for 20 gives 8.
    if (parallelWorkerCount.hasValue())
        changeParallelLimit(std::max(1, std::min(*parallelWorkerCount, n)));
}

SchedulerData::~SchedulerData() {
    {
        // Set under the mutex so that a worker between its check and its sleep cannot miss the
        // notification.
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_work.notify_all();
    // The threads must be gone before the queues are drained and the workers freed, as they use
    // both.
    for (Thread& thread : m_threads)
        thread.join();
    // Cancel what is left. Completing each unit lets parents and waiters of
    // the cancelled work finish instead of waiting forever.
    auto drain = [](TaskQueue& queue) {
        while (SharedPtr<Task> task = queue.takeBack(nullptr)) {
            task->cancel();
            task->decrementPending();
        }
    };
    for (auto& queue : m_shared)
        drain(queue);
    for (auto& worker : m_workers)
        for (auto& queue : worker->queues)
            drain(*queue);
}

bool SchedulerData::calledFromOwnWorker() const { return t_worker != nullptr && t_worker->data == this; }

void SchedulerData::workerThreadMain(SchedulerWorker& worker) {
    threadSetupFloats();
    Platform::setCurrentThreadBackgroundMode(true);
    {
        // The priority applied so far, not plain Normal: a worker that starts
        // after setWorkerThreadsPriority must not undo it.
        std::lock_guard lock(m_mutex);
        Platform::setThreadPriority(Platform::currentThreadRecord(), platformPriority(m_appliedPriority));
    }
    fixThreadPowerManagement(ThreadHandle{Platform::currentThreadRecord()});
    t_worker = &worker;
    bool named = false;
    while (waitForWork(worker)) {
        // The name is set when the worker first wakes for work; worker 3 gets the suffix _03.
        if (!named) {
            String name = m_name;
            name << u"_" << Str::leftPad(worker.index, 2, u'0');
            setThreadName(name);
            named = true;
        }
        runUntilIdle(worker);
    }
    t_worker = nullptr;
}

// m_busy is lowered only around the sleep, so it reaches 0 exactly when all workers wait here. A
// limit of 3 lets workers 0 to 2 wake for work, and a limit of 0 lets none.
bool SchedulerData::waitForWork(SchedulerWorker& worker) {
    std::unique_lock lock(m_mutex);
    if (m_stop)
        return false;
    --m_busy;
    m_idle.notify_all();
    // The count is read under the mutex that the submit raising it from 0
    // takes before it wakes the workers, so no wake-up is lost.
    m_work.wait(lock, [&] { return m_stop || (m_queuedAll.load() > 0 && worker.index < m_parallelLimit); });
    ++m_busy;
    return !m_stop;
}

void SchedulerData::runUntilIdle(SchedulerWorker& worker) {
    // Runs tasks while any is queued; with none left it keeps looking for a
    // short while before it sleeps, so back-to-back loops wake nobody.
    BoundedSpin spin(kIdleSpinNanoseconds);
    // The limit is read again each round, so a worker now outside it goes back to sleep after its
    // current task.
    while (!m_stop.load(std::memory_order_relaxed) && worker.index < m_parallelLimit.load()) {
        if (m_queuedAll.load() > 0) {
            // Counted work that is not in a queue yet (or taken but not yet
            // counted off) keeps the worker looking, giving the processor
            // away now and then, for as long as the count says so.
            if (runNextTask(worker, 0, false) || !spin.spinOnce())
                spin.reset();
        } else if (m_idleWanted.load(std::memory_order_relaxed) > 0 || !spin.spinOnce()) {
            break;
        }
    }
}

// The total count rises before the push and the count per priority after it. A worker that looks
// in between may find nothing, but the total keeps it looking until the task shows up.
void SchedulerData::submit(const SharedPtr<Task>& task, TaskPriority priority, int32_t level) {
    // Raising the count from 0 wakes every sleeping worker; the mutex, held
    // until the task is queued, orders the wake after a worker's check.
    std::unique_lock<std::mutex> lock;
    if (m_queuedAll.fetch_add(1) == 0) {
        lock = std::unique_lock(m_mutex);
        m_work.notify_all();
    }
    // Level -2 asks for one level below the caller's innermost body: 0 on an empty stack, 2 when
    // the top entry has level 1.
    if (level == -2)
        level = t_executionStack.isEmpty() ? 0 : t_executionStack.back().level + 1;
    task->setNestingLevel(level);
    if (calledFromOwnWorker() && t_worker->current) {
        const SharedPtr<Task>& current = t_worker->current;
        // A subtask never ranks below the task that submits it: priority 0 submitted from a task
        // of priority 1 is queued at 1.
        const TaskPriority effective = std::max(current->priority(), priority);
        // Counted before the push, since another worker could otherwise take and finish the
        // subtask before its parent knows of it.
        current->addPendingSubtask();
        task->setParentIfNone(current);
        task->setPriority(effective);
        t_worker->queues[int(effective)]->pushBack(task);
    } else {
        task->setPriority(priority);
        m_shared[int(priority)].pushBack(task);
    }
    m_queued[int(task->priority())].fetch_add(1);
}

// Looks for a task of one priority. The worker takes from the back of its own queue, its newest
// task, while thieves take from the front, away from the owner's end. The search starts at the
// next worker, so thieves spread out: with a limit of 4, worker 2 tries 3, 0 and 1.
SharedPtr<Task> SchedulerData::findTask(SchedulerWorker& worker, int priority, TaskQueue::Filter filter) {
    if (SharedPtr<Task> task = worker.queues[priority]->takeBack(filter))
        return task;
    const int32_t limit = m_parallelLimit.load();
    if (limit > 1) {
        for (int32_t k = 1; k < limit; ++k) {
            SchedulerWorker& victim = *m_workers[size_t((worker.index + k) % limit)];
            if (&victim == &worker)
                continue;
            if (SharedPtr<Task> task = victim.queues[priority]->tryTakeFront(filter))
                return task;
        }
    }
    return m_shared[priority].tryTakeFront(filter);
}

// Takes one task of at least minPriority, highest priority first, and runs it to its end; false
// when none was found. It can be entered again from inside a running task, through
// helpWhileWaiting or yieldToHigherTasksPriority.
bool SchedulerData::runNextTask(SchedulerWorker& worker, int minPriority, bool filtered) {
    const TaskQueue::Filter filter = filtered ? &canRunWhileWaiting : nullptr;
    SharedPtr<Task> task;
    for (int p = kPriorityCount - 1; p >= minPriority && !task; --p) {
        if (m_queued[p].load() == 0)
            continue;
        task = findTask(worker, p, filter);
    }
    if (!task)
        return false;
    // submit() stores in the task the priority of the queue it goes to, so this lowers the same
    // count that was raised there.
    m_queued[int(task->priority())].fetch_sub(1);
    m_queuedAll.fetch_sub(1);
    // Kept for the nested case: the outer task must be current again when this call returns, as
    // submit() takes parent and priority from it.
    SharedPtr<Task> previous = std::move(worker.current);
    worker.current = std::move(task);
    // Each round acts on what run() returns: nothing ends the task, the task itself runs again,
    // and another task takes its place without passing through a queue.
    for (;;) {
        // worker.current keeps the task alive; a plain pointer spares a
        // reference count change per round.
        Task* current = worker.current.get();
        // Checked every round, so a chain of follow-up tasks also ends once shutdown() has been
        // called.
        if (m_cancel.load()) {
            current->cancel();
            current->decrementPending();
            break;
        }
        SharedPtr<Task> next;
        try {
            next = current->run();
        } catch (...) {
            // next stays empty after an exception, so the failed task is completed below like a
            // finished one and its waiters are released.
            current->recordExceptionLocked(std::current_exception());
        }
        if (!next) {
            current->decrementPending();
            break;
        }
        // The follow-up gets the replaced task as parent, unless it has one, and inherits priority
        // and level. These are copied before the move below, after which worker.current no longer
        // keeps the old task alive.
        if (next.get() != current) {
            next->setParentIfNone(worker.current);
            next->setPriority(current->priority());
            next->setNestingLevel(current->nestingLevel());
            worker.current = std::move(next);
        }
    }
    worker.current = std::move(previous);
    return true;
}

// Returns the limit that held before. A caller that is not a worker of this scheduler first waits
// until all workers sleep, which includes finishing queued work they may run; an unchanged limit
// returns at once.
int32_t SchedulerData::changeParallelLimit(int32_t limit) {
    std::unique_lock lock(m_mutex);
    const int32_t previous = m_parallelLimit;
    if (limit == previous)
        return previous;
    // A worker of this scheduler never becomes idle while it waits here.
    if (!calledFromOwnWorker())
        waitUntilNoWorkerBusy(lock);
    // Stored under m_mutex, like m_stop, so that a worker about to sleep sees the new limit or
    // gets the wake-up.
    m_parallelLimit = limit;
    m_work.notify_all();
    return previous;
}

void SchedulerData::setWorkerThreadsPriority(SchedulerWorkerThreadPriority priority) {
    const ElapsedTimeScope time("Norix::SchedulerData::setWorkerThreadsPriority");
    std::lock_guard lock(m_mutex);
    if (priority == m_appliedPriority || m_threads.isEmpty())
        return;
    const int32_t value = platformPriority(priority);
    for (Thread& thread : m_threads) {
        Platform::setThreadPriority(thread.handle().native, value);
        fixThreadPowerManagement(thread.handle());
    }
    m_appliedPriority = priority;
}

// Tasks still queued, and any submitted later, are cancelled by the workers that take them. A
// worker of this scheduler returns without waiting, because it is busy itself and the count could
// not reach 0.
void SchedulerData::shutdown() {
    m_cancel.store(true);
    if (calledFromOwnWorker())
        return;
    std::unique_lock lock(m_mutex);
    waitUntilNoWorkerBusy(lock);
}

void SchedulerData::waitUntilNoWorkerBusy(std::unique_lock<std::mutex>& lock) {
    // Raised before the wait so that workers spinning on empty queues go to sleep at once; the
    // wait releases the mutex they need for that.
    m_idleWanted.fetch_add(1);
    m_idle.wait(lock, [&] { return m_busy == 0; });
    m_idleWanted.fetch_sub(1);
}

} // namespace Detail

Scheduler::Scheduler() : Scheduler(String(u"_NORIX_Scheduler_WorkerThread"), SchedulerWorkerThreadPriority::Normal, {}) {}

// Only stores the settings; the threads start with the first call of data().
Scheduler::Scheduler(const String& name, SchedulerWorkerThreadPriority priority, Optional<int> parallelWorkerCount)
    : m_name(name), m_priority(priority), m_parallelWorkerCount(parallelWorkerCount) {}

Scheduler::~Scheduler() {
    shutdown();
    delete m_data.exchange(nullptr);
}

// Creates the workers once, on first use. The first load is the path without a lock, and the
// second, under m_creationMutex, catches a thread that lost the race to create them.
Detail::SchedulerData& Scheduler::data() {
    if (Detail::SchedulerData* existing = m_data.load(std::memory_order_acquire))
        return *existing;
    Mutex::Guard guard(m_creationMutex);
    if (Detail::SchedulerData* existing = m_data.load(std::memory_order_acquire))
        return *existing;
    const Detail::ElapsedTimeScope time("Norix::Scheduler::doInitialization");
    auto created = std::make_unique<Detail::SchedulerData>(*this, m_name);
    try {
        created->start(m_priority, m_parallelWorkerCount);
    } catch (...) {
        created->shutdown();
        throw; // the destructor of `created` stops the workers that started
    }
    // Published only after start() has succeeded, so a failed start leaves m_data null and the
    // next call tries again. The release store pairs with the acquire loads above.
    m_data.store(created.get(), std::memory_order_release);
    return *created.release();
}

// Reads m_data directly, as data() would start the threads of an unused scheduler just to stop
// them.
void Scheduler::shutdown() {
    if (Detail::SchedulerData* existing = m_data.load(std::memory_order_acquire))
        existing->shutdown();
}

void Scheduler::submit(const SharedPtr<Task>& task, TaskPriority priority, int32_t nestingLevel) {
    data().submit(task, priority, nestingLevel);
}

// Runs all tasks found above the current priority, without the execution stack filter: from
// priority 2 it takes 3 and 4, and from 4 it returns at once. Does nothing on threads that are not
// workers.
void Scheduler::yieldToHigherTasksPriority() {
    Detail::SchedulerWorker* worker = t_worker;
    if (worker == nullptr)
        return;
    const int p = worker->current ? int(worker->current->priority()) : -1;
    if (p + 1 >= Detail::kPriorityCount)
        return;
    while (worker->data->runNextTask(*worker, p + 1, false)) {
    }
}

// Runs at most one task of the current priority or higher that canRunWhileWaiting accepts. False
// means that nothing was run, so the caller has to wait in some other way.
bool Scheduler::helpWhileWaiting() {
    Detail::SchedulerWorker* worker = t_worker;
    if (worker == nullptr)
        return false;
    const int lowest = worker->current ? int(worker->current->priority()) : 0;
    return worker->data->runNextTask(*worker, lowest, true);
}

bool Scheduler::isWorkerThread() { return t_worker != nullptr; }

Scheduler* Scheduler::getWorkerThreadScheduler() { return t_worker ? t_worker->scheduler : nullptr; }

Optional<int> Scheduler::getWorkerThreadIndex() {
    if (t_worker == nullptr)
        return {};
    return int(t_worker->index);
}

// On a worker its own scheduler wins, then the one set for this thread, then the global one.
Scheduler& Scheduler::getDefaultScheduler() {
    if (t_worker != nullptr)
        return *t_worker->scheduler;
    if (t_defaultScheduler != nullptr)
        return *t_defaultScheduler;
    return highPriorityInstance();
}

// Refused on workers, where getDefaultScheduler would not look at it. Only the address is kept, so
// the scheduler must outlive its use on this thread.
bool Scheduler::setDefaultScheduler(Scheduler& scheduler) {
    if (t_worker != nullptr)
        return false;
    t_defaultScheduler = &scheduler;
    return true;
}

Scheduler& Scheduler::highPriorityInstance() {
    if (g_globalScheduler == nullptr)
        throw Exception(u"The global Norix::Scheduler does not exist: Norix::Lib::startup() was not called");
    return *g_globalScheduler;
}

// False means that the top entry already matches and nothing was added; the caller must then not
// pop, or it would remove the entry of an outer call.
bool Scheduler::pushExecutionStack(uint64_t taskTypeId, int32_t level) {
    if (!t_executionStack.isEmpty()) {
        const ExecutionEntry& top = t_executionStack.back();
        if (top.typeId == taskTypeId && top.level == level)
            return false;
    }
    if (level == -2)
        level = t_executionStack.isEmpty() ? 0 : t_executionStack.back().level + 1;
    t_executionStack.add({taskTypeId, level});
    return true;
}

void Scheduler::popExecutionStack() {
    if (!t_executionStack.isEmpty())
        t_executionStack.pop();
}

// An empty stack gives -1, so one level deeper is 0, the same level submit() gives there.
int32_t Scheduler::getCurrentTaskNestingLevel() {
    return t_executionStack.isEmpty() ? -1 : t_executionStack.back().level;
}

int32_t Scheduler::maxParallelWorkerThreadsCount() { return data().workerCount(); }

int32_t Scheduler::parallelWorkerThreadsCount() { return data().parallelLimit(); }

// Clamped to at least 1, so only suspend() brings the limit to 0.
void Scheduler::setParallelWorkerThreadsCount(int32_t n) {
    Detail::SchedulerData& state = data();
    state.changeParallelLimit(std::max(1, std::min(n, state.workerCount())));
}

void Scheduler::resetParallelWorkerThreadsCount() {
    Detail::SchedulerData& state = data();
    state.changeParallelLimit(std::max(1, state.workerCount()));
}

// With limit 0 no worker index passes the check in waitForWork, so new tasks stay queued until the
// limit is raised. The result is the limit to restore.
int32_t Scheduler::suspend() { return data().changeParallelLimit(0); }

void Scheduler::setWorkerThreadsPriority(SchedulerWorkerThreadPriority priority) {
    data().setWorkerThreadsPriority(priority);
}

SchedulerWorkerThreadPriority Scheduler::workerThreadsPriority() { return data().appliedPriority(); }

Stack<ThreadHandle> Scheduler::workerThreads() { return data().threadHandles(); }

void Scheduler::startGlobalSchedulerModule() {
    auto* scheduler = new Scheduler(String(u"_NORIX_Global_Scheduler_WorkerThread"),
                                    SchedulerWorkerThreadPriority::Normal, {});
    delete std::exchange(g_globalScheduler, scheduler);
}

// The global pointer is cleared first, so highPriorityInstance() throws while the workers are
// being stopped instead of returning a scheduler about to be deleted.
void Scheduler::stopGlobalSchedulerModule() {
    if (Scheduler* scheduler = std::exchange(g_globalScheduler, nullptr)) {
        scheduler->shutdown();
        delete scheduler;
    }
}

namespace {
void startGlobalScheduler() { Scheduler::startGlobalSchedulerModule(); }
void stopGlobalScheduler() { Scheduler::stopGlobalSchedulerModule(); }
NORIX_STARTUP_PROVISION(Scheduler, &startGlobalScheduler, &stopGlobalScheduler);
} // namespace

} // namespace Norix
