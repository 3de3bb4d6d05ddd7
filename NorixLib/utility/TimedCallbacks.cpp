/*
 * Runs callbacks at their due times from a worker thread. Starting a handle arms its task and puts
 * it into the pool; the worker waits for the earliest due task, takes it out and calls its
 * timeout, which runs the callback there or passes it on. A repeated task arms and queues itself
 * again after its run. Each task has its own mutex, held while the pool has its callback run, and
 * the pool has another for its list.
 */
#include "NorixLib/utility/TimedCallbacks.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>

#include "NorixLib/base/Stack.h"
#include "NorixLib/common/Exception.h"
#include "NorixLib/common/StartupTable.h"
#include "NorixLib/thread/Mutex.h"
#include "NorixLib/thread/Thread.h"
#include "NorixLib/thread/ThreadUtils.h"
#include "NorixLib/utility/Timer.h"

namespace Norix {

/// Lock order: a task's mutex may be held while the pool mutex is taken
/// (a repeated run queues itself again), never the reverse.
class ScheduledTask : public Polymorphic, public EnableSharedFromThis<ScheduledTask> {
public:
    explicit ScheduledTask(CallbackRunMode mode) : m_runMode(mode) {}

    void arm(int64_t ms) {
        Mutex::Guard guard(m_mutex);
        m_dueTime.store(Timer::now() + ms * 1'000'000, std::memory_order_relaxed);
        m_periodMs = ms;
        m_stopped.store(false, std::memory_order_relaxed);
    }
    void start(int64_t ms);
    void stop();
    bool isActive() const;
    /// Runs the due task in its mode (on the pool thread).
    void timeout();

    int64_t dueTime() const noexcept { return m_dueTime.load(std::memory_order_relaxed); }
    bool isStopped() const noexcept { return m_stopped.load(std::memory_order_relaxed); }

protected:
    /// The work of a due task; called with the task's mutex held.
    virtual void run() = 0;
    void requeue();

    // Must be recursive: the callback runs with it held and may start or stop its own task, and a
    // repeated run calls arm.
    RecursiveMutex m_mutex;
    int64_t m_periodMs = 0;

private:
    void runLocked() {
        Mutex::Guard guard(m_mutex);
        // Checked under the mutex, since a stop can come after the pool took the task out but
        // before its run begins.
        if (!isStopped()) {
            run();
        }
    }

    // Atomic because the pool compares due times under its own mutex while arm writes this one
    // under the task's.
    std::atomic<int64_t> m_dueTime{0};
    CallbackRunMode m_runMode;
    std::atomic<bool> m_stopped{false};
};

namespace {

class ScheduledTasksPool {
public:
    ScheduledTasksPool() : m_worker([this] { loop(); }) {}
    ~ScheduledTasksPool() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_tasks.clear();
            m_stopping = true;
        }
        m_wake.notify_one();
        // Waits for the worker, so a run in progress on it ends before the members go.
        m_worker.join();
    }

    void add(const SharedPtr<ScheduledTask>& task) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (find(task.get()) < 0) {
                m_tasks.add(task);
            }
            // Set even if the task was queued already: its due time may have moved, so the worker
            // must choose again.
            m_changed = true;
        }
        m_wake.notify_one();
    }
    void remove(const ScheduledTask* task) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            const int32_t at = find(task);
            if (at >= 0) {
                m_tasks.removeAt(at);
                m_changed = true;
            }
        }
        m_wake.notify_one();
    }
    bool contains(const ScheduledTask* task) {
        std::lock_guard<std::mutex> lock(m_mutex);
        return find(task) >= 0;
    }

private:
    int32_t find(const ScheduledTask* task) const {
        for (int32_t i = 0; i < m_tasks.size(); ++i) {
            if (m_tasks[i].get() == task) {
                return i;
            }
        }
        return -1;
    }

    void loop() {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (true) {
            int32_t earliest = -1;
            for (int32_t i = 0; i < m_tasks.size(); ++i) {
                if (earliest < 0 || m_tasks[i]->dueTime() < m_tasks[earliest]->dueTime()) {
                    earliest = i;
                }
            }
            // The shared pointer keeps the task alive while the wait releases the mutex.
            SharedPtr<ScheduledTask> chosen = earliest >= 0 ? m_tasks[earliest] : SharedPtr<ScheduledTask>();
            const auto woken = [this] { return m_changed || m_stopping; };
            if (chosen) {
                const int64_t wait = chosen->dueTime() - Timer::now();
                if (wait > 0) {
                    m_wake.wait_for(lock, std::chrono::nanoseconds(wait), woken);
                }
            } else {
                m_wake.wait(lock, woken);
            }
            if (m_stopping) {
                return;
            }
            if (m_changed) {
                m_changed = false;
                continue;
            }
            if (!chosen || chosen->dueTime() > Timer::now()) {
                continue; // woke early
            }
            // Taken out before the run, so that a repeated run can queue itself again and isActive
            // is false meanwhile.
            const int32_t at = find(chosen.get());
            if (at >= 0) {
                m_tasks.removeAt(at);
            }
            // The run may add or remove tasks, which locks this non-recursive mutex; holding it
            // here would deadlock.
            lock.unlock();
            chosen->timeout();
            // This may be the last reference; a callback destroyed here can own handles whose
            // destructors call remove, which needs the mutex free.
            chosen = SharedPtr<ScheduledTask>();
            lock.lock();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    Stack<SharedPtr<ScheduledTask>> m_tasks;
    bool m_changed = false;
    bool m_stopping = false;
    // Declared last, so the thread starts after the members its loop uses are built.
    Thread m_worker;
};

std::atomic<ScheduledTasksPool*> g_pool{nullptr};

ScheduledTasksPool& requirePool() {
    ScheduledTasksPool* pool = g_pool.load(std::memory_order_acquire);
    if (pool == nullptr) {
        throw Exception(u"Timed callbacks are not running: start the library first");
    }
    return *pool;
}

int64_t effectiveDelay(int64_t ms) {
    const int32_t low = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(ms)));
    return low < 2 ? 1 : low;
}

} // namespace

