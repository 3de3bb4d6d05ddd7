#pragma once
// A priority queue of candidate edge collapses with a map from edge key to a
// stable slot per edge, so that an edge can be found, replaced or removed by
// key. The order is a strict total order over distinct edges, so the
// sequence of records taken off the top depends only on which records the
// queue holds, never on how they are arranged.
//
// A large queue keeps only its cheapest records in a heap ("hot"); the rest
// wait in buckets of nearby costs ("cold"), unordered. Most updates of a
// collapse give edges far above the cheapest cost a new cost far above it
// again: those stay where they are or move between buckets in constant
// time instead of sifting through a heap much larger than the caches. A
// cold record only needs a bucket no higher than its cost's: one whose
// cost rises stays put and moves on when its bucket is refilled; one whose
// cost falls below its bucket moves down. A record leaving a bucket only
// stops matching its entry there (no other record moves); a bucket drops
// such entries once they are three quarters of it. When the hot heap runs
// empty, the cheapest bucket is heapified into it.

#include <cstddef> // before Table.h, which uses size_t
#include <cstdint>
#include <vector>

#include "znutils/previewmesh/EdgeMap.h"
#include "znutils/core/LargePageTable.h"

namespace ZnUtils {

/// One candidate collapse: `target` survives, the other end is removed.
struct EdgeRecord {
  int32_t lowVertex = 0;
  int32_t highVertex = 0;
  double cost = 0.0;
  int32_t target = 0;
  int32_t slot = -1; ///< the queue's id of the edge while it holds the record
};
static_assert(sizeof(EdgeRecord) == 24, "the slot fills the record's padding");

/// Target of an unsettled record: its cost is only a lower bound of the
/// edge's, and the simplifier settles it (computes the record) before it is
/// taken off the top. The simplifier counts them (EdgeHeap::unsettled).
constexpr int32_t kUnsettledTarget = -1;
inline bool isUnsettled(const EdgeRecord &r) { return r.target < 0; }

inline EdgeKey edgeKey(int32_t a, int32_t b) {
  const uint32_t lo = static_cast<uint32_t>(a < b ? a : b), hi = static_cast<uint32_t>(a < b ? b : a);
  return uint64_t(lo) | (uint64_t(hi) << 32);
}
inline EdgeKey edgeKey(const EdgeRecord &r) { return edgeKey(r.lowVertex, r.highVertex); }
inline int32_t keyLow(EdgeKey k) { return static_cast<int32_t>(static_cast<uint32_t>(k)); }
inline int32_t keyHigh(EdgeKey k) { return static_cast<int32_t>(static_cast<uint32_t>(k >> 32)); }

/// The two collapse costs last computed for the edge of a slot, kept for
/// the simplifier so that a cost whose inputs did not change is not
/// computed again. Index 0: the low end removed; 1: the high end removed.
struct EdgeCosts {
  EdgeKey key = ~EdgeKey(0); ///< the edge the costs belong to
  double cost[2] = {0.0, 0.0};
  /// The simplifier's clock when computed, plus one; 0: not computed.
  uint32_t validBefore[2] = {0, 0};
};
static_assert(sizeof(EdgeCosts) == 32, "costs of one edge in half a cache line");

/// Everything the queue keeps per edge in one cache line: the record, where
/// it is stored and the simplifier's cached costs.
struct alignas(64) EdgeSlot {
  EdgeCosts costs;
  EdgeRecord record;
  int32_t where = -1;  ///< hot heap position or entry in its bucket; -1: neither
  int32_t bucket = -1; ///< cold bucket, -1 while in the hot heap
};
static_assert(sizeof(EdgeSlot) == 64, "one slot per cache line");

/// Heap order: smaller cost first; equal costs by lowVertex, then highVertex.
/// Costs are never NaN here (the simplifier maps them to +infinity).
inline bool edgeBefore(const EdgeRecord &a, const EdgeRecord &b) {
  if (a.cost < b.cost)
    return true;
  if (b.cost < a.cost)
    return false;
  if (a.lowVertex != b.lowVertex)
    return a.lowVertex < b.lowVertex;
  return a.highVertex < b.highVertex;
}

/// Growth failures throw std::bad_alloc. Not thread-safe.
class EdgeHeap {
public:
  /// Children of hot position p: kArity p + 1 ... kArity p + kArity.
  static constexpr int32_t kArity = 4;

  explicit EdgeHeap(EdgeMap *edgeMap) : map(edgeMap) {}

