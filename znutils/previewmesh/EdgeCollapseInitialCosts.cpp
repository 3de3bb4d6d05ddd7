// The first record of every edge of a component, computed on a worker pool
// for large components. Every cost is a function of the adjacency alone,
// which does not change before the first collapse, and each worker writes
// only the slots of its own chunks, so the records are the same on any
// number of threads. Edges at a vertex with a long face list wait for the
// calling thread (computeEdgeLazily), chunk by chunk in slot order.

#include <vector>

#include "znutils/previewmesh/EdgeCollapseSimplifier.h"
#include "znutils/core/ChunkedFor.h"
#include "znutils/core/WinThreadManager.h"

namespace ZnUtils {

namespace {

constexpr int32_t kChunk = 4096;              ///< slots a worker takes at a time
constexpr int32_t kParallelFrom = 4 * kChunk; ///< smaller components stay on the caller

/// Computes the records of slots [begin, end) but those whose edge has
/// exactly one end with a long list (when costs may be bounded), which it
/// lists in `deferred`.
void computeRange(const EdgeCollapseSimplifier &s, EdgeHeap &heap, int32_t begin, int32_t end, bool lazy,
                  std::vector<int32_t> &deferred) {
  for (int32_t slot = begin; slot < end; ++slot) {
    const EdgeRecord &r = heap.record(slot);
    if (lazy && s.hasOneLongEnd(r.lowVertex, r.highVertex)) {
      deferred.push_back(slot);
      continue;
    }
    EdgeCosts costs;
    const EdgeRecord fresh = s.computeEdge(r.lowVertex, r.highVertex, &costs);
    heap.setUnordered(slot, fresh);
    heap.slots[slot].costs = costs;
  }
}

} // namespace

void EdgeCollapseSimplifier::computeInitialRecords(EdgeHeap &heap) {
  const int32_t n = heap.slots.count;
  const bool lazy = lazyCosts_;
  std::vector<std::vector<int32_t>> deferred(1);
  bool done = false;
  if (n >= kParallelFrom && threadCount != 1) {
    if (!pool_)
      pool_ = createWinThreadManager();
    if (pool_) {
      // Chunks run with this thread's floating-point control, which computes
      // every later cost.
      deferred.resize(static_cast<size_t>(chunkCount(n, kChunk)));
      onPool_ = true;
      forEachChunk(pool_, static_cast<int>(threadCount), n, kChunk, [&](int64_t begin, int64_t end, int64_t chunk) {
        computeRange(*this, heap, static_cast<int32_t>(begin), static_cast<int32_t>(end), lazy,
                     deferred[static_cast<size_t>(chunk)]);
      });
      onPool_ = false;
      done = true;
    }
  }
  if (!done) // small, one thread asked for, or no pool could be made
    computeRange(*this, heap, 0, n, lazy, deferred[0]);
  // The lists stay as they are until the first collapse: a long list's
  // border weights are gathered once.
  weightsActive_ = true;
  for (const std::vector<int32_t> &slots : deferred)
    for (const int32_t slot : slots) {
      const EdgeRecord &r = heap.record(slot);
      EdgeCosts &costs = heap.slots[slot].costs;
      costs = EdgeCosts{};
      const EdgeRecord fresh = computeEdgeLazily(r.lowVertex, r.highVertex, costs);
      heap.unsettled += isUnsettled(fresh);
      heap.setUnordered(slot, fresh);
    }
  weightsActive_ = false;
}

void EdgeCollapseSimplifier::releasePool() noexcept {
  WinThreadManager::deleteManager(pool_);
  pool_ = nullptr;
}

} // namespace ZnUtils
