// PLY reading alone, in process: the binary grid of 9,999,392 triangles
// (5M float xyz vertices, 10M "list uchar int" faces) read by
// PlyInterface::init with one worker and with the default count, and the
// record-by-record decoding for reference. Counters: seconds per read and
// the file's bytes per second. The grid is written before timing, in a scratch folder
// removed at exit.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/support/GridPly.h"
#include "bench/support/Scratch.h"
#include "znutils/core/ThreadManager.h"
#include "znutils/readers/PlyInterface.h"

namespace {

constexpr int kGridSide = 2237; // 2236^2 quads, 9,999,392 triangles

const std::string &gridPly() {
  static const std::string path = [] {
    const std::string p = ZnBench::ScratchDir::file("grid.ply");
    return ZnBench::writeGridPly(p, kGridSide) ? p : std::string();
  }();
  return path;
}

void readGrid(benchmark::State &state, int threads, bool fixedRecords) {
  const std::string &path = gridPly();
  if (path.empty()) {
    state.SkipWithError("cannot write the grid file");
    return;
  }
  ZnUtils::PlyReadOptions options;
  options.threads = threads;
  options.fixedRecords = fixedRecords;
  int64_t triangles = 0;
  for (auto _ : state) {
    ZnUtils::PlyInterface ply(nullptr);
    ply.setReadOptions(options);
    if (ply.init(path.c_str(), 1.0f, 9973, 20000, 1.0f, 0)) {
      state.SkipWithError("read failed");
      return;
    }
    triangles = ply.getFaceCount();
  }
  state.counters["triangles"] = double(triangles);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(std::filesystem::file_size(path)));
  state.counters["threads"] = threads ? threads : ZnUtils::getNumDefaultThreads();
}

void BM_PlyRead_Chunked(benchmark::State &state) { readGrid(state, 0, true); }
void BM_PlyRead_ChunkedOneThread(benchmark::State &state) { readGrid(state, 1, true); }
void BM_PlyRead_RecordByRecord(benchmark::State &state) { readGrid(state, 1, false); }

} // namespace

BENCHMARK(BM_PlyRead_Chunked)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_PlyRead_ChunkedOneThread)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_PlyRead_RecordByRecord)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
