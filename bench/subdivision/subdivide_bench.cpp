// subdivideVoxel on a grid of 100k quads (317 x 316), levels 1 to 3, with
// 0 or 4 map channels, on one thread or on the default worker pool.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "znutils/subdivision/SubdivideVoxel.h"
#include "znutils/core/WinThreadManager.h"
#include "znutils/meshfile/MeshFormat.h"
#include "znutils/meshfile/MeshVoxel.h"
#include "znutils/core/VectorTypes.h"
#include "znutils/testing/MeshVoxelFixture.h"

namespace {

using namespace ZnUtils;

/// Runs every job on the calling thread.
class InlineThreadManager : public ThreadManager {
public:
  void terminateThreads(int) override {}
  // Runs the whole job as part 0 of 1 and hands back its result. The stop flag and the counter
  // start at zero and live only for this call; the progress callback is not called.
  int runMultiThreaded(int, MultiThreaded *job, ProgressCallback *, int) override {
    StopCode stop{0};
    ProgressCounter counter{0};
    return job->run(&stop, &counter, 0, 1);
  }
  void setPriority(int) override {}
  // Neither start call runs the procedure; both just return -1.
  int startThreadWithValue(ThreadProcedure *, void *, int) override { return -1; }
  int startThread(ThreadProcedure *, void *) override { return -1; }
  void setOption(int) override {}
  int getCurrentThreadIndex() override { return -1; }
  MemoryTrackedDefaultImpl *getMemoryTracker() override { return &tracker_; }

private:
  MemoryTrackedDefaultImpl tracker_;
};

const ZnTest::QuadGrid &grid() {
  // Built on the first call and then shared by every case.
  static const ZnTest::QuadGrid g(317, 316);
  return g;
}

/// The grid with `mapChannels` map channels over its vertices.
void fillGrid(MeshVoxel &voxel, int mapChannels) {
  grid().fill(voxel);
  for (int n = 0; n < mapChannels; ++n)
    ZnTest::addChannel(voxel, uint16_t(kChMapVertexBase + n), kChFaces, kChannelPerVertex, 12, grid().verts);
}

void BM_SubdivideVoxel(benchmark::State &state) {
  SubdivisionSettings settings;
  settings.level = int32_t(state.range(0));
  const int mapChannels = int(state.range(1));
  const bool multi = state.range(2) != 0;
  InlineThreadManager inlineManager;
  WinThreadManager pool;
  // The cast gives both branches a common type; pointers to two sibling classes have none by
  // themselves.
  ThreadManager *manager = multi ? static_cast<ThreadManager *>(&pool) : &inlineManager;
  for (auto _ : state) {
    // Each iteration subdivides a newly filled voxel, never an earlier result, and neither filling
    // nor freeing it is timed.
    state.PauseTiming();
    auto voxel = std::make_unique<MeshVoxel>();
    fillGrid(*voxel, mapChannels);
    state.ResumeTiming();
    ErrorCode e = subdivideVoxel(*voxel, settings, manager);
    if (e)
      state.SkipWithError("subdivision failed");
    state.PauseTiming();
    voxel.reset();
    state.ResumeTiming();
  }
  // Six indices, two triangles, make a quad; this counts the input, not the subdivided result.
  state.counters["quads"] = double(grid().tris.size() / 6);
}

// The three lists combine into 12 cases, read by position through range(0) to range(2). Wall time
// is used because the pool's work happens off the calling thread.
BENCHMARK(BM_SubdivideVoxel)
    ->ArgNames({"level", "maps", "multi"})
    ->ArgsProduct({{1, 2, 3}, {0, 4}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();

} // namespace
