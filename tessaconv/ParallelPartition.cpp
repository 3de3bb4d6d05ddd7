/*
 * Works out where each item of a partition goes, without moving the items. start cuts the range
 * into chunks, settleCounts turns the counts noted through setHighs into running totals, and
 * fillChunk lists the front highs and back lows. The totals give each chunk its own slots, so
 * chunks can be filled in any order.
 */
#include "tessaconv/ParallelPartition.h"

#include <algorithm>


namespace ZnUtils {

void PartitionPlan::start(const uint8_t *high, int32_t n, int32_t chunkSize) {
  high_ = high;
  n_ = std::max(0, n);
  chunk_ = std::max(1, chunkSize);
  // Rounds up in 64 bits, as the sum can pass the int32_t limit; 10 items in chunks of 4 give 3.
  highs_.assign(static_cast<size_t>((int64_t(n_) + chunk_ - 1) / chunk_), 0);
}

// Sides must be exactly 0 or 1, as they are summed. For sides 1 0 0 1 0, below_ is 3 and item 3 is
// high, so front_ is 4; two front highs and one back low need 3 + 2 = 5 places.
size_t PartitionPlan::settleCounts() {
  const size_t chunks = highs_.size();
  int32_t totalHigh = 0;
  for (int32_t h : highs_)
    totalHigh += h;
  below_ = n_ - totalHigh;
  front_ = below_ + (below_ < n_ && high_[below_] ? 1 : 0);

  // Front highs and back lows per chunk, then their running counts.
  frontHighsBefore_.assign(chunks, 0);
  backLowsFrom_.assign(chunks, 0);
  std::vector<int32_t> backLows(chunks, 0);
  int32_t frontHighs = 0;
  for (size_t c = 0; c < chunks; ++c) {
    const int32_t b = static_cast<int32_t>(c) * chunk_, e = std::min(n_, b + chunk_);
    frontHighsBefore_[c] = frontHighs;
    if (e <= front_) {
      frontHighs += highs_[c];
    } else if (b >= front_) {
      backLows[c] = (e - b) - highs_[c];
    } else {
      for (int32_t i = b; i < e; ++i) {
        if (i < front_)
          frontHighs += high_[i];
        else
          backLows[c] += 1 - high_[i];
      }
    }
  }
  int32_t lows = 0;
  for (size_t c = chunks; c-- > 0;) {
    lows += backLows[c];
    backLowsFrom_[c] = lows;
  }
  frontHighs_ = frontHighs;
  return static_cast<size_t>(frontHighs) + 1 + static_cast<size_t>(lows) + 1;
}

void PartitionPlan::fillChunk(int32_t c) {
  int32_t m = frontHighsBefore_[static_cast<size_t>(c)];
  int32_t l = backLowsFrom_[static_cast<size_t>(c)];
  for (int32_t i = chunkBegin(c), e = chunkEnd(c); i < e; ++i) {
    if (i < front_) {
      if (high_[i])
        frontHighAt_[static_cast<size_t>(++m)] = i;
    } else if (!high_[i]) {
      // Back lows are numbered from the end, so l counts down as i rises.
      backLowAt_[static_cast<size_t>(l--)] = i;
    }
  }
}

} // namespace ZnUtils
