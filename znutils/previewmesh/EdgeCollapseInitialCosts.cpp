// The first record of every edge of a component, computed on a worker pool
// for large components. Every cost is a function of the adjacency alone,
// which does not change before the first collapse, and each worker writes
// only the slots of its own chunks, so the records are the same on any
// number of threads.

#include "znutils/previewmesh/EdgeCollapseSimplifier.h"
#include "znutils/core/ChunkedFor.h"
#include "znutils/core/WinThreadManager.h"

namespace ZnUtils {

namespace {

constexpr int32_t kChunk = 4096;              ///< slots a worker takes at a time
constexpr int32_t kParallelFrom = 4 * kChunk; ///< smaller components stay on the caller

void computeRange(const EdgeCollapseSimplifier &s, EdgeHeap &heap, int32_t begin, int32_t end) {
  for (int32_t slot = begin; slot < end; ++slot) {
    const EdgeRecord &r = heap.record(slot);
    EdgeCosts costs;
    const EdgeRecord fresh = s.computeEdge(r.lowVertex, r.highVertex, &costs);
    heap.setUnordered(slot, fresh);
    heap.slots[slot].costs = costs;
  }
}

} // namespace

void EdgeCollapseSimplifier::computeInitialRecords(EdgeHeap &heap) {
  const int32_t n = heap.slots.count;
  if (n >= kParallelFrom && threadCount != 1) {
    if (!pool_)
      pool_ = createWinThreadManager();
    if (pool_) {
      // Chunks run with this thread's floating-point control, which computes
      // every later cost.
      forEachChunk(pool_, static_cast<int>(threadCount), n, kChunk, [&](int64_t begin, int64_t end, int64_t) {
        computeRange(*this, heap, static_cast<int32_t>(begin), static_cast<int32_t>(end));
      });
      return;
    }
  }
  computeRange(*this, heap, 0, n); // small, one thread asked for, or no pool could be made
}

void EdgeCollapseSimplifier::releasePool() noexcept {
  WinThreadManager::deleteManager(pool_);
  pool_ = nullptr;
}

} // namespace ZnUtils
