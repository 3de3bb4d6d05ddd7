// Long-lived threads: start, stop, restart, reuse of OS threads, stopAll,
// initialize failures, priorities.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "pellam_oneshotevent.h"
#include "pellam_threads.h"
#include "platform/Platform.h"

using namespace Pellam;

namespace {

/// Runs until stopped (or once when `once`), counting stop requests.
class Worker : public LongLivedThread {
public:
  // A null cache is accepted as well, as long as the object is not started.
  explicit Worker(LongLivedThreadCache *cache, bool once = false) : LongLivedThread(cache), once_(once) {}
  // Must stop here and not in the base class: the running thread uses the overrides and members of
  // Worker, which are gone once this destructor has finished.
  ~Worker() override { stop(true, nullptr); }
  // This and the fields below are atomic because the test thread and the worker's thread share
  // them.
  std::atomic<int> stopRequests{0};
  std::atomic<int> runs{0};
  std::atomic<DWORD> ranOn{kNoThread};
  std::atomic<bool> failInit{false};
  std::atomic<bool> failInitWithError{false};
  std::atomic<bool> stopFromInside{false};
  std::atomic<bool> leave{false};

protected:
  // Offers two ways to fail: with an error record filled in, which start passes on, or with a bare
  // false, for which start supplies its own error.
  pmbool initialize(Err &err, void *) override {
    if (failInitWithError) return PN_TEST_ERROR(err);
    return !failInit;
  }
  void run() override {
    ++runs;
    ranOn = Platform::currentThreadId();
    if (stopFromInside) stop(true, nullptr); // must not wait for itself
    while (!once_ && !leave) Platform::sleepMs(1);
  }
  // Only raises the flag that run polls each millisecond; run then returns by itself. The flag
  // stays set, so a restart has to clear it first.
  void onStopRequest(const StopNotice &) override {
    ++stopRequests;
    leave = true;
  }

private:
  static pmbool PN_TEST_ERROR(Err &err) { return err.setError(-815, "t", 1, "bad argument"); }
  bool once_;
};

TEST(LongLivedThreadTest, StartRunStopAndStartAgain) {
  LongLivedThreadCache cache;
  Worker w(&cache);
  Err err;
  ASSERT_TRUE(w.start(err, nullptr));
  DWORD tid = 0;
  EXPECT_TRUE(w.isThreadRunning(&tid));
  EXPECT_NE(kNoThread, tid);
  EXPECT_TRUE(w.start(err, nullptr)); // already running: nothing new
  EXPECT_EQ(1, cache.runningCount());
  w.stop(true, nullptr);
  w.stop(true, nullptr);
  EXPECT_EQ(1, w.stopRequests.load()); // only the first request is passed on
  EXPECT_FALSE(w.isThreadRunning(&tid));
  EXPECT_EQ(kNoThread, tid);
  // Left over from the first stop. Without this the second run would return at once.
  w.leave = false;
  ASSERT_TRUE(w.start(err, nullptr)); // a finished object can start again
  w.stop(true, nullptr);
  // Each successful start enters run once, even if the stop request follows directly.
  EXPECT_EQ(2, w.runs.load());
}

// A run that ends by itself sets kFinished, but the object counts as started until a waiting stop
// collects it. Until then a new start is refused with -803.
TEST(LongLivedThreadTest, StartWithPendingStopFailsReported) {
  LongLivedThreadCache cache;
  Worker w(&cache, true);
  Err err;
  ASSERT_TRUE(w.start(err, nullptr));
  ASSERT_TRUE(PnTest::waitUntil([&] { return (w.getStateWord() & LongLivedThread::kFinished) != 0; }));
  // run has returned but no waiting stop cleared the started bit yet.
  EXPECT_FALSE(w.start(err, nullptr));
  EXPECT_EQ(-803, err.code);
  EXPECT_FALSE(err.needReport()); // marked reported
}

TEST(LongLivedThreadTest, StopOfANeverStartedObjectReturnsAtOnce) {
  Worker w(nullptr);
  w.stop(true, nullptr);
  EXPECT_EQ(0, w.stopRequests.load());
}

TEST(LongLivedThreadTest, StopFromInsideRunDoesNotWait) {
  LongLivedThreadCache cache;
  Worker w(&cache, true);
  w.stopFromInside = true;
  Err err;
  ASSERT_TRUE(w.start(err, nullptr));
  // A stop that waited for its own thread would hang, and kFinished would not appear before the
  // wait gives up.
  EXPECT_TRUE(PnTest::waitUntil([&] { return (w.getStateWord() & LongLivedThread::kFinished) != 0; }));
}

TEST(LongLivedThreadTest, OsThreadIsReusedAfterRunEnds) {
  LongLivedThreadCache cache;
  Worker a(&cache, true), b(&cache, true);
  Err err;
  ASSERT_TRUE(a.start(err, nullptr));
  // The waiting stop returns only after the thread is back in the cache, so the idle count can be
  // checked without polling.
  a.stop(true, nullptr);
  EXPECT_EQ(1, cache.idleCount());
  ASSERT_TRUE(b.start(err, nullptr));
  b.stop(true, nullptr);
  // Equal thread IDs show that b ran on the thread a had used.
  EXPECT_EQ(a.ranOn.load(), b.ranOn.load());
  cache.freeIdleThreads();
  EXPECT_EQ(0, cache.idleCount());
}

TEST(LongLivedThreadTest, InitializeFailures) {
  LongLivedThreadCache cache;
  Worker w(&cache);
  w.failInit = true;
  Err err;
  EXPECT_FALSE(w.start(err, nullptr));
  EXPECT_EQ(-805, err.code);
  EXPECT_STREQ("initialize() returned unspecified error", err.getErrMsg());
  // A failed start clears the started bit again, so the object needs no stop before another
  // attempt.
  EXPECT_EQ(0u, w.getStateWord() & LongLivedThread::kStarted);
  EXPECT_EQ(1, cache.idleCount()); // the worker went back to the cache

  Worker v(&cache);
  v.failInitWithError = true;
  Err err2;
  EXPECT_FALSE(v.start(err2, nullptr));
  EXPECT_EQ(-815, err2.code);
  EXPECT_STREQ("bad argument", err2.getErrMsg());
  Err held;
  held.setApplicationError("earlier");
  EXPECT_FALSE(v.start(held, nullptr)); // a record holding an error: nothing happens
  // Neither failed start reached run.
  EXPECT_EQ(0, v.runs.load());
}

TEST(LongLivedThreadTest, StopAllStopsEveryRunningObject) {
  LongLivedThreadCache cache;
  // With no objects to wait for, this must not block.
  cache.stopAll(nullptr); // nothing running: returns at once
  Worker a(&cache), b(&cache), c(&cache);
  Err err;
  ASSERT_TRUE(a.start(err, nullptr));
  ASSERT_TRUE(b.start(err, nullptr));
  ASSERT_TRUE(c.start(err, nullptr));
  EXPECT_EQ(3, cache.runningCount());
  cache.stopAll(nullptr);
  EXPECT_EQ(0, cache.runningCount());
  EXPECT_EQ(3, cache.idleCount());
  // One request each: stopAll counts as the first stop, and the destructors' later ones are not
  // passed on.
  EXPECT_EQ(1, a.stopRequests.load());
  EXPECT_EQ(1, b.stopRequests.load());
  EXPECT_EQ(1, c.stopRequests.load());
}

TEST(LongLivedThreadTest, ConcurrentStartsStopsAndStopAll) {
  LongLivedThreadCache cache;
  // Holds the four threads back until all exist, so that their starts really overlap.
  std::atomic<bool> go{false};
  std::atomic<int> started{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      while (!go) std::this_thread::yield();
      for (int i = 0; i < 40; ++i) {
        // Even rounds end by themselves and odd ones run until stopped, so both kinds of ending
        // meet stopAll.
        Worker w(&cache, i % 2 == 0);
        Err err;
        if (w.start(err, nullptr)) ++started;
        w.stop(true, nullptr);
      }
    });
  go = true;
  for (int i = 0; i < 10; ++i) {
    cache.stopAll(nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  for (auto &t : threads) t.join();
  // 4 threads times 40 rounds: no start may fail because a stopAll is under way.
  EXPECT_EQ(160, started.load());
  EXPECT_EQ(0, cache.runningCount());
  // Each test thread has one Worker at a time, so more than four OS threads are not needed at
  // once, and idle ones must be reused.
  EXPECT_LE(cache.idleCount(), 4);
}

TEST(LongLivedThreadTest, Priorities) {
  LongLivedThreadCache cache;
  Worker w(&cache);
  // Without a thread to ask, the getter answers kNormal.
  EXPECT_EQ(LongLivedThread::kNormal, w.getThreadPriority()); // not running
  Err err;
  ASSERT_TRUE(w.start(err, nullptr));
  // The worker runs until stopped, so there is a live thread whose priority can be set and read
  // back.
  w.setThreadPriority(LongLivedThread::kBelowNormal);
  EXPECT_EQ(LongLivedThread::kBelowNormal, w.getThreadPriority());
  w.setThreadPriority(LongLivedThread::kIdle);
  EXPECT_EQ(LongLivedThread::kIdle, w.getThreadPriority());
  w.stop(true, nullptr);
}

} // namespace
