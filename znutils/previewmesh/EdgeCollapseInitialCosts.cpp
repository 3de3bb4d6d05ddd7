// The first record of every edge of a component, computed on a worker pool
// for large components. Every cost is a function of the adjacency alone,
// which does not change before the first collapse, and each worker writes
// only the slots of its own chunks, so the records are the same on any
// number of threads.

#include <atomic>

#include "znutils/previewmesh/EdgeCollapseSimplifier.h"
#include "znutils/core/MultiThreaded.h"
#include "znutils/core/WinThreadManager.h"
#include "znutils/core/platform/ThreadPrimitives.h"

namespace ZnUtils {

namespace {

constexpr int32_t kChunk = 4096;            ///< slots a worker takes at a time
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

class InitialCosts : public MultiThreaded {
public:
  InitialCosts(const EdgeCollapseSimplifier &simplifier, EdgeHeap &edgeHeap, uint32_t callerControl)
      : s_(simplifier), heap_(edgeHeap), control_(callerControl) {}

  int run(StopCode *, ProgressCounter *, int, int) override {
    // Workers flush tiny values to zero; the costs must round as on the
    // calling thread, which computes every later cost.
    const uint32_t saved = Platform::getFloatingPointControl();
    Platform::setFloatingPointControl(control_);
    const int32_t n = heap_.slots.count;
    for (int32_t begin; (begin = next_.fetch_add(kChunk, std::memory_order_relaxed)) < n;)
      computeRange(s_, heap_, begin, begin + kChunk < n ? begin + kChunk : n);
    Platform::setFloatingPointControl(saved);
    return 0;
  }
  const char *getName() override { return "EdgeCollapseInitialCosts"; }

private:
  const EdgeCollapseSimplifier &s_;
  EdgeHeap &heap_;
  const uint32_t control_;
  std::atomic<int32_t> next_{0};
};

} // namespace

void EdgeCollapseSimplifier::computeInitialRecords(EdgeHeap &heap) {
  const int32_t n = heap.slots.count;
  if (n >= kParallelFrom && threadCount != 1) {
    if (!pool_)
      pool_ = createWinThreadManager();
    if (pool_) {
      InitialCosts job(*this, heap, Platform::getFloatingPointControl());
      pool_->runMultiThreaded(static_cast<int>(threadCount), &job, nullptr, 0);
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
