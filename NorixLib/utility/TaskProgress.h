#pragma once
// Progress of long operations and their cancellation. The owner keeps a
// ProgressHandler and reads it from any thread; the operation receives a
// TaskProgress and reports through it, handing parts of its work to
// sub-tasks that each stand for an amount of their parent's size. After
// cancel(), every progress call of the worker throws CancelException. A
// default-constructed TaskProgress reports nowhere.

#include <cstdint>

#include "NorixLib/base/Export.h"
#include "NorixLib/base/Optional.h"
#include "NorixLib/base/Stack.h"
#include "NorixLib/common/Exception.h"
#include "NorixLib/string/String.h"

namespace Norix {

/// "Task cancelled."
class NORIX_API CancelException : public Exception {
public:
    CancelException();
    ~CancelException() override;
};

namespace Detail {
struct ProgressState;
struct ProgressNode;
} // namespace Detail

class NORIX_API TaskProgress {
public:
    TaskProgress() noexcept = default;
    TaskProgress(TaskProgress&& other) noexcept;
    TaskProgress& operator=(TaskProgress&& other) noexcept;
    TaskProgress(const TaskProgress&) = delete;
    TaskProgress& operator=(const TaskProgress&) = delete;
    /// Ends the task: its whole weight is credited to the parent.
    ~TaskProgress();

    void setTaskSize(int64_t size);
    void advance(int64_t amount);
    void update(int64_t done);
    TaskProgress makeSubTask(StringView name, int64_t amount);
    TaskProgress makeSubTask(int64_t amount);
    /// done = size, then the task ends and the handle becomes null.
    void finish();
    void throwIfCancelled() const;
    bool isNull() const noexcept { return m_node == nullptr; }

private:
    friend class ProgressHandler;
    explicit TaskProgress(Detail::ProgressNode* node) noexcept : m_node(node) {}
    Detail::ProgressNode* m_node = nullptr;
};

class NORIX_API ProgressHandler {
public:
    struct Progress {
        String name;
        Optional<float> taskProgress;
        Optional<float> overallProgress;
    };
    struct DetailedProgress {
        String name;
        int64_t size = 0;
        int64_t done = 0;
        Optional<float> progress;
    };

    explicit ProgressHandler(StringView name);
    ProgressHandler(ProgressHandler&& other) noexcept;
    ProgressHandler& operator=(ProgressHandler&& other) noexcept;
    ProgressHandler(const ProgressHandler&) = delete;
    ProgressHandler& operator=(const ProgressHandler&) = delete;
    /// REQUIRES: every TaskProgress of this handler has ended.
    ~ProgressHandler();

    /// Starts a fresh top-level task.
    TaskProgress makeTask();
    void cancel();
    bool isCancelled() const;
    Progress getProgress() const;
    /// The open tasks, outermost first.
    Stack<DetailedProgress> getDetailedProgress() const;

private:
    Detail::ProgressState* m_state = nullptr;
};

} // namespace Norix
