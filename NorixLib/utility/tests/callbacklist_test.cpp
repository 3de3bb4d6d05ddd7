/*
 * Checks how a callback list and its handles share the life of a registration: add() returns a
 * handle, notify() runs the callbacks in the order they were added, and releasing, overwriting or
 * destroying the handle ends the registration. The cases also cover a list destroyed before its
 * handle, changes made from inside a running callback, use from several threads, and handles that
 * hold a bare release action.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "NorixLib/utility/CallbackList.h"

using namespace Norix;

TEST(CallbackList, OrderRemovalAndExceptions) {
    CallbackList<int> list;
    list.notify(1); // nothing registered: nothing happens
    std::vector<std::string> calls;
    // A and B both throw, yet C still runs: notify() finishes the round and only then lets the
    // first exception, A's, out.
    CallbackLifetime a = list.add([&](int v) {
        calls.push_back("A" + std::to_string(v));
        throw std::runtime_error("A");
    });
    CallbackLifetime b = list.add([&](int v) {
        calls.push_back("B" + std::to_string(v));
        throw std::runtime_error("B");
    });
    CallbackLifetime c = list.add([&](int v) { calls.push_back("C" + std::to_string(v)); });
    try {
        list.notify(7);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "A");
    }
    EXPECT_EQ(calls, (std::vector<std::string>{"A7", "B7", "C7"}));
    calls.clear();
    // Overwriting a live handle with an empty one ends its registration just as release() does, so
    // only C is left.
    a = CallbackLifetime();
    b.release();
    list.notify(8);
    EXPECT_EQ(calls, (std::vector<std::string>{"C8"}));
}

TEST(CallbackList, HandlesOutliveTheListAndMove) {
    int calls = 0;
    CallbackLifetime moved;
    {
        // Held by pointer so that the list dies at the end of the block while the moved handle
        // lives on.
        auto list = std::make_unique<CallbackList<>>();
        CallbackLifetime source = list->add([&] { ++calls; });
        moved = std::move(source);
        EXPECT_TRUE(source.isEmpty());
        source = CallbackLifetime(); // destroying the moved-from handle ends nothing
        list->notify();
        EXPECT_EQ(calls, 1);
    }
    moved.release(); // the list is gone: nothing to do, no failure
    CallbacksOwner owner;
    CallbackList<> list;
    owner.registerCallback(list.add([&] { ++calls; }));
    owner.registerCallback(CallbackLifetime());
    list.notify();
    owner.releaseCallbacks();
    list.notify();
    // One call came from the first list and one from the second before its owner released the
    // handle; the last notify() adds none.
    EXPECT_EQ(calls, 2);
}

TEST(CallbackList, UnsubscribingAndSubscribingInsideANotification) {
    CallbackList<> list;
    std::vector<std::string> calls;
    CallbackLifetime self, later, added;
    // The handles are captured by reference because they are filled in only after the callback is
    // built. Releasing `later` before its turn skips it in the same round, while a callback added
    // during a round first runs in the next one.
    self = list.add([&] {
        calls.push_back("self");
        self.release(); // ends its own registration while it runs
        later.release();
        added = list.add([&] { calls.push_back("added"); });
    });
    later = list.add([&] { calls.push_back("later"); });
    list.notify();
    EXPECT_EQ(calls, (std::vector<std::string>{"self"}));
    list.notify();
    EXPECT_EQ(calls, (std::vector<std::string>{"self", "added"}));
}

TEST(CallbackList, ConcurrentAddNotifyAndRelease) {
    CallbackList<int> list;
    std::atomic<int64_t> sum{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                // The handle ends with each pass of the loop, so the list is empty again once the
                // threads are joined.
                CallbackLifetime handle = list.add([&](int v) { sum += v; });
                list.notify(1);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    // Each notify() reaches at least the thread's own callback, which gives 4 * 200 = 800;
    // callbacks of other threads registered at that moment can only raise the sum.
    EXPECT_GE(sum.load(), 800);
    EXPECT_EQ(list.size(), 0);
}

namespace {
int g_plainReleases = 0;
void countPlainRelease() { ++g_plainReleases; }
} // namespace

// A release action held as a plain function pointer (which a moved Function
// keeps) still runs once: moving the handle leaves the source empty.
TEST(CallbackLifetime, APlainReleaseRunsOnceAcrossMoves) {
    g_plainReleases = 0;
    {
        CallbackLifetime first(&countPlainRelease);
        CallbackLifetime second(std::move(first));
        EXPECT_TRUE(first.isEmpty());
        CallbackLifetime third;
        third = std::move(second);
        EXPECT_TRUE(second.isEmpty());
        third.release();
        EXPECT_TRUE(third.isEmpty());
        EXPECT_EQ(g_plainReleases, 1);
    }
    // All three handles are empty when the block ends, so their destructors add no second release.
    EXPECT_EQ(g_plainReleases, 1);
}
