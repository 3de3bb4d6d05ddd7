/*
 * Runs counting jobs through the thread manager and, without one, on the calling thread, then
 * checks which items ran, in what order and with what result. The manager overload of run leads to
 * the per-worker run, whose base version takes items and hands each to processItem. A shared stop
 * code ends the loop early and becomes the return value. The remaining tests cover the
 * floating-point state of workers and the virtual slots of the job classes.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "znutils/core/MultiThreadedFor.h"
#include "znutils/core/WinThreadManager.h"
#include "znutils/core/platform/ThreadPrimitives.h"
#include "znutils/core/ThreadProcedure.h"
#include "znutils/testing/VtableSlots.h"

namespace ZnUtils {
namespace {

// Counts how often each item runs and what each worker's counter ended at.
class CountingLoop : public MultiThreadedFor {
public:
  // The default stopAt of -1 matches no item, so the loop then runs to its end.
  explicit CountingLoop(int items, int stopAt = -1, int stopValue = 0)
      : hits(static_cast<size_t>(items)), stopAt_(stopAt), stopValue_(stopValue) {
    for (auto &hit : hits)
      hit = 0;
  }

  // Lets the base class work through the items, then adds this worker's counter to the total under
  // the mutex, since workers finish concurrently. Declaring run here would hide the base overload
  // that takes a manager, hence the using-declaration below.
  int run(StopCode *stop, ProgressCounter *counter, int threadIndex, int threadCount) override {
    int result = MultiThreadedFor::run(stop, counter, threadIndex, threadCount);
    std::lock_guard<std::mutex> hold(mutex);
    counterTotal += counter->load();
    return result;
  }
  using MultiThreadedFor::run;

  // The stop code is stored before the hit is counted, so the item that requests the stop still
  // shows up as processed.
  void processItem(int index, StopCode *stop, int threadIndex, int threadCount) override {
    if (index == stopAt_)
      stop->store(stopValue_);
    hits[static_cast<size_t>(index)].fetch_add(1);
    {
      std::lock_guard<std::mutex> hold(mutex);
      order.push_back(index);
      threadIndices.push_back(threadIndex);
      threadCounts.push_back(threadCount);
    }
    // Sleeps outside the mutex, otherwise the workers would take turns instead of overlapping.
    if (slowItems)
      std::this_thread::sleep_for(std::chrono::microseconds(200));
  }

  std::vector<std::atomic<int>> hits;
  std::mutex mutex;
  // Filled in the order items are processed, which equals index order only when a single thread
  // runs them. The three vectors grow together under the mutex.
  std::vector<int> order, threadIndices, threadCounts;
  int counterTotal = 0;
  bool slowItems = false;

private:
  int stopAt_;
  int stopValue_;
};

TEST(ParallelJob, EveryItemExactlyOnce) {
  WinThreadManager manager;
  // Covers no items at all, fewer items than threads, a single worker, and counts that do not
  // divide evenly.
  struct Case {
    int items;
    int threads;
  } cases[] = {{0, 4}, {1, 4}, {10, 4}, {10, 1}, {1000, 3}, {5, 8}};
  for (const Case &c : cases) {
    CountingLoop loop(c.items);
    EXPECT_EQ(loop.run(&manager, c.items, c.threads, nullptr, 0), 0);
    for (int i = 0; i < c.items; ++i)
      EXPECT_EQ(loop.hits[static_cast<size_t>(i)].load(), 1) << "item " << i;
    // The per-worker counters must add up to the item count, however the items were shared out.
    EXPECT_EQ(loop.counterTotal, c.items) << c.items << " items on " << c.threads;
    EXPECT_EQ(static_cast<int>(loop.order.size()), c.items);
  }
}

TEST(ParallelJob, NonZeroStopCodeStopsTheLoopAndIsReturned) {
  WinThreadManager manager;
  const int threads = 4;
  CountingLoop loop(1000, 3, 5);
  // Quick items could let the other workers race far ahead before item 3 stores its code. The
  // delay keeps the number processed close to the stop.
  loop.slowItems = true;
  EXPECT_EQ(loop.run(&manager, 1000, threads, nullptr, 0), 5);
  EXPECT_EQ(loop.hits[3].load(), 1);
  // Items taken before the stop finish; no worker takes another one.
  int processed = 0;
  for (auto &hit : loop.hits) {
    EXPECT_LE(hit.load(), 1);
    processed += hit.load();
  }
  // Items 0 to 3 make up the 4, and two more per worker allow for those taken around the moment of
  // the stop: at most 12 of 1000.
  EXPECT_LE(processed, 4 + 2 * threads);
  EXPECT_EQ(loop.counterTotal, processed);
}

TEST(ParallelJob, WithoutManagerRunsInOrderOnTheCallingThread) {
  // A run without a manager changes this thread's control word, so it is saved here and put back
  // after each such run.
  uint32_t saved = Platform::getFloatingPointControl();
  CountingLoop loop(10);
  loop.stopCode = 9; // not consulted without a manager
  EXPECT_EQ(loop.run(nullptr, 10, 4, nullptr, 0), 0);
  EXPECT_EQ(loop.order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(loop.threadIndices, std::vector<int>(10, 0));
  // Four threads were asked for, but items are told the count that really applies, which is 1.
  EXPECT_EQ(loop.threadCounts, std::vector<int>(10, 1));
#if defined(__x86_64__) || defined(__i386__)
  // The calling thread keeps the worker control word.
  uint32_t now = Platform::getFloatingPointControl();
  // Comparing with the mask itself requires all of its bits to be set, not just some.
  EXPECT_EQ(now & 0x9FC0u, 0x9FC0u);
  EXPECT_EQ(now & 0x3Fu, 0u);
  EXPECT_EQ(now & 0x6000u, saved & 0x6000u); // rounding unchanged
#endif
  Platform::setFloatingPointControl(saved);

  CountingLoop stopping(10, 3, 5);
  // The stop code is looked at before the next item is taken: item 3 stores 5 and still completes,
  // item 4 never starts. A thread count of 0 does no harm here.
  EXPECT_EQ(stopping.run(nullptr, 10, 0, nullptr, 0), 5);
  EXPECT_EQ(stopping.order, (std::vector<int>{0, 1, 2, 3}));
  Platform::setFloatingPointControl(saved);
}

TEST(ParallelJob, RerunStartsFromTheFirstItem) {
  WinThreadManager manager;
  CountingLoop loop(20);
  loop.run(&manager, 10, 2, nullptr, 0);
  // The same object runs again with a larger count. If the position were kept from the first run,
  // items 0 to 9 would show one hit instead of two.
  loop.run(&manager, 20, 2, nullptr, 0);
  for (int i = 0; i < 10; ++i)
    EXPECT_EQ(loop.hits[static_cast<size_t>(i)].load(), 2);
  for (int i = 10; i < 20; ++i)
    EXPECT_EQ(loop.hits[static_cast<size_t>(i)].load(), 1);
}

#if defined(__x86_64__) || defined(__i386__)
TEST(ParallelJob, WorkersFlushDenormalsAndMaskExceptions) {
  // Each worker writes only the array entry of its own index, so no lock is needed.
  struct ControlJob : MultiThreaded {
    int run(StopCode *stop, ProgressCounter *, int index, int) override {
      words[index] = Platform::getFloatingPointControl();
      // volatile keeps the compiler from computing the product in advance, so it happens under the
      // worker's control word. The result of 1e-40 lies below the smallest normal float, about
      // 1.2e-38, and must be flushed to 0.
      volatile float tiny = 1e-30f;
      results[index] = tiny * 1e-10f; // a denormal result
      return stop->load();
    }
    uint32_t words[2] = {};
    // Starting at 1 makes a zero proof that the worker ran and wrote its result.
    float results[2] = {1.0f, 1.0f};
  } job;
  WinThreadManager manager;
  manager.runMultiThreaded(2, &job, nullptr, 0);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(job.words[i] & 0x9FC0u, 0x9FC0u);
    EXPECT_EQ(job.results[i], 0.0f);
  }
}
#endif

#ifdef ZN_TEST_HAS_VTABLE_SLOTS
TEST(ParallelJob, OperationsInTheirSlots) {
  // The destructor takes slots 0 and 1; the operations follow in order.
  using ZnTest::vtableSlot;
  using LoopRun = int (MultiThreadedFor::*)(StopCode *, ProgressCounter *, int, int);
  // MultiThreadedFor overloads run, so its row needs a cast to name the per-worker version. That
  // one overrides slot 2 of the base, while processItem is new and follows getName in slot 4.
  struct Row {
    const char *name;
    std::ptrdiff_t slot, expected;
  } rows[] = {
      {"MultiThreaded::run", vtableSlot(&MultiThreaded::run), 2},
      {"MultiThreaded::getName", vtableSlot(&MultiThreaded::getName), 3},
      {"MultiThreadedFor::run", vtableSlot(static_cast<LoopRun>(&MultiThreadedFor::run)), 2},
      {"MultiThreadedFor::processItem", vtableSlot(&MultiThreadedFor::processItem), 4},
      {"ThreadProcedure::run", vtableSlot(&ThreadProcedure::run), 2},
      {"ThreadProcedure::getName", vtableSlot(&ThreadProcedure::getName), 3},
  };
  for (const Row &r : rows)
    EXPECT_EQ(r.slot, r.expected) << r.name;
}
#endif

} // namespace
} // namespace ZnUtils
