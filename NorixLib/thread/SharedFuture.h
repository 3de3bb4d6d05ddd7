#pragma once
// A task that computes one value for any number of shared futures. It
// counts the futures that refer to it and runs only while at least one is
// held: when its turn comes with none left, the scheduler cancels it. Its
// work is a callable of its own type, destroyed when the task is.

#include <atomic>
#include <optional>
#include <utility>

#include "NorixLib/base/SharedPtr.h"
#include "NorixLib/common/Exception.h"
#include "NorixLib/thread/Task.h"

namespace Norix {

template <class T>
class SharedFuture;

template <class T>
class SharedFutureTask : public Task {
public:
    bool isValidForExecution() override { return m_futures.load(std::memory_order_acquire) > 0; }
    uint64_t taskTypeId() const override { return NO_TYPE_ID; }
    /// After the task finished: its value, or empty when it was cancelled.
    const std::optional<T>& result() const noexcept { return m_result; }

protected:
    std::optional<T> m_result;

private:
    friend class SharedFuture<T>;
    std::atomic<int32_t> m_futures{0};
};

/// The task over the callable F (returning T).
template <class T, class F>
class SharedFunctionTask final : public SharedFutureTask<T> {
public:
    explicit SharedFunctionTask(F&& work) : m_work(std::move(work)) {}
    SharedPtr<Task> execute() override {
        this->m_result.emplace(m_work());
        return {};
    }
    F& work() noexcept { return m_work; }

private:
    F m_work;
};

template <class T>
class SharedFuture {
public:
    SharedFuture() noexcept = default;
    explicit SharedFuture(SharedPtr<SharedFutureTask<T>> task) : m_task(std::move(task)) { acquire(); }
    SharedFuture(const SharedFuture& other) : m_task(other.m_task) { acquire(); }
    SharedFuture(SharedFuture&& other) noexcept : m_task(std::move(other.m_task)) {}
    SharedFuture& operator=(SharedFuture other) noexcept {
        std::swap(m_task, other.m_task);
        return *this;
    }
    ~SharedFuture() {
        if (m_task) m_task->m_futures.fetch_sub(1, std::memory_order_acq_rel);
    }

    bool isValid() const noexcept { return bool(m_task); }
    bool isReady() const { return m_task && m_task->isFinished(); }
    /// Waits for the value; throws the task's exception, or "The task was
    /// cancelled." when it never ran.
    const T& get() const {
        m_task->wait();
        if (!m_task->result()) throw Exception(u"The task was cancelled.");
        return *m_task->result();
    }
    bool waitFor(int64_t milliseconds) const { return m_task->waitFor(milliseconds); }

private:
    void acquire() {
        if (m_task) m_task->m_futures.fetch_add(1, std::memory_order_acq_rel);
    }
    SharedPtr<SharedFutureTask<T>> m_task;
};

} // namespace Norix
