// The placement worked out on the pool puts every item where the one-pass
// partition on one thread puts it.
#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "tessaconv/ParallelPartition.h"
#include "tessaconv/SplitGeometry.h"
#include "znutils/core/ChunkedFor.h"
#include "znutils/core/WinThreadManager.h"

using namespace ZnUtils;

namespace {

// Holds the manager for one test and gives it back in the destructor, which also runs when a
// failed ASSERT leaves the test early.
struct Pool {
  Pool() : pool(createWinThreadManager()) {}
  ~Pool() { WinThreadManager::deleteManager(pool); }
  WinThreadManager *pool;
};

/// Works a plan out in its steps, each pass of chunks on the pool.
void planOnPool(PartitionPlan &plan, ThreadManager *pool, int threads, const uint8_t *high, int32_t n,
                int32_t chunkSize) {
  // The loops below take the chunk size from the plan and not from the argument, so their chunk
  // numbers are the plan's own.
  plan.start(high, n, chunkSize);
  forEachChunk(pool, threads, n, plan.chunkSize(), [&](int64_t b, int64_t e, int64_t c) {
    // Each chunk counts in a local and stores its result once under its own number, so workers
    // share no counter.
    int32_t count = 0;
    for (int64_t i = b; i < e; ++i)
      count += high[i];
    plan.setHighs(static_cast<int32_t>(c), count);
  });
  // Runs on the calling thread between the two passes: it needs the high count of every chunk, and
  // fillChunk needs what it settles.
  plan.settle();
  forEachChunk(pool, threads, n, plan.chunkSize(),
               [&](int64_t, int64_t, int64_t c) { plan.fillChunk(static_cast<int32_t>(c)); });
}

/// Sides from a pattern name; `n` items.
std::vector<uint8_t> sides(const std::string &pattern, int32_t n, uint32_t seed) {
  std::vector<uint8_t> high(static_cast<size_t>(n));
  uint32_t state = seed;
  for (int32_t i = 0; i < n; ++i) {
    // Unsigned arithmetic wraps, so a seed gives the same sides on every run. The patterns below
    // take bits from 16 up because the lowest bits of such a generator repeat after short periods.
    state = state * 1664525u + 1013904223u;
    // "allLow" matches none of the names below and keeps this 0.
    uint8_t h = 0;
    if (pattern == "random")
      h = (state >> 16) & 1;
    else if (pattern == "mostlyLow")
      h = (state >> 16) % 17 == 0;
    else if (pattern == "mostlyHigh")
      h = (state >> 16) % 17 != 0;
    else if (pattern == "allHigh")
      h = 1;
    else if (pattern == "lowThenHigh")
      h = i >= n / 3;
    else if (pattern == "highThenLow")
      h = i < n / 3;
    else if (pattern == "alternating")
      h = i & 1;
    high[static_cast<size_t>(i)] = h;
  }
  return high;
}

} // namespace

TEST(PartitionPlan, PlacesItemsAsTheSerialPartition) {
  Pool pool;
  ASSERT_NE(pool.pool, nullptr);
  for (const char *pattern :
       {"random", "mostlyLow", "mostlyHigh", "allLow", "allHigh", "lowThenHigh", "highThenLow", "alternating"})
    for (int32_t n : {1, 2, 3, 7, 64, 1000, 100003})
      for (int32_t chunk : {1, 5, 64, 4096}) {
        SCOPED_TRACE(std::string(pattern) + " n=" + std::to_string(n) + " chunk=" + std::to_string(chunk));
        const std::vector<uint8_t> high = sides(pattern, n, static_cast<uint32_t>(n + chunk));
        std::vector<int32_t> serial(static_cast<size_t>(n));
        std::iota(serial.begin(), serial.end(), 0);
        // The serial result is the reference. Sides are 0 or 1, so the threshold 0.5 parts them,
        // and the identity order set before is rearranged in place; n - 1 is the last index, not
        // the count.
        const int32_t below = Split::partitionBelow(serial, 0, n - 1, 0.5f, [&](int32_t i) {
          return static_cast<float>(high[static_cast<size_t>(i)]);
        });

        PartitionPlan plan;
        planOnPool(plan, pool.pool, 8, high.data(), n, chunk);
        ASSERT_EQ(plan.below(), below);
        // -1 marks a free place, which lets the callback notice a place used twice.
        std::vector<int32_t> placed(static_cast<size_t>(n), -1);
        for (int32_t c = 0; c < plan.chunks(); ++c)
          plan.forEachInChunk(c, [&](int32_t i, int32_t to, bool up) {
            ASSERT_GE(to, 0);
            ASSERT_LT(to, n);
            ASSERT_EQ(up, high[static_cast<size_t>(i)] != 0);
            ASSERT_EQ(placed[static_cast<size_t>(to)], -1) << "two items placed at " << to;
            placed[static_cast<size_t>(to)] = i;
          });
        // Fails on a different order and also on a place left at -1, since serial holds only item
        // numbers. It is needed after the checks in the callback too, as a failed ASSERT there
        // only leaves the lambda.
        ASSERT_EQ(placed, serial);
      }
}
