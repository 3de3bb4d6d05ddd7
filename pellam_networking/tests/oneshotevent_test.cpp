// One-shot events: signalling, sharing, notify handlers, the pool.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "pellam_oneshotevent.h"

using namespace Pellam;

namespace {

TEST(OneShotEventTest, SetCheckReset) {
  OneShotEvent e;
  EXPECT_FALSE(e.check());
  EXPECT_TRUE(e.set());
  EXPECT_TRUE(e.check());
  EXPECT_TRUE(e.wait());
  EXPECT_TRUE(e.reset());
  EXPECT_FALSE(e.check());
  EXPECT_FALSE(OneShotEventTestAccess::waitFor(e, 1));
}

TEST(OneShotEventTest, CopiesShareOneEvent) {
  auto first = std::make_unique<OneShotEvent>();
  OneShotEvent second(*first);
  OneShotEvent third(second); // a copy of a copy
  std::atomic<bool> released{false};
  std::thread waiter([&] {
    second.wait();
    released = true;
  });
  first->set();
  waiter.join();
  EXPECT_TRUE(released.load());
  EXPECT_TRUE(third.check());
  first.reset(); // the survivors keep the event
  second.reset();
  EXPECT_FALSE(third.check());
  third.set();
  EXPECT_TRUE(second.check());
}

// A manual-reset event releases every thread that waits when it is set,
// whatever follows the set. One round waits until its waiters block on the
// event, sets it once (and resets it at once when asked) and gives them two
// seconds to come out; a waiter still blocked is then freed by a second
// set, so that a failing round ends too.
bool setReleasesAll(OneShotEvent &event, const std::vector<std::function<void()>> &waits, bool resetAtOnce) {
  const int waiters = static_cast<int>(waits.size());
  std::atomic<int> released{0};
  std::vector<std::thread> threads;
  for (const auto &w : waits)
    threads.emplace_back([&w, &released] {
      w();
      ++released;
    });
  const bool blocked =
      PnTest::waitUntil([&] { return OneShotEventTestAccess::waitingThreads(event) == waiters; });
  event.set();
  if (resetAtOnce) event.reset();
  const bool allOut = PnTest::waitUntil([&] { return released.load() == waiters; }, 2000);
  event.set();
  for (auto &t : threads) t.join();
  event.reset();
  return blocked && allOut;
}

TEST(OneShotEventTest, ASetReleasesEveryWaiterWhateverFollows) {
  OneShotEvent e;
  OneShotEvent sharer(e);
  const struct {
    const char *name;
    std::vector<std::function<void()>> waits;
    bool resetAtOnce;
  } cases[] = {
      {"one waiter, set then reset at once", {[&] { e.wait(); }}, true},
      {"wait beside a sharer's waitAndReset", {[&] { e.wait(); }, [&] { sharer.waitAndReset(); }}, false},
      {"two sharers, set then reset at once", {[&] { e.wait(); }, [&] { sharer.wait(); }}, true},
      {"bounded wait, set then reset at once", {[&] { OneShotEventTestAccess::waitFor(e, 10000); }}, true},
  };
  for (const auto &c : cases)
    for (int round = 0; round < 100; ++round)
      if (!setReleasesAll(e, c.waits, c.resetAtOnce)) {
        ADD_FAILURE() << c.name << ": a waiter stayed blocked in round " << round;
        break;
      }
}

OneShotEventNotifyResult answer(const OneShotEvent *, OneShotEventNotifyType type, void *user) {
  auto *seen = static_cast<std::vector<int> *>(user);
  seen->push_back(type);
  if (type == kOseNotifySet) {
    int sets = 0;
    for (int t : *seen) sets += t == kOseNotifySet;
    return sets == 1 ? kOseSkipFalse : kOseSkipTrue;
  }
  return kOseProceed;
}

TEST(OneShotEventTest, NotifyHandlerDecides) {
  std::vector<int> seen;
  {
    OneShotEvent e;
    Err err;
    ASSERT_TRUE(e.installNotifyHandler(err, answer, &seen));
    OneShotEventNotifyHandler h = nullptr;
    void *data = nullptr;
    EXPECT_TRUE(e.getInstalledNotifyHandler(&h, &data));
    EXPECT_EQ(&answer, h);
    EXPECT_FALSE(e.set()); // first set: 3, skipped, false
    EXPECT_FALSE(e.check());
    EXPECT_TRUE(e.set()); // then 2: skipped, true
    EXPECT_FALSE(e.check());
    EXPECT_FALSE(e.installNotifyHandler(err, answer, &seen));
    EXPECT_EQ(-814, err.code);
  }
  EXPECT_EQ(kOseNotifyDestruction, seen.back());
  OneShotEvent plain;
  EXPECT_FALSE(plain.getInstalledNotifyHandler(nullptr, nullptr));
}

TEST(OneShotEventTest, PoolHands384EventsThenOwnOnes) {
  OneShotEventTestAccess::activatePool();
  const int before = OneShotEventTestAccess::pooledInUse();
  std::vector<std::unique_ptr<OneShotEvent>> events;
  for (int i = before; i < OneShotEvent::kPoolSize; ++i) {
    events.push_back(std::make_unique<OneShotEvent>());
    EXPECT_TRUE(OneShotEventTestAccess::isPooled(*events.back()));
  }
  OneShotEvent outside; // the 385th
  EXPECT_FALSE(OneShotEventTestAccess::isPooled(outside));
  events.back()->set();
  events.pop_back(); // a signalled pooled event goes back reset
  OneShotEvent reused;
  EXPECT_TRUE(OneShotEventTestAccess::isPooled(reused));
  EXPECT_FALSE(reused.check());
}

TEST(OneShotEventTest, WaitMultipleWaitsForAll) {
  OneShotEvent events[3];
  std::atomic<bool> done{false};
  std::thread waiter([&] {
    OneShotEvent::waitMultiple(events, 3);
    done = true;
  });
  events[2].set();
  events[0].set();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(done.load());
  events[1].set();
  waiter.join();
  EXPECT_TRUE(done.load());
}

// Sharing its own event gives nothing back: the event stays this object's
// and the pool does not hand it to the next new event as well.
TEST(OneShotEventTest, SharingItsOwnEventKeepsIt) {
  OneShotEventTestAccess::activatePool();
  OneShotEvent a;
  ASSERT_TRUE(OneShotEventTestAccess::isPooled(a));
  const int inUse = OneShotEventTestAccess::pooledInUse();
  a.setReferenceOf(a);
  EXPECT_EQ(inUse, OneShotEventTestAccess::pooledInUse());
  OneShotEvent b;
  a.set();
  EXPECT_FALSE(b.check());
  EXPECT_TRUE(a.check());
}

// Last in this file: the pool stays closed for the rest of the process.
// Events still alive when the pool closes keep working (an ASan build sees
// a use after free otherwise), and the pool frees nothing while they live.
TEST(OneShotEventTest, EventsAliveWhenThePoolClosesKeepWorking) {
  OneShotEventTestAccess::activatePool();
  auto held = std::make_unique<OneShotEvent>();
  ASSERT_TRUE(OneShotEventTestAccess::isPooled(*held));
  OneShotEventTestAccess::closePool();
  EXPECT_FALSE(held->check());
  held->set();
  EXPECT_TRUE(held->check());
  held.reset();
  OneShotEvent after; // no pooling once closed
  EXPECT_FALSE(OneShotEventTestAccess::isPooled(after));
}

// The handler's notification types and answers and the pool's size, row
// by row.
TEST(OneShotEventTables, NotifyTypesResultsAndPool) {
  const struct {
    const char *name;
    int value, expected;
  } rows[] = {
      {"set", kOseNotifySet, 1},          {"reset", kOseNotifyReset, 2},
      {"check", kOseNotifyCheck, 3},      {"wait", kOseNotifyWait, 4},
      {"wait and reset", kOseNotifyWaitAndReset, 5}, {"destruction", kOseNotifyDestruction, 6},
      {"carry out", kOseProceed, 1},      {"skip, report false", kOseSkipFalse, 3},
      {"pool size", OneShotEvent::kPoolSize, 384},
  };
  for (const auto &r : rows) EXPECT_EQ(r.value, r.expected) << r.name;
}

} // namespace