// The pool is looked up first, so a throw leaves the task unarmed. Queuing comes after arming,
// because the worker reads the due time as soon as the task is in the list.
void ScheduledTask::start(int64_t ms) {
    ScheduledTasksPool& pool = requirePool();
    arm(effectiveDelay(ms));
    pool.add(sharedFromThis());
}

// Taking the task's mutex waits for a run on another thread. Marking comes before removal: a
// repeated run that was in progress has queued itself again by then, and remove takes it out.
void ScheduledTask::stop() {
    {
        Mutex::Guard guard(m_mutex);
        m_stopped.store(true, std::memory_order_relaxed);
    }
    if (ScheduledTasksPool* pool = g_pool.load(std::memory_order_acquire)) {
        pool->remove(this);
    }
}

bool ScheduledTask::isActive() const {
    if (isStopped()) {
        return false;
    }
    ScheduledTasksPool* pool = g_pool.load(std::memory_order_acquire);
    return pool != nullptr && pool->contains(this);
}

// Without a pool the repetition ends quietly, where start would throw.
void ScheduledTask::requeue() {
    if (ScheduledTasksPool* pool = g_pool.load(std::memory_order_acquire)) {
        pool->add(sharedFromThis());
    }
}

void ScheduledTask::timeout() {
    if (m_runMode == CallbackRunMode::TimerThread) {
        runLocked();
        return;
    }
    // The captured pointer keeps the task alive in the main thread's queue even if its handle is
    // gone.
    SharedPtr<ScheduledTask> self = sharedFromThis();
    executeInMainThread([self] { self->runLocked(); });
}

class DelayedCallback::Impl final : public ScheduledTask {
public:
    using ScheduledTask::ScheduledTask;
    Function<void()> callback;

private:
    void run() override {
        try {
            callback();
        } catch (const std::exception&) {
            // Dropped: a timed callback has no caller to report to.
        }
    }
};

class RepeatedCallback::Impl final : public ScheduledTask {
public:
    using ScheduledTask::ScheduledTask;
    Function<bool()> callback;

private:
    void run() override {
        bool again = false;
        try {
            again = callback();
        } catch (const std::exception&) {
            again = false;
        }
        // arm clears the stop mark, so a stop made by the callback itself has to be noticed before
        // it. A thrown std::exception ends the repetition like a false.
        if (!again || isStopped()) {
            return;
        }
        arm(m_periodMs);
        requeue();
    }
};

DelayedCallback::DelayedCallback(CallbackRunMode mode) : m_impl(makeSharedPtr<Impl>(mode)) {}
DelayedCallback::DelayedCallback(Function<void()> callback, Optional<int64_t> delayMs, CallbackRunMode mode)
    : DelayedCallback(mode) {
    set(std::move(callback));
    if (delayMs) {
        scheduleDelayed(*delayMs);
    }
}
DelayedCallback::~DelayedCallback() { cancel(); }
void DelayedCallback::set(Function<void()> callback) { m_impl->callback = std::move(callback); }
DelayedCallback& DelayedCallback::operator=(Function<void()> callback) {
    set(std::move(callback));
    return *this;
}
void DelayedCallback::scheduleDelayed(int64_t ms) { m_impl->start(ms); }
void DelayedCallback::cancel() { m_impl->stop(); }
bool DelayedCallback::isActive() const { return m_impl->isActive(); }
void DelayedCallback::executeImmediately() { m_impl->callback(); }
DelayedCallback::operator bool() const { return static_cast<bool>(m_impl->callback); }

RepeatedCallback::RepeatedCallback(CallbackRunMode mode) : m_impl(makeSharedPtr<Impl>(mode)) {}
RepeatedCallback::~RepeatedCallback() { stop(); }
void RepeatedCallback::set(Function<bool()> callback) { m_impl->callback = std::move(callback); }
void RepeatedCallback::set(Function<void()> callback) {
    // Wrapped to return true, so a callback without a result repeats until it is stopped or
    // throws.
    m_impl->callback = [callback = std::move(callback)] {
        callback();
        return true;
    };
}
void RepeatedCallback::start(int64_t periodMs) { m_impl->start(periodMs); }
void RepeatedCallback::stop() { m_impl->stop(); }
bool RepeatedCallback::isActive() const { return m_impl->isActive(); }
void RepeatedCallback::executeImmediately() { (void)m_impl->callback(); }
RepeatedCallback::operator bool() const { return static_cast<bool>(m_impl->callback); }

void Detail::startTimedCallbacksPool() {
    ScheduledTasksPool* fresh = new ScheduledTasksPool();
    // The new pool is published before the old one is deleted; tasks still queued in the old one
    // are dropped, not moved.
    delete g_pool.exchange(fresh, std::memory_order_acq_rel);
}

// Clearing the pointer first lets a repeated run still in progress find no pool; the delete then
// joins the worker.
void Detail::stopTimedCallbacksPool() { delete g_pool.exchange(nullptr, std::memory_order_acq_rel); }

NORIX_STARTUP_PROVISION(TimedCallbacks, &Detail::startTimedCallbacksPool, &Detail::stopTimedCallbacksPool);

} // namespace Norix
