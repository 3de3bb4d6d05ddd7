/*
 * These tests cover handing functions to the main thread, then sleep, processor layout, thread
 * names and floating-point setup. Each queue test makes its own thread the main one, gets a hidden
 * window, queues functions from this or another thread and dispatches messages by hand, so it can
 * compare the state before and after the pump. The main thread id and the window outlive a single
 * test, so each queue test sets them up anew and removes the window at its end. The name and float
 * tests run on short-lived threads, because they change per-thread state.
 */
#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "NorixLib/base/platform/ThreadMessageQueue.h"
#include "NorixLib/common/Lib.h"
#include "NorixLib/thread/ThreadUtils.h"

using namespace Norix;
using Clock = std::chrono::steady_clock;

namespace {

// The test thread plays the main thread and owns the hidden window.
class MainThreadQueue : public testing::Test {
protected:
    void SetUp() override {
        resetMainThreadId();
        Detail::createHiddenWindow();
    }
    // Dispatching comes before the window goes, so that no message is carried into the next test.
    // The test body has returned by now: functions that capture its locals by reference must have
    // run before that.
    void TearDown() override {
        Platform::dispatchPendingMessages();
        Detail::destroyHiddenWindow();
    }
};

} // namespace

// Without flags the function has run by the time the call returns; with Deferred it waits for the
// next dispatch, even on the main thread.
TEST_F(MainThreadQueue, RunsAtOnceOnTheMainThreadUnlessDeferred) {
    bool ran = false;
    EXPECT_TRUE(executeInMainThread([&] { ran = true; }));
    EXPECT_TRUE(ran);

    ran = false;
    EXPECT_TRUE(executeInMainThread([&] { ran = true; }, ExecuteMainThread::Deferred));
    EXPECT_FALSE(ran);
    Platform::dispatchPendingMessages();
    EXPECT_TRUE(ran);
}

// Ten calls leave a single pending message, so one wake-up has to drain the whole queue. The join
// ends all posting before the count is read.
TEST_F(MainThreadQueue, OtherThreadsPostOneWakeUpForManyFunctionsRunInOrder) {
    std::vector<int> order;
    std::atomic<bool> allOnMain{true};
    std::thread poster([&] {
        for (int i = 0; i < 10; ++i)
            EXPECT_TRUE(executeInMainThread([&, i] {
                // The index is captured by value because the loop has ended by the time this runs.
                // The vector needs no lock, as it is filled only during the dispatch on the main
                // thread.
                order.push_back(i);
                if (!isMainThread())
                    allOnMain = false;
            }));
    });
    poster.join();
    EXPECT_EQ(Platform::pendingMessageCount(), 1);
    EXPECT_TRUE(order.empty());
    Platform::dispatchPendingMessages();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_TRUE(allOnMain.load());
}

// The outer function writes "[1", queues "(1b)" on queue 1 and "(2)" on queue 2, then pumps. The
// nested pump may run only the Reentrant one, giving "[1(2)"; "(1b)" has to wait until "]" is
// written and the outer function has returned, however often the loop pumps.
TEST_F(MainThreadQueue, QueueOneNeverNestsButQueueTwoDoes) {
    std::string trace;
    executeInMainThread(
        [&] {
            trace += "[1";
            executeInMainThread([&] { trace += "(1b)"; }, ExecuteMainThread::Deferred);
            executeInMainThread([&] { trace += "(2)"; }, ExecuteMainThread::Deferred | ExecuteMainThread::Reentrant);
            // A modal loop inside a queue-1 function.
            for (int i = 0; i < 5; ++i)
                Platform::dispatchPendingMessages();
            trace += "]";
        },
        ExecuteMainThread::Deferred);
    Platform::dispatchPendingMessages();
    EXPECT_EQ(trace, "[1(2)](1b)");
}

// A call on the main thread that is not deferred normally runs at once, which would give "acb"
// here. Inside a drain it is queued instead, and the same drain picks it up, so one dispatched
// message is enough for "abc".
TEST_F(MainThreadQueue, CallFromInsideADrainQueuesBehindTheCurrentFunction) {
    std::string trace;
    executeInMainThread(
        [&] {
            trace += "a";
            EXPECT_TRUE(executeInMainThread([&] { trace += "c"; }));
            trace += "b";
        },
        ExecuteMainThread::Deferred);
    Platform::dispatchOneMessage(false);
    EXPECT_EQ(trace, "abc");
}

TEST_F(MainThreadQueue, ThrowingFunctionDoesNotStopTheQueue) {
    bool second = false;
    // An int is thrown on purpose: a drain that caught only std::exception would let it escape and
    // the second function would not run.
    executeInMainThread([] { throw 1; }, ExecuteMainThread::Deferred);
    executeInMainThread([&] { second = true; }, ExecuteMainThread::Deferred);
    Platform::dispatchPendingMessages();
    EXPECT_TRUE(second);
}

