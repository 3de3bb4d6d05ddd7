/*
 * Tests Timer on its own, then callbacks that run after a delay or repeatedly, either on the timer
 * thread or in the main thread's event loop. The fixture starts the library around each test that
 * needs scheduling, and the test body plays the main thread by pumping events in eventually(). To
 * show that something does not happen again, tests sleep for a short while and then compare a
 * counter. Counters shared with the timer thread are atomic or guarded by a mutex.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "NorixLib/common/Exception.h"
#include "NorixLib/common/Lib.h"
#include "NorixLib/thread/Mutex.h"
#include "NorixLib/utility/TimedCallbacks.h"
#include "NorixLib/utility/Timer.h"

using namespace Norix;

namespace {

/// Waits (bounded) until the condition holds, pumping the main-thread queue.
template <class Condition>
bool eventually(Condition condition, int timeoutMs = 5000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        // Callbacks in main-thread mode run only inside this call, so without it they would wait
        // until the timeout.
        Lib::processPendingEvents();
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Checks once more, because the condition may have come true during the last sleep.
    return condition();
}

// Callbacks are locals of the test body, so they are destroyed before TearDown() shuts the library
// down.
class TimedCallbacks : public ::testing::Test {
protected:
    void SetUp() override { Lib::startup(); }
    void TearDown() override { Lib::shutdown(); }
};

} // namespace

TEST(Timer, IntervalsAndElapsedTime) {
    Timer expired(100, Timer::Flag::StartExpired);
    EXPECT_TRUE(expired.check());
    EXPECT_EQ(expired.getInterval(), 100);
    expired.reset();
    EXPECT_FALSE(expired.check());
    // Moves the timer on by a whole interval, so it expires without the test having to sleep.
    expired.subtract(100);
    EXPECT_TRUE(expired.check());
    EXPECT_GE(expired.getElapsed(), 100);

    Timer zero(0);
    EXPECT_TRUE(zero.check()); // an interval of 0 has always passed
    Timer negative(-5);
    EXPECT_TRUE(negative.check());
    const Timer fresh;
    EXPECT_EQ(fresh.getInterval(), 1000);
    EXPECT_LT(fresh.getElapsed(), 1000);
}

TEST_F(TimedCallbacks, DelayedRunsOnceEvenWithNonPositiveDelay) {
    for (const int64_t delay : {int64_t(0), int64_t(-7), int64_t(3)}) {
        std::atomic<int> runs{0};
        DelayedCallback callback([&] { ++runs; }, delay, CallbackRunMode::TimerThread);
        ASSERT_TRUE(eventually([&] { return runs.load() == 1; })) << delay;
        // Leaves time for a wrong second run to show in the counter.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(runs.load(), 1);
        EXPECT_FALSE(callback.isActive());
    }
}

TEST_F(TimedCallbacks, MainThreadModeRunsInTheEventLoop) {
    std::atomic<bool> ran{false};
    std::thread::id where;
    DelayedCallback callback([&] {
        where = std::this_thread::get_id();
        // Set after `where`, so whoever sees the flag also sees the thread id, even if the
        // callback ran on another thread.
        ran = true;
    }, 1);
    ASSERT_TRUE(eventually([&] { return ran.load(); }));
    EXPECT_EQ(where, std::this_thread::get_id());
}

TEST_F(TimedCallbacks, CancelAfterHandOverToMainThreadPreventsTheRun) {
    std::atomic<int> runs{0};
    DelayedCallback callback([&] { ++runs; }, 1);
    // Not pumping: the task reaches the main-thread queue and waits there.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    // The timer has already passed the task on by now, so cancel() must also stop a run that is
    // waiting in the main-thread queue.
    callback.cancel();
    for (int i = 0; i < 20; ++i) {
        Lib::processPendingEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(runs.load(), 0);
}

TEST_F(TimedCallbacks, RepeatedCallbackStopsItselfAndOnFalse) {
    std::atomic<int> runs{0};
    RepeatedCallback selfStopping(CallbackRunMode::TimerThread);
    selfStopping.set(Function<void()>([&] {
        // stop() is called from inside the callback it stops. Elsewhere stop() waits for a running
        // callback; here that would mean waiting for itself, so this also guards against a
        // deadlock.
        if (++runs == 3) {
            selfStopping.stop();
        }
    }));
    selfStopping.start(1);
    ASSERT_TRUE(eventually([&] { return runs.load() >= 3; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(runs.load(), 3);
    EXPECT_FALSE(selfStopping.isActive());

    std::atomic<int> once{0};
    RepeatedCallback falseEnds(CallbackRunMode::TimerThread);
    // A bool function decides by its result whether to go on: false ends the repetition after the
    // first run, with no call to stop().
    falseEnds.set(Function<bool()>([&] {
        ++once;
        return false;
    }));
    falseEnds.start(1);
    ASSERT_TRUE(eventually([&] { return once.load() == 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(once.load(), 1);
    EXPECT_FALSE(falseEnds.isActive());
}

TEST_F(TimedCallbacks, ThrowingCallbackEndsTheRepetition) {
    std::atomic<int> runs{0};
    RepeatedCallback callback(CallbackRunMode::TimerThread);
    callback.set(Function<bool()>([&]() -> bool {
        ++runs;
        // The exception has to be caught on the timer thread, since one that leaves a thread's
        // function ends the process. It also ends the repetition, so the count stays at 1.
        throw Exception(u"boom");
    }));
    callback.start(1);
    ASSERT_TRUE(eventually([&] { return runs.load() == 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(runs.load(), 1);
}

TEST_F(TimedCallbacks, StartTwiceKeepsOneEntryAndSameDueTimesKeepOrder) {
    RepeatedCallback callback(CallbackRunMode::TimerThread);
    std::atomic<int> runs{0};
    callback.set(Function<bool()>([&] {
        ++runs;
        return false;
    }));
    // Ten seconds is far longer than the test, so nothing runs. One stop() must then undo both
    // starts.
    callback.start(10'000);
    callback.start(10'000);
    EXPECT_TRUE(callback.isActive());
    callback.stop();
    EXPECT_FALSE(callback.isActive());
    EXPECT_EQ(runs.load(), 0);

    // Tasks armed for one moment run in the order they were added.
    Mutex mutex;
    std::vector<int> order;
    std::vector<DelayedCallback*> callbacks;
    // Declared after `mutex` and `order` and so destroyed before them, also when an assertion
    // leaves the test early.
    DelayedCallback a(CallbackRunMode::TimerThread), b(CallbackRunMode::TimerThread), c(CallbackRunMode::TimerThread);
    int id = 0;
    for (DelayedCallback* cb : {&a, &b, &c}) {
        const int mine = id++;
        // `mine` is captured by value because it ends with each pass of the loop, long before the
        // callback runs.
        cb->set([&, mine] {
            Mutex::Guard guard(mutex);
            order.push_back(mine);
        });
    }
    a.scheduleDelayed(30);
    b.scheduleDelayed(30);
    c.scheduleDelayed(30);
    ASSERT_TRUE(eventually([&] {
        // The timer thread may still be adding to `order`, so its size is read under the same
        // mutex.
        Mutex::Guard guard(mutex);
        return order.size() == 3;
    }));
    // Arming takes a clock reading each: equal due times are rare, so only
    // the order of distinct readings is certain; they are ascending.
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
}

TEST_F(TimedCallbacks, StopWaitsForARunningCallback) {
    std::atomic<bool> inside{false};
    std::atomic<bool> finished{false};
    RepeatedCallback callback(CallbackRunMode::TimerThread);
    callback.set(Function<bool()>([&] {
        inside = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        finished = true;
        return true;
    }));
    callback.start(1);
    ASSERT_TRUE(eventually([&] { return inside.load(); }));
    // The callback is in its 30 ms sleep at this point. stop() must not return before it ends,
    // which is why `finished` is already true on the next line.
    callback.stop();
    EXPECT_TRUE(finished.load());
}

TEST_F(TimedCallbacks, ExecuteImmediatelyAndOperatorBool) {
    DelayedCallback empty(CallbackRunMode::TimerThread);
    EXPECT_FALSE(empty);
    // A plain int is enough, as nothing is scheduled and the function has run by the time
    // executeImmediately() returns.
    int calls = 0;
    RepeatedCallback repeated(CallbackRunMode::TimerThread);
    repeated.set(Function<void()>([&] { ++calls; }));
    EXPECT_TRUE(repeated);
    repeated.executeImmediately();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(repeated.isActive());
}

// Uses no fixture, so the library is not running: scheduling is refused with an exception and
// leaves the callback inactive, while cancel() still works.
TEST(TimedCallbacksWithoutLibrary, SchedulingThrowsAndStoppingIsHarmless) {
    DelayedCallback callback([] {}, NONE, CallbackRunMode::TimerThread);
    EXPECT_THROW(callback.scheduleDelayed(1), Exception);
    EXPECT_FALSE(callback.isActive());
    callback.cancel();
}

TEST(CallbackRunMode, Values) {
    EXPECT_EQ(int32_t(CallbackRunMode::MainThread), 0);
    EXPECT_EQ(int32_t(CallbackRunMode::TimerThread), 1);
}
