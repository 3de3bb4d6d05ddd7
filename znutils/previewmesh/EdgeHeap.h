#pragma once
// A min-heap of candidate edge collapses with a map from edge key to a
// stable slot per edge, so that an edge can be found, replaced or removed by
// key. The order is a strict total order over distinct edges, so the
// sequence of records taken off the top depends only on which records the
// heap holds, never on how they are arranged.

#include <cstddef> // before Table.h, which uses size_t
#include <cstdint>

#include "znutils/previewmesh/EdgeMap.h"
#include "znutils/core/Table.h"

namespace ZnUtils {

/// One candidate collapse: `target` survives, the other end is removed.
struct EdgeRecord {
  int32_t lowVertex = 0;
  int32_t highVertex = 0;
  double cost = 0.0;
  int32_t target = 0;
  int32_t slot = -1; ///< the heap's id of the edge while it holds the record
};
static_assert(sizeof(EdgeRecord) == 24, "the slot fills the record's padding");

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

/// What the heap keeps per slot: the edge's heap position and its cached
/// costs, side by side so that a lookup by slot touches one cache line.
struct EdgeSlot {
  EdgeCosts costs;
  int32_t position = -1; ///< heap position, -1 when the slot is free
};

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

/// An 8-ary heap of records (a large heap misses the caches on every level,
/// so fewer, wider levels win); each record carries its slot, and a slot
/// table holds each slot's heap position, so a move inside the heap updates
/// one array entry instead of the map. Growth failures throw std::bad_alloc.
class EdgeHeap {
public:
  /// Children of position p: kArity p + 1 ... kArity p + kArity.
  static constexpr int32_t kArity = 8;

  explicit EdgeHeap(EdgeMap *edgeMap) : map(edgeMap) {}

  bool empty() const noexcept { return records.count == 0; }
  const EdgeRecord &top() const { return records[0]; }
  /// Slot of the edge with this key, -1 when absent.
  int32_t slotOf(EdgeKey key) const {
    const int32_t *slot = map->findValue(key);
    return slot ? *slot : -1;
  }
  /// Heap position of the edge with this key, -1 when absent.
  int32_t positionOf(EdgeKey key) const {
    const int32_t slot = slotOf(key);
    return slot >= 0 ? slots[slot].position : -1;
  }
  bool contains(EdgeKey key) const { return map->contains(key); }
  /// Appends r and restores the order; returns its slot, whose costs
  /// start empty. REQUIRES its key to be absent.
  int32_t push(const EdgeRecord &r);
  /// Appends r without restoring the order (restoreOrder once after a
  /// batch); returns its slot. REQUIRES its key to be absent.
  int32_t pushUnordered(const EdgeRecord &r);
  /// Heap order over every record, in linear time.
  void restoreOrder();
  /// Takes the top record off the heap.
  EdgeRecord popTop();
  /// Takes the record with this key out; false when absent.
  bool removeEdge(EdgeKey key);
  /// Takes the record of a slot in use out (one map search fewer).
  void removeSlot(int32_t slot);
  /// Replaces the record at position p (mapped under oldKey) by r; r's key
  /// must be oldKey or absent.
  void replaceAt(int32_t p, EdgeKey oldKey, const EdgeRecord &r);
  /// Restores the heap order around position p.
  void siftEdge(int32_t p);
  /// Drops every record and map entry.
  void clear();
  /// Releases the storage (after clear).
  void freeMem();

  EdgeMap *map;                  ///< key -> slot
  Table<EdgeRecord> records{-1}; ///< the heap
  Table<EdgeSlot> slots{-1};     ///< per slot: heap position and costs

private:
  void place(int32_t p, const EdgeRecord &r) {
    records[p] = r;
    slots[r.slot].position = p;
  }
  void takeOut(int32_t p);
  void siftDown(int32_t p);
  Table<int32_t> freeSlots_{-1};
};

} // namespace ZnUtils
