/*
 * Tests the table in which a progress object remembers what it has already reported, each entry
 * keyed by two 64-bit words. The tests fetch the table from a fresh DefaultProgress through onceOf
 * and check what marking, forgetting and clearing return and how the capacity follows. The
 * progress object owns the table, so the pointer is good only while progress lives or after the
 * table has been detached.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "znutils/core/DefaultProgress.h"
#include "znutils/core/DefaultProgressCallbackOnce.h"

namespace {

using namespace ZnUtils;

// The cast holds because DefaultProgress attaches this class under that id; a null result stays
// null.
DefaultProgressCallbackOnce *onceOf(ProgressCallback &progress) {
  return static_cast<DefaultProgressCallbackOnce *>(
      progress.queryInterface(ProgressCallbackOnce::kInterfaceId));
}

TEST(ReportOnce, AttachedOnceByReset) {
  DefaultProgress progress(0);
  DefaultProgressCallbackOnce *once = onceOf(progress);
  ASSERT_NE(once, nullptr);
  // The same number as 0x2020113014.
  EXPECT_EQ(once->getInterfaceId(), 137976950804ull);
  EXPECT_STREQ(once->getInterfaceName(), "EXT_PROGRESS_CALLBACK_ONCE");
  EXPECT_EQ(once->getOwner(), &progress);

  EXPECT_EQ(progress.reset(), 0);
  progress.reset();
  EXPECT_EQ(onceOf(progress), once);
  // Only one attachment: detaching it leaves none behind.
  ASSERT_TRUE(progress.removeInterface(once));
  EXPECT_EQ(onceOf(progress), nullptr);
  // Detaching does not release, and progress no longer will, so the test has to.
  once->release();
}

TEST(ReportOnce, MarkForgetAndQuery) {
  DefaultProgress progress(0);
  ProgressCallbackOnce *once = onceOf(progress);
  ASSERT_NE(once, nullptr);
  EXPECT_EQ(once->isNotReported(1, 2), 1);
  EXPECT_EQ(once->markReported(1, 2), 1);
  EXPECT_EQ(once->markReported(1, 2), 0);
  EXPECT_EQ(once->isNotReported(1, 2), 0);
  // Keys differing in either word are different keys.
  EXPECT_EQ(once->isNotReported(1, 3), 1);
  EXPECT_EQ(once->isNotReported(2, 2), 1);
  EXPECT_EQ(once->markReported(1, 3), 1);

  EXPECT_EQ(once->forgetReported(1, 2), 1);
  EXPECT_EQ(once->forgetReported(1, 2), 0);
  EXPECT_EQ(once->isNotReported(1, 3), 0);
  // Forgotten above, so this mark counts as the first again.
  EXPECT_EQ(once->markReported(1, 2), 1);
}

TEST(ReportOnce, ClearStartsOverWithSixteenSlots) {
  DefaultProgress progress(0);
  DefaultProgressCallbackOnce *once = onceOf(progress);
  EXPECT_EQ(once->capacity(), 16u);
  for (uint64_t k = 0; k < 100; ++k)
    EXPECT_EQ(once->markReported(k, ~k), 1);
  EXPECT_GT(once->capacity(), 16u);
  once->clearReported();
  EXPECT_EQ(once->capacity(), 16u);
  for (uint64_t k = 0; k < 100; ++k)
    EXPECT_EQ(once->isNotReported(k, ~k), 1);
}

TEST(ReportOnce, ForgettingShrinksButNotBelowTheStart) {
  DefaultProgress progress(0);
  DefaultProgressCallbackOnce *once = onceOf(progress);
  for (uint64_t k = 0; k < 200; ++k)
    once->markReported(k, 7);
  const uint32_t full = once->capacity();
  for (uint64_t k = 0; k < 200; ++k)
    EXPECT_EQ(once->forgetReported(k, 7), 1);
  EXPECT_LT(once->capacity(), full);
  EXPECT_GE(once->capacity(), 16u);
}

TEST(ReportOnce, ConcurrentMarksReportEachKeyOnce) {
  DefaultProgress progress(0);
  ProgressCallbackOnce *once = onceOf(progress);
  constexpr int kThreads = 4;
  constexpr uint64_t kKeys = 500;
  std::atomic<int> firsts{0};
  std::vector<std::thread> threads;
  // The lambda refers to locals of this test, so the threads must be joined before it returns.
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&] {
      for (uint64_t k = 0; k < kKeys; ++k)
        firsts += once->markReported(k, k * 31);
    });
  for (std::thread &t : threads)
    t.join();
  // Four threads make 2000 calls for 500 keys. If checking and inserting were not one atomic step,
  // two threads could both get 1 and push the sum above 500.
  EXPECT_EQ(firsts.load(), int(kKeys));
}

} // namespace
