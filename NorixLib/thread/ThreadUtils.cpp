/*
 * Wraps the platform's thread calls and runs functions on the main thread through two queues
 * served by a hidden message window. A caller appends its function under the queue's mutex and
 * posts a wake-up message unless one is pending; the window procedure clears that mark and drains
 * the queue. Queue 1 is not drained again inside one of its own functions, while queue 2 may be.
 * Functions queued while there is no window stay in their queue until a window is created.
 */
#include "NorixLib/thread/ThreadUtils.h"

#include <xmmintrin.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <mutex>

#include "NorixLib/base/platform/ThreadMessageQueue.h"
#include "NorixLib/base/platform/ThreadPlatform.h"
#include "NorixLib/base/platform/TimeClock.h"
#include "NorixLib/common/StartupTable.h"
#include "NorixLib/thread/Mutex.h"

namespace Norix {

namespace {

constexpr uint32_t kWakeQueue1 = 0x9239;
constexpr uint32_t kWakeQueue2 = 0x923A;

// The mutex guards both other members. The posted flag is true while a wake-up is under way, so a
// burst of pushes costs one message.
struct MainThreadQueue {
    Mutex mutex;
    std::deque<Function<void()>> functions;
    bool posted = false;
};

struct HiddenWindowState {
    MainThreadQueue queue1;
    MainThreadQueue queue2;
    int32_t drainNesting = 0; // touched on the window's thread only
    std::atomic<uintptr_t> window{0};
};

// Built on first use, so functions can be queued before the startup item has created the window.
HiddenWindowState& hiddenWindowState() {
    static HiddenWindowState state;
    return state;
}

// REQUIRES: the queue's mutex is held.
bool postWakeUp(MainThreadQueue& queue, uint32_t message) {
    // A failed post leaves the flag false, so the next push tries again instead of relying on a
    // message that does not exist.
    const bool posted = Platform::postMessage(hiddenWindowState().window.load(), message);
    if (posted)
        queue.posted = true;
    return posted;
}

// Takes one function at a time and runs it without the mutex, so it may queue further functions;
// this same loop then runs those too.
void drainMainThreadQueue(MainThreadQueue& queue) {
    queue.mutex.lock();
    while (!queue.functions.empty()) {
        Function<void()> function = std::move(queue.functions.front());
        queue.functions.pop_front();
        queue.mutex.unlock();
        try {
            function();
        } catch (...) {
            // Queued functions must not throw; one that does is dropped and
            // the rest of the queue still runs.
        }
        // Destroys the captures before the mutex is taken again, because their destructors can run
        // code that queues functions.
        function = nullptr;
        queue.mutex.lock();
    }
    queue.mutex.unlock();
}

void hiddenWindowProc(Platform::MessageWindow, uint32_t message) {
    HiddenWindowState& state = hiddenWindowState();
    if (message == kWakeQueue1) {
        ++state.drainNesting;
        if (state.drainNesting == 1) {
            {
                Mutex::Guard guard(state.queue1.mutex);
                // Cleared before the drain: a function pushed from now on posts its own message,
                // which at worst finds the queue already empty.
                state.queue1.posted = false;
            }
            drainMainThreadQueue(state.queue1);
        } else {
            // Inside a queue-1 function (a modal loop): the active drain runs
            // the new functions once that function returns. Posting the
            // wake-up again here would keep the modal loop spinning on it.
            Mutex::Guard guard(state.queue1.mutex);
            state.queue1.posted = false;
        }
        --state.drainNesting;
    } else if (message == kWakeQueue2) {
        {
            Mutex::Guard guard(state.queue2.mutex);
            state.queue2.posted = false;
            // If the first function enters a modal loop, that loop receives this second message
            // and runs the rest nested. A single function needs none: it is taken at once, and
            // later pushes post for themselves.
            if (state.queue2.functions.size() > 1)
                postWakeUp(state.queue2, kWakeQueue2);
        }
        drainMainThreadQueue(state.queue2);
    }
}

} // namespace

uint32_t getMainThreadId() { return Platform::mainThreadId(); }

bool isMainThread() { return getThreadId() == getMainThreadId(); }

void resetMainThreadId() { Platform::setMainThreadId(getThreadId()); }

uint32_t getThreadId() { return Platform::currentThreadId(); }

namespace {
Optional<String> toName(const std::optional<std::string>& name) {
    if (!name)
        return {};
    return String::fromUtf8(name->c_str(), int(name->size()), '?');
}
} // namespace

Optional<String> getThreadName(ThreadHandle thread) {
    if (!thread)
        return {};
    return toName(Platform::threadName(thread.native));
}

Optional<String> getThreadName() { return toName(Platform::threadName(nullptr)); }

void setThreadName(const String& name) {
    Platform::setCurrentThreadName(name.toStdString(), name.toAscii('_').text());
}

// Sleeps towards a fixed deadline in slices of at most one day, so waking early only causes
// another round. A 60-hour sleep takes slices of 24, 24 and 12 hours.
void sleep(int64_t milliseconds) {
    constexpr int64_t kDayNanoseconds = int64_t(86'400) * 1'000'000'000;
    const int64_t target = Platform::deadlineAfterMilliseconds(milliseconds);
    for (;;) {
        const int64_t left = target - Platform::monotonicNanoseconds();
        if (left <= 0)
            return;
        Platform::sleepNanoseconds(std::min(left, kDayNanoseconds));
    }
}

void yield() { Platform::yieldProcessor(); }

// Counted on the first call and kept, so later changes in the number of active processors are not
// seen.
int32_t getLogicalProcessorCount() {
    static const int32_t count = [] {
        int64_t sum = 0;
        for (int32_t size : Platform::activeProcessorGroupSizes())
            sum += size;
        return int32_t(sum);
    }();
    return count;
}

namespace Detail {

// Groups of size zero or less are passed over. Five threads over sizes {2, 0, 1} get (0,0), (0,1),
// (2,0), (0,0), (0,1).
Stack<std::pair<int32_t, int32_t>> processorLayout(int32_t threadCount, ArrayView<const int32_t> groupSizes) {
    Stack<std::pair<int32_t, int32_t>> layout;
    bool anyProcessor = false;
    for (int32_t size : groupSizes)
        anyProcessor = anyProcessor || size > 0;
    if (!anyProcessor)
        return layout; // nothing to lay out on; never loop without progress
    int32_t assigned = 0;
    while (assigned < threadCount) {
        for (int64_t group = 0; group < groupSizes.size() && assigned < threadCount; ++group) {
            const int32_t take = std::min(std::max(groupSizes[group], 0), threadCount - assigned);
            for (int32_t processor = 0; processor < take; ++processor) {
                layout.add({int32_t(group), processor});
                ++assigned;
            }
        }
    }
    return layout;
}

} // namespace Detail

void assignThreadsToProcessors(const Stack<ThreadHandle>& threads) {
    const std::vector<int32_t> groups = Platform::activeProcessorGroupSizes();
    const auto layout =
        Detail::processorLayout(threads.size(), ArrayView<const int32_t>(groups.data(), int64_t(groups.size())));
    // Bounded by the layout, which is empty when no group has a processor; the threads are then
    // left as they are.
    for (int32_t i = 0; i < layout.size(); ++i)
        Platform::setIdealProcessor(threads[i].native, layout[i].first, layout[i].second);
}

void fixThreadPowerManagement(ThreadHandle) {}

void threadSetupFloats() {
    // Each bit is ORed into the current control register, so rounding mode and exception masks
    // stay unchanged.
    _mm_setcsr(_mm_getcsr() | 0x8000);
    _mm_setcsr(_mm_getcsr() | 0x0040);
}

namespace Detail {

bool postToMainThread(Function<void()> function, Flags<ExecuteMainThread> flags) {
    HiddenWindowState& state = hiddenWindowState();
    const bool reentrant = flags.has(ExecuteMainThread::Reentrant);
    // The thread test comes first so that other threads do not read drainNesting. A plain call
    // from inside a queue-1 function is queued, not nested. An exception from a function run here
    // reaches the caller, unlike one thrown during a drain.
    if (isMainThread() && !flags.has(ExecuteMainThread::Deferred) && (state.drainNesting == 0 || reentrant)) {
        function();
        return true;
    }
    MainThreadQueue& queue = reentrant ? state.queue2 : state.queue1;
    Mutex::Guard guard(queue.mutex);
    queue.functions.push_back(std::move(function));
    if (queue.posted)
        return true;
    return postWakeUp(queue, reentrant ? kWakeQueue2 : kWakeQueue1);
}

} // namespace Detail

bool executeInMainThread(Function<void()> function, Flags<ExecuteMainThread> flags) {
    return Detail::postToMainThread(std::move(function), flags);
}

WindowHandle getExecuteInMainThreadImplWindow() { return WindowHandle{hiddenWindowState().window.load()}; }

namespace Detail {

void createHiddenWindow() {
    HiddenWindowState& state = hiddenWindowState();
    if (state.window.load() != 0)
        destroyHiddenWindow();
    // Stored before the loop below, because postWakeUp reads the window from the shared state.
    state.window.store(Platform::createMessageWindow(&hiddenWindowProc));
    // Functions queued before the window existed run with its first drain.
    for (auto [queue, message] : {std::pair{&state.queue1, kWakeQueue1}, std::pair{&state.queue2, kWakeQueue2}}) {
        Mutex::Guard guard(queue->mutex);
        if (!queue->functions.empty())
            postWakeUp(*queue, message);
    }
}

void destroyHiddenWindow() {
    HiddenWindowState& state = hiddenWindowState();
    state.drainNesting = 0;
    Platform::destroyMessageWindow(state.window.exchange(0));
    // A flag left true would make pushes after a restart count on a wake-up that was lost with the
    // old window.
    for (MainThreadQueue* queue : {&state.queue1, &state.queue2}) {
        Mutex::Guard guard(queue->mutex);
        queue->posted = false; // wake-ups still in flight reach no window
    }
}

} // namespace Detail

namespace {
void startThreadUtils() { Detail::createHiddenWindow(); }
void stopThreadUtils() { Detail::destroyHiddenWindow(); }
NORIX_STARTUP_PROVISION(ThreadUtils, &startThreadUtils, &stopThreadUtils);
} // namespace

} // namespace Norix