// With no window the call returns false, yet the function stays queued and runs after the window
// is created. False therefore does not mean that the function was dropped.
TEST(MainThreadQueueLifetime, FunctionsQueuedBeforeTheWindowRunOnceItExists) {
    resetMainThreadId();
    bool ran = false;
    EXPECT_FALSE(executeInMainThread([&] { ran = true; }, ExecuteMainThread::Deferred));
    EXPECT_FALSE(getExecuteInMainThreadImplWindow());
    Detail::createHiddenWindow();
    EXPECT_TRUE(getExecuteInMainThreadImplWindow());
    Platform::dispatchPendingMessages();
    EXPECT_TRUE(ran);
    Detail::destroyHiddenWindow();

    // After a restart wake-ups are posted again.
    Detail::createHiddenWindow();
    // If the queue still counted a wake-up from the first window as pending, this call would post
    // none and the flag would stay false.
    ran = false;
    std::thread([&] { executeInMainThread([&] { ran = true; }); }).join();
    Platform::dispatchPendingMessages();
    EXPECT_TRUE(ran);
    Detail::destroyHiddenWindow();
}

// Zero and negative durations must return promptly. For a real duration only the lower bound is
// checked, since the scheduler may always wake a thread late.
TEST(ThreadUtils, SleepDurations) {
    for (int64_t ms : {int64_t(0), int64_t(-1)}) {
        const auto start = Clock::now();
        Norix::sleep(ms);
        EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(20)) << ms;
    }
    const auto start = Clock::now();
    Norix::sleep(20);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(20));
}

// Pairs are (group, processor within the group), filled group by group and starting over when all
// are used. Groups of 2 and 1 processors give four threads (0,0), (0,1), (1,0) and again (0,0).
TEST(ThreadUtils, ProcessorLayout) {
    const int32_t oneGroup[] = {4};
    auto layout = Detail::processorLayout(5, ArrayView<const int32_t>(oneGroup));
    ASSERT_EQ(layout.size(), 5);
    const int32_t expectedIdeal[] = {0, 1, 2, 3, 0};
    for (int32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(layout[i].first, 0);
        EXPECT_EQ(layout[i].second, expectedIdeal[i]);
    }
    const int32_t twoGroups[] = {2, 1};
    layout = Detail::processorLayout(4, ArrayView<const int32_t>(twoGroups));
    const std::pair<int32_t, int32_t> expected[] = {{0, 0}, {0, 1}, {1, 0}, {0, 0}};
    ASSERT_EQ(layout.size(), 4);
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(layout[i], expected[i]) << i;
    const int32_t noProcessors[] = {0};
    EXPECT_EQ(Detail::processorLayout(3, ArrayView<const int32_t>(noProcessors)).size(), 0);
    EXPECT_GE(getLogicalProcessorCount(), 1);
}

TEST(ThreadUtils, ThreadNamesKeepTheFullText) {
    std::thread([] {
        // A new thread without a name yields a present but empty string; the default handle at the
        // end yields no value at all.
        EXPECT_EQ(getThreadName().value().length(), 0);
        const String name(u"Worker \u00e9t\u00e9 with a long description");
        setThreadName(name);
        EXPECT_EQ(std::u16string(getThreadName()->text()), std::u16string(name.text()));
        char kernel[16] = {};
        pthread_getname_np(pthread_self(), kernel, sizeof(kernel));
        EXPECT_STREQ(kernel, "Worker _t_ with"); // one '_' per unit from 0x80 up, 15 bytes
    }).join();
    EXPECT_FALSE(getThreadName(ThreadHandle{}).hasValue());
}

TEST(ThreadUtils, FloatSetupSetsFlushToZeroAndDenormalsAreZero) {
    std::thread([] {
        // Both bits are cleared first, because a new thread can inherit them from its creator and
        // the check would then pass without the setup call doing anything.
        _mm_setcsr(_mm_getcsr() & ~0x8040u);
        threadSetupFloats();
        EXPECT_EQ(_mm_getcsr() & 0x8040u, 0x8040u);
    }).join();
}

// Here the library, not the fixture, creates and destroys the window. A function posted from
// another thread must still wait until the library processes its events.
TEST(MainThreadQueueLifetime, LibraryStartupOwnsTheWindowAndItsPump) {
    resetMainThreadId();
    Lib::startup();
    EXPECT_TRUE(getExecuteInMainThreadImplWindow());
    bool ran = false;
    std::thread([&] { EXPECT_TRUE(executeInMainThread([&] { ran = true; })); }).join();
    EXPECT_FALSE(ran);
    Lib::processPendingEvents();
    EXPECT_TRUE(ran);
    EXPECT_FALSE(Lib::runSingleEventLoopIteration({}));
    Lib::shutdown();
    EXPECT_FALSE(getExecuteInMainThreadImplWindow());
}
