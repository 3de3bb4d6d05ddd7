// Converts a generated animated archive (a grid of 1,000,000 triangles over
// 10 frames of moving points) with the built tool as a child process, and
// reports the wall time and the child's peak resident memory. The archive
// and the output go to a scratch folder removed at exit.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "TestArchiveWriter.h"
#include "bench/support/ChildRun.h"
#include "bench/support/Scratch.h"

namespace {

using namespace ZnAbcTest;

std::string scratch(const char *name) { return ZnBench::ScratchDir::file(name); }

const std::string &inputArchive() {
  static const std::string path = [] {
    constexpr int kSide = 708; // 707 x 707 quads: about 1,000,000 triangles
    constexpr int kFrames = 10;
    std::vector<int32_t> counts, indices;
    for (int y = 0; y + 1 < kSide; ++y)
      for (int x = 0; x + 1 < kSide; ++x) {
        counts.push_back(4);
        const int32_t a = y * kSide + x;
        indices.insert(indices.end(), {a, a + 1, a + kSide + 1, a + kSide});
      }
    std::vector<std::vector<float>> positions(kFrames);
    for (int f = 0; f < kFrames; ++f)
      for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
          positions[size_t(f)].insert(positions[size_t(f)].end(),
                                      {float(x), float(y), std::sin(0.05f * float(x + f)) * 3.0f});
    ArchivePlan plan;
    plan.timeSamplings.push_back({uint32_t(kFrames), 1.0 / 24, {0.0}});
    plan.top.name = "ABC";
    plan.top.children.push_back(polyMeshObject("grid", positions, counts, indices, {}, 1));
    const Bytes bytes = writeArchive(plan);
    const std::string p = scratch("zn_bench_grid.abc");
    FILE *f = std::fopen(p.c_str(), "wb");
    if (!f)
      return std::string();
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok ? p : std::string();
  }();
  return path;
}

// Runs argv as a child; returns false when it fails. peakKb gets its maxrss.
using ZnBench::runChild;

void BM_TessaconvAbcToZnmesh(benchmark::State &state) {
  if (inputArchive().empty()) {
    state.SkipWithError("cannot write the input archive");
    return;
  }
  long peakKb = 0;
  for (auto _ : state)
    if (!runChild({ZN_TESSACONV_PATH, inputArchive(), scratch("zn_bench_grid_abc.znmesh"), "-verboseLevel", "1"},
                  &peakKb)) {
      state.SkipWithError("the conversion failed");
      return;
    }
  state.counters["peak_MiB"] = double(peakKb) / 1024.0;
}

} // namespace

BENCHMARK(BM_TessaconvAbcToZnmesh)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
