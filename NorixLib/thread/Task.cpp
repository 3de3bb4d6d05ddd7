/*
 * Carries a task from NotStarted through execution to its final state and passes completion and
 * failures up to its parent. run moves the state to Running and calls execute, but the final state
 * is set in decrementPending, once the task's own work and its subtasks are all counted down.
 * Failures are noted in the parent until a waiter takes them or the parent ends and adopts the
 * first one left. State changes are made under m_mutex and then notified, which the waits rely on.
 * Where two tasks are locked together, the subtask comes first and its parent second; the reverse
 * order could deadlock.
 */
#include "NorixLib/thread/Task.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <utility>
#include <vector>

#include "NorixLib/base/platform/TimeClock.h"
#include "NorixLib/common/Exception.h"
#include "NorixLib/thread/BoundedSpin.h"
#include "NorixLib/thread/Scheduler.h"

namespace Norix {

namespace Detail {

/// Subtask failures in the order they were recorded.
struct SubtaskExceptions {
    std::vector<std::pair<const Task*, std::exception_ptr>> entries;

    auto find(const Task* subtask) {
        return std::find_if(entries.begin(), entries.end(), [&](const auto& entry) { return entry.first == subtask; });
    }
};

} // namespace Detail

namespace {

std::atomic<uint64_t> g_nextTaskId{0};

// Each thread takes ids from the process-wide counter in blocks, so making
// tasks on many workers at once does not contend on one counter. Ids stay
// unique; they are not in creation order across threads.
constexpr uint64_t kTaskIdBlock = 64;
thread_local uint64_t t_nextTaskId = 0;
thread_local uint64_t t_taskIdEnd = 0;

uint64_t takeTaskId() {
    // Both values start at 0, so a thread's first call fetches a block. If one thread gets 0 to
    // 63, the next gets 64 to 127, and the first thread's 65th task starts a new block.
    if (t_nextTaskId == t_taskIdEnd) {
        t_nextTaskId = g_nextTaskId.fetch_add(kTaskIdBlock, std::memory_order_relaxed);
        t_taskIdEnd = t_nextTaskId + kTaskIdBlock;
    }
    return t_nextTaskId++;
}

bool finishedState(uint8_t state) {
    return state == uint8_t(TaskState::Finished) || state == uint8_t(TaskState::Failed) ||
           state == uint8_t(TaskState::Cancelled);
}

bool isFinishedCondition(const Task& task) { return task.isFinished(); }
bool isStartedCondition(const Task& task) { return task.getState() != TaskState::NotStarted; }

constexpr int64_t kDayNanoseconds = int64_t(86'400) * 1'000'000'000;
// Helping rounds without work before a waiting worker starts to sleep
// briefly on the task instead of spinning.
constexpr int kIdleHelpRoundsBeforeSleep = 64;
constexpr int64_t kWorkerIdleSleepNanoseconds = 200'000;

} // namespace

Task::Task() : m_id(takeTaskId()) {}

Task::~Task() {
    // Last chance for a failure that no waiter has seen: without this it would vanish together
    // with the task.
    if (m_exception && !m_exceptionObserved && m_parent)
        propagateSubtaskException();
    delete m_subtaskExceptions;
}

bool Task::cancel() {
    bool cancelled = false;
    {
        std::lock_guard lock(m_mutex);
        const TaskState state = getState();
        // A running task is left alone and the result is false. Cancelling a task that is already
        // Cancelled gives true again.
        if (state == TaskState::NotStarted || state == TaskState::Rescheduled)
            setState(TaskState::Cancelled);
        cancelled = getState() == TaskState::Cancelled;
    }
    m_condition.notify_all();
    return cancelled;
}

bool Task::isFinished() const { return finishedState(m_state.load(std::memory_order_acquire)); }

uint64_t Task::rootTaskId() const {
    const Task* task = this;
    while (task->m_parent)
        task = task->m_parent.get();
    return task->m_id;
}

bool Task::isRoot() const { return !m_parent; }

int32_t Task::getWorkerThreadIndex() const { return *Scheduler::getWorkerThreadIndex(); }

void Task::yield() { Scheduler::yieldToHigherTasksPriority(); }

void Task::setParentIfNone(const SharedPtr<Task>& parent) {
    std::lock_guard lock(m_mutex);
    if (!m_parent)
        m_parent = parent;
}

SharedPtr<Task> Task::run() {
    {
        // The check and the change to Running share one lock with cancel(), so a cancellation
        // either comes first and stops the work or is refused.
        std::unique_lock lock(m_mutex);
        if (getState() == TaskState::Cancelled)
            return {};
        // Called with m_mutex held, so an override must not call anything that locks this task,
        // such as cancel() or wait().
        if (!isValidForExecution()) {
            setState(TaskState::Cancelled);
            lock.unlock();
            m_condition.notify_all();
            return {};
        }
        setState(TaskState::Running);
    }
    m_condition.notify_all();
    SharedPtr<Task> next = execute();
    // A task that returns itself becomes Rescheduled, which makes it cancellable again until its
    // next run.
    if (next.get() == this) {
        {
            std::lock_guard lock(m_mutex);
            setState(TaskState::Rescheduled);
        }
        m_condition.notify_all();
    }
    return next;
}

void Task::decrementPending() {
    // The count starts at 1 for the task's own work. With two subtasks it is 3, and only the third
    // call, which sees the old value 1, goes on to finish the task.
    if (m_pending.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    SharedPtr<Task> parent;
    {
        std::lock_guard lock(m_mutex);
        // A Cancelled task keeps its state here, yet it still counts down its parent.
        if (getState() == TaskState::Running) {
            // Only failures that no waiter has taken are still listed. The oldest becomes this
            // task's own exception, so the state turns to Failed.
            if (!m_exception && m_subtaskExceptions && !m_subtaskExceptions->entries.empty())
                recordException(m_subtaskExceptions->entries.front().second);
            setState(m_exception ? TaskState::Failed : TaskState::Finished);
        }
        parent = m_parent;
    }
    // Done after m_mutex is released, through a local pointer that keeps the parent alive; the
    // call may climb on through further ancestors.
    if (parent)
        parent->decrementPending();
    m_condition.notify_all();
}

void Task::recordException(std::exception_ptr exception) {
    // The first exception wins; later ones and null are ignored.
    if (m_exception || !exception)
        return;
    m_exception = exception;
    // With an exception of its own the task no longer needs its subtasks' failures. The argument
    // is a copy, so it survives even when it came from this list.
    delete std::exchange(m_subtaskExceptions, nullptr);
    if (m_parent)
        m_parent->recordSubtaskException(this, exception);
}

void Task::recordExceptionLocked(std::exception_ptr exception) {
    std::lock_guard lock(m_mutex);
    recordException(std::move(exception));
}

void Task::recordSubtaskException(const Task* subtask, std::exception_ptr exception) {
    std::lock_guard lock(m_mutex);
    if (m_exception)
        return;
    try {
        if (!m_subtaskExceptions)
            m_subtaskExceptions = new Detail::SubtaskExceptions;
        if (m_subtaskExceptions->find(subtask) == m_subtaskExceptions->entries.end())
            m_subtaskExceptions->entries.emplace_back(subtask, std::move(exception));
    } catch (...) {
        // If the entry cannot be stored, for example for lack of memory, that error becomes this
        // task's own failure, so the task still fails.
        recordException(std::current_exception());
    }
}

void Task::forgetSubtaskException(const Task* subtask) {
    std::lock_guard lock(m_mutex);
    if (m_subtaskExceptions) {
        auto found = m_subtaskExceptions->find(subtask);
        if (found != m_subtaskExceptions->entries.end())
            m_subtaskExceptions->entries.erase(found);
    }
}

void Task::propagateSubtaskException() {
    Task& parent = *m_parent;
    std::lock_guard lock(parent.m_mutex);
    if (parent.m_exception || !parent.m_subtaskExceptions)
        return;
    auto found = parent.m_subtaskExceptions->find(this);
    if (found != parent.m_subtaskExceptions->entries.end()) {
        parent.recordException(found->second);
    } else {
        parent.recordException(std::make_exception_ptr(
            Exception(u"Internal Norix::Task error: failed to propagate an exception from subtask")));
    }
}

void Task::rethrowIfFailed() const {
    std::exception_ptr exception;
    {
        std::lock_guard lock(m_mutex);
        if (!m_exception)
            return;
        // The first waiter to take the failure removes it from the parent's list, so a parent that
        // is still running does not fail because of it.
        if (!m_exceptionObserved && m_parent)
            m_parent->forgetSubtaskException(this);
        m_exceptionObserved = true;
        exception = m_exception;
    }
    std::rethrow_exception(exception);
}

bool Task::waitUntil(bool (*condition)(const Task&), int64_t timeoutMilliseconds) const {
    if (condition(*this))
        return true;
    if (timeoutMilliseconds == 0)
        return false;
    const bool limited = timeoutMilliseconds > 0;
    if (Scheduler::isWorkerThread()) {
        // Help with other work meanwhile; when there is none, sleep briefly on
        // the task so a long wait does not burn a processor.
        const int64_t start = Platform::monotonicNanoseconds();
        int idleRounds = 0;
        while (!condition(*this)) {
            // Tested only between rounds, so a helped task that runs long can carry the wait past
            // its limit. Whole milliseconds are compared: a limit of 5 ends once 6 have passed.
            if (limited && (Platform::monotonicNanoseconds() - start) / 1'000'000 > timeoutMilliseconds)
                return false;
            if (Scheduler::helpWhileWaiting()) {
                // After 64 rounds without work, each further idle round sleeps up to 200
                // microseconds on the task; finding work starts the count anew.
                idleRounds = 0;
            } else if (++idleRounds > kIdleHelpRoundsBeforeSleep) {
                std::unique_lock lock(m_mutex);
                m_condition.wait_for(lock, std::chrono::nanoseconds(kWorkerIdleSleepNanoseconds),
                                     [&] { return condition(*this); });
            } else {
                Platform::yieldProcessor();
            }
        }
        return true;
    }
    // Work that ends within a few milliseconds is met spinning, without a
    // sleep and wake-up through the condition variable; a time limit shorter
    // than the spin bounds it.
    const int64_t spinNanoseconds = limited && timeoutMilliseconds < Detail::kIdleSpinNanoseconds / 1'000'000
                                        ? timeoutMilliseconds * 1'000'000
                                        : Detail::kIdleSpinNanoseconds;
    for (Detail::BoundedSpin spin(spinNanoseconds); spin.spinOnce();) {
        if (condition(*this))
            return true;
    }
    // The condition is tested under the mutex that guards state changes, so a change cannot slip
    // in between the test and the sleep and be missed.
    std::unique_lock lock(m_mutex);
    if (!limited) {
        m_condition.wait(lock, [&] { return condition(*this); });
        return true;
    }
    const int64_t deadline = Platform::deadlineAfterMilliseconds(timeoutMilliseconds);
    while (!condition(*this)) {
        const int64_t left = deadline - Platform::monotonicNanoseconds();
        if (left <= 0)
            break;
        // Waits at most a day at a time, so a 30-day limit takes several rounds; the time left is
        // computed anew after each wake-up.
        m_condition.wait_for(lock, std::chrono::nanoseconds(std::min(left, kDayNanoseconds)));
    }
    return condition(*this);
}

void Task::wait() const {
    waitUntil(&isFinishedCondition, -1);
    rethrowIfFailed();
}

bool Task::waitFor(int64_t milliseconds) const {
    // Zero and negative times only look at the state here, whereas waitUntil would take a negative
    // time as no limit.
    const bool finished = milliseconds <= 0 ? isFinished() : waitUntil(&isFinishedCondition, milliseconds);
    // Looks at the stored exception and not at the state, so one already recorded is thrown even
    // if the task has not finished.
    rethrowIfFailed();
    return finished;
}

// Any state but NotStarted counts as started, so a task cancelled before it ran also ends this
// wait.
void Task::waitTillStarted() const { waitUntil(&isStartedCondition, -1); }

bool Task::waitTillStartedFor(int64_t milliseconds) const {
    return milliseconds <= 0 ? isStartedCondition(*this) : waitUntil(&isStartedCondition, milliseconds);
}

} // namespace Norix
