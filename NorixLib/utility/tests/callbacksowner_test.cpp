/*
 * Checks an owner that collects callback handles and ends them together, on request or when it is
 * destroyed. Most cases use handles that write a tag to a log, which makes the order and the
 * number of releases visible; the last one uses a real callback list.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "NorixLib/utility/CallbackList.h"

using namespace Norix;

namespace {

/// A lifetime whose release appends its tag to `log`.
CallbackLifetime tagged(std::vector<std::string>& log, std::string tag) {
    // The log is held by reference and must outlive the handle; the tag is copied.
    return CallbackLifetime([&log, tag] { log.push_back(tag); });
}

} // namespace

TEST(CallbacksOwner, ReleasesInRegistrationOrderAndCanRegisterAgain) {
    std::vector<std::string> log;
    CallbacksOwner owner;
    CallbackLifetime first = tagged(log, "a");
    owner.registerCallback(std::move(first));
    EXPECT_TRUE(first.isEmpty());
    // An empty handle is not stored, so the size stays 1.
    owner.registerCallback(CallbackLifetime());
    EXPECT_EQ(owner.size(), 1);
    for (const char* tag : {"b", "c"}) {
        owner.registerCallback(tagged(log, tag));
    }
    owner.releaseCallbacks();
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(owner.size(), 0);

    owner.registerCallback(tagged(log, "d"));
    owner.releaseCallbacks();
    // The second call finds nothing left, so "d" is logged once.
    owner.releaseCallbacks();
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "c", "d"}));
}

TEST(CallbacksOwner, MovingTransfersAndAssigningReleasesTheTargetsOldOnes) {
    std::vector<std::string> log;
    {
        CallbacksOwner source;
        source.registerCallback(tagged(log, "s1"));
        source.registerCallback(tagged(log, "s2"));
        CallbacksOwner target;
        target.registerCallback(tagged(log, "t1"));
        target.registerCallback(tagged(log, "t2"));

        // The target's old handles are released during the assignment, in their registration
        // order; those taken over stay live.
        target = std::move(source);
        EXPECT_EQ(log, (std::vector<std::string>{"t1", "t2"}));
        EXPECT_EQ(source.size(), 0);
        EXPECT_EQ(target.size(), 2);

        CallbacksOwner moved(std::move(target));
        EXPECT_EQ(target.size(), 0);
        EXPECT_EQ(log.size(), 2u);
    }
    // s1 and s2 are released once, when `moved` is destroyed at the end of the block.
    EXPECT_EQ(log, (std::vector<std::string>{"t1", "t2", "s1", "s2"}));
}

TEST(CallbacksOwner, EndsObserverRegistrations) {
    CallbackList<int> list;
    int sum = 0;
    {
        CallbacksOwner owner;
        owner.registerCallback(list.add([&](int v) { sum += v; }));
        owner.registerCallback(list.add([&](int v) { sum += 10 * v; }));
        list.notify(1);
    }
    // The owner is gone, so this adds nothing and the sum stays 1 + 10 = 11.
    list.notify(1);
    EXPECT_EQ(sum, 11);
    EXPECT_EQ(list.size(), 0);
}