  bool empty() const noexcept { return hot_.count == 0; } ///< the hot heap is empty only with the rest
  int32_t size() const noexcept { return hot_.count + coldCount_; }
  /// Unsettled records held, as counted by whoever stores them (no update
  /// of ordinary records pays for the count); clear() resets it.
  int32_t unsettledCount() const noexcept { return unsettled; }
  const EdgeRecord &top() const { return hot_[0]; }
  /// Slot of the edge with this key, -1 when absent.
  int32_t slotOf(EdgeKey key) const {
    const int32_t *slot = map->findValue(key);
    return slot ? *slot : -1;
  }
  bool contains(EdgeKey key) const { return map->contains(key); }
  /// The record of a slot in use.
  const EdgeRecord &record(int32_t slot) const { return slots[slot].record; }
  /// Appends r and keeps the order; returns its slot, whose costs start
  /// empty. REQUIRES its key to be absent.
  int32_t push(const EdgeRecord &r);
  /// Adds r without ordering (restoreOrder once after a batch); returns its
  /// slot. REQUIRES its key to be absent.
  int32_t pushUnordered(const EdgeRecord &r);
  /// Sets the record of a slot added by pushUnordered, before restoreOrder;
  /// r's key must be the slot's. Slots may be set from several threads at
  /// once, each slot by one.
  void setUnordered(int32_t slot, const EdgeRecord &r) {
    EdgeSlot &s = slots[slot];
    s.record = r;
    s.record.slot = slot;
    hot_[s.where] = s.record;
  }
  /// Room for n records before the tables grow (a doubling copy of a large
  /// slot table would set the peak memory).
  void reserve(int32_t n) {
    if (n > slots.count) {
      const int32_t used = slots.count;
      slots.setCountOrThrow(n, true);
      slots.setCount(used);
    }
    if (n > hot_.count) {
      const int32_t used = hot_.count;
      hot_.setCountOrThrow(n, true);
      hot_.setCount(used);
    }
  }
  /// Orders every record, in linear time. A queue of at least
  /// coldThreshold records sorts all but its cheapest into buckets.
  void restoreOrder();
  /// Takes the top record off.
  EdgeRecord popTop();
  /// Takes the record with this key out; false when absent.
  bool removeEdge(EdgeKey key);
  /// Takes the record of a slot in use out (one map search fewer).
  void removeSlot(int32_t slot);
  /// Replaces the record of a slot in use (mapped under oldKey) by r; r's
  /// key must be oldKey or absent.
  void replaceSlot(int32_t slot, EdgeKey oldKey, const EdgeRecord &r);
  /// Calls f(record) for every record held, in no particular order.
  template <class F> void forEachRecord(F &&f) const {
    for (int32_t i = 0; i < hot_.count; ++i)
      f(hot_[i]);
    for (size_t b = 0; b < buckets_.size(); ++b)
      for (size_t i = 0; i < buckets_[b].size(); ++i)
        if (entryLive(static_cast<int32_t>(b), i))
          f(slots[buckets_[b][i]].record);
  }
  /// Drops every record and map entry.
  void clear();
  /// Releases the storage (after clear).
  void freeMem();
  /// Checks every invariant (map, slots, heap order, buckets); for tests.
  bool isConsistent() const;

  /// Queues of at least this many records at restoreOrder use buckets.
  int32_t coldThreshold = 1 << 15;

  int32_t unsettled = 0;     ///< see unsettledCount
  EdgeMap *map;              ///< key -> slot
  LargePageTable<EdgeSlot> slots{-1}; ///< per slot: record, place and costs

private:
  /// Buckets by the top bits of the cost: for costs >= 0 the bit patterns
  /// order like the values, so a bucket holds one 1/16 of an octave.
  static constexpr int kBucketShift = 48;
  static constexpr int32_t kBucketCount = (0x7FF0000000000000ll >> kBucketShift) + 1; ///< +infinity last
  static int32_t bucketOf(double cost);

  int32_t newSlot(const EdgeRecord &r);
  void freeSlot(int32_t slot);
  /// Stores the record of a slot that is in neither part.
  void insert(int32_t slot);
  /// Takes a slot's record out of the part holding it.
  void detach(int32_t slot);
  void placeHot(int32_t p, const EdgeRecord &r) {
    hot_[p] = r;
    slots[r.slot].where = p;
  }
  void siftUp(int32_t p);
  void siftDown(int32_t p);
  void sift(int32_t p);
  void heapify();
  /// Moves the cheapest bucket into the empty hot heap.
  void refill();
  /// Whether entry i of bucket b stands for its slot's record.
  bool entryLive(int32_t b, size_t i) const {
    const EdgeSlot &s = slots[buckets_[static_cast<size_t>(b)][i]];
    return s.bucket == b && s.where == static_cast<int32_t>(i);
  }
  /// Calls f(slot) for every live entry of bucket b in entry order, the
  /// slots a few entries ahead fetched first. f may rewrite entries up to
  /// the current one and insert into other buckets.
  template <class F> void forEachLiveEntry(int32_t b, F &&f) {
    const std::vector<int32_t> &bucket = buckets_[static_cast<size_t>(b)];
    constexpr size_t kAhead = 16;
    for (size_t i = 0; i < bucket.size(); ++i) {
      if (i + kAhead < bucket.size())
        __builtin_prefetch(&slots[bucket[i + kAhead]]);
      if (entryLive(b, i))
        f(bucket[i]);
    }
  }
  /// Drops the entries of bucket b that stand for nothing.
  void compact(int32_t b);
  void noteBucket(int32_t b) { bucketBits_[static_cast<size_t>(b) >> 6] |= uint64_t(1) << (b & 63); }
  int32_t nextBucket(int32_t from) const;

  LargePageTable<EdgeRecord> hot_{-1}; ///< the heap of the cheapest records
  LargePageTable<int32_t> freeSlots_{-1};
  /// Cold records by bucket (slot ids, some stale); empty while the queue
  /// is small.
  std::vector<std::vector<int32_t>> buckets_;
  std::vector<int32_t> bucketLive_; ///< live entries per bucket
  std::vector<uint64_t> bucketBits_; ///< buckets that may be non-empty
  int32_t coldCount_ = 0;
  /// Records of buckets below this are hot; all of them while there are
  /// no buckets.
  int32_t hotLimit_ = kBucketCount;
};

} // namespace ZnUtils
