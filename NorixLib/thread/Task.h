#pragma once
// Unit of work run by a Scheduler. A task submitted from inside a running
// task becomes its subtask, and a task is finished only when its own work
// and all its subtasks are done. execute() may return a continuation that
// the same worker runs at once and that inherits the task's completion. An
// exception thrown by execute() is stored and thrown again by every wait();
// a failure that no waiter has taken is counted against the parent.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <type_traits>
#include <utility>

#include "NorixLib/base/Export.h"
#include "NorixLib/base/Object.h"
#include "NorixLib/base/SharedPtr.h"

namespace Norix {

enum class TaskState : uint8_t {
    NotStarted = 0,
    Running = 1,
    Finished = 2,
    Failed = 3,
    Rescheduled = 4,
    Cancelled = 5,
};

enum class TaskPriority : uint8_t { Lowest = 0, Low = 1, Normal = 2, High = 3, Highest = 4 };

class Scheduler;
namespace Detail {
class SchedulerData;
struct SubtaskExceptions;
} // namespace Detail

class NORIX_API Task : public Polymorphic, public Noncopyable, public EnableSharedFromThis<Task> {
public:
    /// Identifier of task classes without identity.
    static constexpr uint64_t NO_TYPE_ID = ~uint64_t(0);

    Task();
    ~Task() override;

    /// The task's work: empty when done, the task itself to run again at
    /// once, or a new unsubmitted task without parent as the continuation.
    virtual SharedPtr<Task> execute() = 0;
    /// Asked just before the work starts; false cancels the task.
    virtual bool isValidForExecution() { return true; }
    /// Fixed identifier of the task's class (NO_TYPE_ID: no identity).
    virtual uint64_t taskTypeId() const = 0;

    /// NotStarted or Rescheduled becomes Cancelled. Returns whether the
    /// task is Cancelled afterwards.
    bool cancel();
    TaskState getState() const { return TaskState(m_state.load(std::memory_order_acquire)); }
    /// Finished, Failed or Cancelled.
    bool isFinished() const;
    uint64_t rootTaskId() const;
    uint64_t id() const { return m_id; }

    /// Returns when finished; throws the task's exception if it failed. On a
    /// worker thread it helps run other tasks meanwhile.
    void wait() const;
    /// As wait, at most the given time; returns whether the task is finished.
    bool waitFor(int64_t milliseconds) const;
    /// Returns once the task has started; never throws the task's exception.
    void waitTillStarted() const;
    bool waitTillStartedFor(int64_t milliseconds) const;

    TaskPriority priority() const { return TaskPriority(m_priority); }
    int32_t nestingLevel() const { return m_nestingLevel; }

protected:
    /// Index of the worker running the caller; throws "bad_optional_access"
    /// off a worker thread.
    int32_t getWorkerThreadIndex() const;
    bool isRoot() const;
    /// Lets queued tasks of higher priority run on this worker first.
    void yield();

private:
    friend class Scheduler;
    friend class Detail::SchedulerData;

    SharedPtr<Task> run();
    void decrementPending();
    void addPendingSubtask() { m_pending.fetch_add(1, std::memory_order_relaxed); }
    void setParentIfNone(const SharedPtr<Task>& parent);
    /// REQUIRES: m_mutex held.
    void recordException(std::exception_ptr exception);
    void recordExceptionLocked(std::exception_ptr exception);
    void recordSubtaskException(const Task* subtask, std::exception_ptr exception);
    void forgetSubtaskException(const Task* subtask);
    void propagateSubtaskException();
    void rethrowIfFailed() const;
    void setPriority(TaskPriority priority) { m_priority = uint8_t(priority); }
    void setNestingLevel(int32_t level) { m_nestingLevel = level; }
    void setState(TaskState state) { m_state.store(uint8_t(state), std::memory_order_release); }
    /// Waits for the condition; timeout < 0 waits without limit. Returns
    /// whether the condition holds at the end.
    bool waitUntil(bool (*condition)(const Task&), int64_t timeoutMilliseconds) const;

    mutable std::condition_variable m_condition;
    mutable std::mutex m_mutex;
    int32_t m_nestingLevel = -1;
    uint8_t m_priority = uint8_t(TaskPriority::Normal);
    SharedPtr<Task> m_parent;
    std::exception_ptr m_exception;
    Detail::SubtaskExceptions* m_subtaskExceptions = nullptr;
    uint64_t m_id;
    std::atomic<int32_t> m_pending{1};
    mutable bool m_exceptionObserved = false;
    std::atomic<uint8_t> m_state{uint8_t(TaskState::NotStarted)};
};

/// A Task holding a callable; derived classes give execute().
template <class Callable>
class FunctorTask : public Task {
public:
    explicit FunctorTask(Callable callable, uint64_t typeId) : m_callable(std::move(callable)), m_typeId(typeId) {}
    uint64_t taskTypeId() const override { return m_typeId; }

protected:
    Callable m_callable;

private:
    uint64_t m_typeId;
};

/// A FunctorTask whose execute() calls the callable: one returning void
/// finishes the task's work; one returning SharedPtr<Task> gives execute()'s
/// result. The callable receives the task itself.
template <class Callable>
class CallableTask final : public FunctorTask<Callable> {
public:
    using FunctorTask<Callable>::FunctorTask;
    SharedPtr<Task> execute() override {
        if constexpr (std::is_void_v<std::invoke_result_t<Callable&, Task&>>) {
            this->m_callable(static_cast<Task&>(*this));
            return {};
        } else {
            return this->m_callable(static_cast<Task&>(*this));
        }
    }
};

template <class Callable>
SharedPtr<Task> makeCallableTask(Callable callable, uint64_t typeId = Task::NO_TYPE_ID) {
    return makeSharedPtr<CallableTask<Callable>>(std::move(callable), typeId);
}

} // namespace Norix
