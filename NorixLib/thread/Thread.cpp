/*
 * Starts an operating-system thread and hands it its function through a StartData on the creator's
 * stack. The new thread moves the function out, sets its name and signals; the constructor waits
 * for that signal, because the data dies when it returns. Between Thread objects the handle moves
 * by exchange with a null one, so the source no longer closes it.
 */
#include "NorixLib/thread/Thread.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <limits>
#include <mutex>
#include <system_error>
#include <utility>

#include "NorixLib/base/platform/ThreadPlatform.h"
#include "NorixLib/common/Environment.h"
#include "NorixLib/common/Exception.h"
#include "NorixLib/common/Log.h"
#include "NorixLib/thread/ThreadUtils.h"

namespace Norix {

namespace {

// Lives on the creating thread's stack until the new thread has started.
struct StartData {
    String name;
    bool started = false;
    std::mutex mutex;
    std::condition_variable condition;
    Function<void()> function;
};

void logEscapedException(int32_t line, const String& text) {
    if (isDevelopmentEnviro()) {
        DebugLogger(String(u"thread/Thread"), line, String(u"Norix::entryPointCommon"), String()) << text;
    }
}

// Runs on the new thread. Nothing here may use start after the locked block, since the creator is
// then free to return and destroy it.
void entryPointCommon(void* context) {
    auto* start = static_cast<StartData*>(context);
    Function<void()> function = std::move(start->function);
    if (!start->name.isEmpty())
        setThreadName(start->name);
    {
        // Notifying under the mutex keeps the condition alive during the call: the creator cannot
        // leave its wait until the mutex is released.
        std::lock_guard lock(start->mutex);
        start->started = true;
        start->condition.notify_one();
    }
    try {
        function();
    } catch (const std::exception& exception) {
        logEscapedException(55, exceptionToString(exception));
        throw;
    } catch (...) {
        logEscapedException(59, String(u"Unknown exception escaped Norix::Thread"));
        throw;
    }
}

} // namespace

Thread::Thread(Params params, Function<void()> function) {
    StartData start;
    start.name = params.name;
    start.function = std::move(function);
    // Held from before the thread exists until the wait, so the start signal cannot come before
    // the creator listens.
    std::unique_lock lock(start.mutex);
    int error = 0;
    Platform::ThreadRecord* record = Platform::createThread(params.stackSize, &entryPointCommon, &start, &error);
    if (record == nullptr)
        throw std::system_error(error, std::generic_category(), "Norix::Thread: thread creation failed");
    start.condition.wait(lock, [&] { return start.started; });
    m_handle.native = record;
}

Thread::Thread(Function<void()> function) : Thread(Params{}, std::move(function)) {}

Thread::Thread(Thread&& other) noexcept : m_handle(std::exchange(other.m_handle, ThreadHandle{})) {}

Thread& Thread::operator=(Thread&& other) noexcept {
    if (this != &other) {
        // Tested after the self check, so assigning a running Thread to itself changes nothing.
        if (m_handle)
            std::terminate();
        m_handle = std::exchange(other.m_handle, ThreadHandle{});
    }
    return *this;
}

Thread::~Thread() { detach(); }

// The member is cleared before the close, so a second call or the destructor finds a null handle
// and does nothing.
void Thread::detach() {
    if (m_handle)
        Platform::closeThread(std::exchange(m_handle, ThreadHandle{}).native);
}

bool Thread::join(const Optional<int64_t>& timeoutMilliseconds) {
    if (!m_handle)
        return false;
    int64_t timeout = -1;
    if (timeoutMilliseconds.hasValue()) {
        // The wait is a 32-bit count of milliseconds, all ones meaning
        // without limit: -1 waits for the end, 2^32 + 5 waits 5 ms.
        const uint32_t wait = uint32_t(uint64_t(*timeoutMilliseconds));
        // Other negative values become long finite waits: -2 waits 4294967294 ms.
        timeout = wait == std::numeric_limits<uint32_t>::max() ? -1 : int64_t(wait);
    }
    const Platform::JoinResult result = Platform::joinThread(m_handle.native, timeout);
    if (result == Platform::JoinResult::TimedOut)
        return false;
    // Reached on failure as well as on a normal end, so a failed join also leaves the object
    // without a thread.
    detach();
    return result == Platform::JoinResult::Ended;
}

} // namespace Norix
