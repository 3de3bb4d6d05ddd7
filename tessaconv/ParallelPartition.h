#pragma once
// The placement of a partition done by all workers, giving exactly the order
// of the one-pass partition on one thread (partitionBelow): a scan from the
// front that swaps each item of the high side with the last unexamined item
// and examines that one next.
//
// That scan consumes a front part [0, a) and a back part [a, n) of the
// range, a being `below`, or `below` + 1 when item `below` is on the high
// side. Items then land as follows:
//   front low:           stays;
//   front high number m: just before back low number m - 1 (counting back
//                        lows from the end; the first front high goes last);
//   back low number l:   where front high number l was;
//   back high:           one place towards the front.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "znutils/core/UninitializedVector.h"

namespace ZnUtils {

class PartitionPlan {
public:
  // The placement of n items whose sides are high[0..n) (1 for the high
  // side) is worked out in steps, so that the chunks of several plans can
  // share the passes of a pool: start, then highs of every chunk, then
  // settle, then fillChunk of every chunk.
  /// Sets the plan up for n items in chunks of `chunkSize`. Throws std::bad_alloc.
  void start(const uint8_t *high, int32_t n, int32_t chunkSize);
  /// The first and one past the last item of chunk c.
  int32_t chunkBegin(int32_t c) const { return c * chunk_; }
  int32_t chunkEnd(int32_t c) const { return c * chunk_ + chunk_ < n_ ? c * chunk_ + chunk_ : n_; }
  /// Notes the number of high items in chunk c; any worker, one per chunk.
  void setHighs(int32_t c, int32_t count) { highs_[static_cast<size_t>(c)] = count; }
  /// Works out the counts per chunk once every chunk's highs are noted,
  /// with places of the plan's own. Throws std::bad_alloc.
  void settle() {
    own_.clear();
    own_.resize(settleCounts());
    usePlaces(own_.data());
  }
  /// The same in two steps, for plans that share one block of places:
  /// works out the counts and returns the places the plan needs...
  size_t settleCounts();
  /// ... which it then keeps at `places` (as many as settleCounts said,
  /// left unwritten), before fillChunk.
  void usePlaces(int32_t *places) {
    frontHighAt_ = places;
    backLowAt_ = places + frontHighs_ + 1;
    frontHighAt_[0] = 0;
    backLowAt_[0] = n_;
  }
  /// Notes where the front highs and back lows of chunk c are; any worker,
  /// one per chunk, after settle().
  void fillChunk(int32_t c);

  int32_t below() const { return below_; }
  int32_t chunkSize() const { return chunk_; }
  int32_t chunks() const { return static_cast<int32_t>(frontHighsBefore_.size()); }

  /// Calls place(i, destination, high) for the items of chunk c, in order.
  template <class Place> void forEachInChunk(int32_t c, Place &&place) const {
    const int32_t begin = chunkBegin(c), end = chunkEnd(c);
    int32_t m = frontHighsBefore_[static_cast<size_t>(c)];
    int32_t l = backLowsFrom_[static_cast<size_t>(c)]; // back lows at or after the next item
    for (int32_t i = begin; i < end; ++i) {
      const bool up = high_[i] != 0;
      int32_t to;
      if (i < front_) {
        to = up ? backLowAt_[static_cast<size_t>(m++)] - 1 : i;
      } else if (up) {
        to = i - 1;
      } else {
        to = frontHighAt_[static_cast<size_t>(l--)];
      }
      place(i, to, up);
    }
  }

private:
  const uint8_t *high_ = nullptr;
  int32_t n_ = 0, chunk_ = 1, below_ = 0, front_ = 0, frontHighs_ = 0;
  std::vector<int32_t> highs_;            ///< per chunk: its high items
  std::vector<int32_t> frontHighsBefore_; ///< per chunk: front highs before it
  std::vector<int32_t> backLowsFrom_;     ///< per chunk: back lows from its first item on
  // Filled on the workers, so not cleared first.
  int32_t *frontHighAt_ = nullptr; ///< [l]: place of front high l (from 1)
  int32_t *backLowAt_ = nullptr;   ///< [l]: place of back low l from the end; [0] is n
  UninitializedVector<int32_t> own_; ///< the places of settle()
};

} // namespace ZnUtils
