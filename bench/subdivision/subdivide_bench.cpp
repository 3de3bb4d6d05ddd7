// subdivideVoxel on a grid of 100k quads (317 x 316), levels 1 to 3, with
// 0 or 4 map channels, on one thread or on the default worker pool.

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "znutils/subdivision/SubdivideVoxel.h"
#include "znutils/core/WinThreadManager.h"
#include "znutils/meshfile/MeshFormat.h"
#include "znutils/meshfile/MeshVoxel.h"
#include "znutils/core/VectorTypes.h"

namespace {

using namespace ZnUtils;

/// Runs every job on the calling thread.
class InlineThreadManager : public ThreadManager {
public:
  void terminateThreads(int) override {}
  int runMultiThreaded(int, MultiThreaded *job, ProgressCallback *, int) override {
    StopCode stop{0};
    ProgressCounter counter{0};
    return job->run(&stop, &counter, 0, 1);
  }
  void setPriority(int) override {}
  int startThreadWithValue(ThreadProcedure *, void *, int) override { return -1; }
  int startThread(ThreadProcedure *, void *) override { return -1; }
  void setOption(int) override {}
  int getCurrentThreadIndex() override { return -1; }
  MemoryTrackedDefaultImpl *getMemoryTracker() override { return &tracker_; }

private:
  MemoryTrackedDefaultImpl tracker_;
};

template <class T>
void addChannel(MeshVoxel &voxel, uint16_t id, uint16_t dep, uint32_t flags, const std::vector<T> &values) {
  MeshChannel *c = voxel.addChannel();
  c->init(12, uint32_t(values.size() * sizeof(T) / 12), id, dep, flags, 1);
  std::memcpy(c->data, values.data(), values.size() * sizeof(T));
}

struct Grid {
  std::vector<Vector> verts;
  std::vector<int32_t> tris;
  std::vector<int32_t> info;

  Grid(int nx, int ny) {
    for (int y = 0; y <= ny; ++y)
      for (int x = 0; x <= nx; ++x)
        verts.push_back({float(x), float(y), 0.0f});
    for (int y = 0; y < ny; ++y)
      for (int x = 0; x < nx; ++x) {
        const int32_t a = y * (nx + 1) + x, b = a + 1, c = b + nx + 1, d = a + nx + 1;
        tris.insert(tris.end(), {a, b, c, a, c, d});
        info.insert(info.end(), {0, 3, 0, 0, 6, 0});
      }
  }

  void fill(MeshVoxel &voxel, int mapChannels) const {
    addChannel(voxel, kChVertices, kChFaces, kChannelPerVertex, verts);
    addChannel(voxel, kChFaces, kChVertices, kChannelFaces, tris);
    addChannel(voxel, kChFaceInfo, 0, kChannelPerFace, info);
    for (int n = 0; n < mapChannels; ++n)
      addChannel(voxel, uint16_t(kChMapVertexBase + n), kChFaces, kChannelPerVertex, verts);
  }
};

const Grid &grid() {
  static const Grid g(317, 316);
  return g;
}

void BM_SubdivideVoxel(benchmark::State &state) {
  SubdivisionSettings settings;
  settings.level = int32_t(state.range(0));
  const int mapChannels = int(state.range(1));
  const bool multi = state.range(2) != 0;
  InlineThreadManager inlineManager;
  WinThreadManager pool;
  ThreadManager *manager = multi ? static_cast<ThreadManager *>(&pool) : &inlineManager;
  for (auto _ : state) {
    state.PauseTiming();
    auto voxel = std::make_unique<MeshVoxel>();
    grid().fill(*voxel, mapChannels);
    state.ResumeTiming();
    ErrorCode e = subdivideVoxel(*voxel, settings, manager);
    if (e)
      state.SkipWithError("subdivision failed");
    state.PauseTiming();
    voxel.reset();
    state.ResumeTiming();
  }
  state.counters["quads"] = double(grid().tris.size() / 6);
}

BENCHMARK(BM_SubdivideVoxel)
    ->ArgNames({"level", "maps", "multi"})
    ->ArgsProduct({{1, 2, 3}, {0, 4}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();

} // namespace
