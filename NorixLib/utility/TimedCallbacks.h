#pragma once
// Callbacks run once after a delay (DelayedCallback) or periodically
// (RepeatedCallback). Both are handles on a shared ScheduledTask that the
// process-wide pool holds while it is due; the pool waits on a thread of its
// own and runs each task there or hands it to the main thread, as its run
// mode says. The pool exists between the start and the stop of the library's
// "Timed Callbacks" item; scheduling outside that time throws. Delays are
// 64-bit milliseconds, at least 1. Set a callback while the task is neither
// queued nor running. A handle's destruction stops its task.

#include <cstdint>

#include "NorixLib/base/Export.h"
#include "NorixLib/base/Function.h"
#include "NorixLib/base/Optional.h"
#include "NorixLib/base/SharedPtr.h"

namespace Norix {

enum class CallbackRunMode : int32_t {
    /// Handed to the main thread's queue; the pool thread does not wait.
    MainThread = 0,
    /// Run directly on the pool's thread.
    TimerThread = 1,
};

class ScheduledTask;

class NORIX_API DelayedCallback {
public:
    class Impl;

    explicit DelayedCallback(CallbackRunMode mode = CallbackRunMode::MainThread);
    DelayedCallback(Function<void()> callback, Optional<int64_t> delayMs,
                    CallbackRunMode mode = CallbackRunMode::MainThread);
    DelayedCallback(const DelayedCallback&) = delete;
    DelayedCallback& operator=(const DelayedCallback&) = delete;
    ~DelayedCallback();

    void set(Function<void()> callback);
    DelayedCallback& operator=(Function<void()> callback);
    /// Arms and queues; calling again re-arms from now.
    void scheduleDelayed(int64_t ms);
    /// Stops: waits for a run in progress on another thread; a run waiting in
    /// the main thread's queue does not happen.
    void cancel();
    /// Queued in the pool at this moment (not while running).
    bool isActive() const;
    /// Calls the callback here and now, without the task's lock.
    void executeImmediately();
    explicit operator bool() const;

private:
    SharedPtr<Impl> m_impl;
};

class NORIX_API RepeatedCallback {
public:
    class Impl;

    explicit RepeatedCallback(CallbackRunMode mode = CallbackRunMode::MainThread);
    RepeatedCallback(const RepeatedCallback&) = delete;
    RepeatedCallback& operator=(const RepeatedCallback&) = delete;
    ~RepeatedCallback();

    /// True asks for the next period, false ends the repetition.
    void set(Function<bool()> callback);
    void set(Function<void()> callback);
    /// Arms and queues; the first run comes one period later, each next one
    /// a period after the end of the previous run.
    void start(int64_t periodMs);
    void stop();
    bool isActive() const;
    void executeImmediately();
    explicit operator bool() const;

private:
    SharedPtr<Impl> m_impl;
};

namespace Detail {
/// Start and stop of the "Timed Callbacks" item.
NORIX_API void startTimedCallbacksPool();
NORIX_API void stopTimedCallbacksPool();
} // namespace Detail

} // namespace Norix
