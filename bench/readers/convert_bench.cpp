// Whole-process conversion of a generated grid of about ten million
// triangles, as binary PLY and as OBJ: tessaconv to znmesh next to its peers
// in the same run. Counters: tessaconv's wall time and peak resident memory,
// a parallel deflate of the same raw channel bytes (positions and triangles)
// with as many threads as tessaconv uses, and a third-party converter
// rewriting the same file; and the ratios between them. With
// ZN_BENCH_BASELINE naming another tessaconv binary (an older build), that
// one converts the same file right after, and its time and peak are shown
// beside the tool's.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>
#include "bench/support/ChildRun.h"
#include "bench/support/GridPly.h"

namespace {

constexpr int kGridSide = 2237; // 2236^2 quads, 9,998,592 triangles

std::string scratch(const char *name) {
  const char *dir = std::getenv("TMPDIR");
  return std::string(dir && *dir ? dir : "/tmp") + "/" + name;
}

const std::string &inputPly() {
  static const std::string path = [] {
    std::string p = scratch("zn_bench_grid.ply");
    return ZnBench::writeGridPly(p, kGridSide) ? p : std::string();
  }();
  return path;
}

// The same grid as OBJ text.
const std::string &inputObj() {
  static const std::string path = [] {
    std::string p = scratch("zn_bench_grid.obj");
    FILE *f = std::fopen(p.c_str(), "wb");
    if (!f)
      return std::string();
    for (int y = 0; y < kGridSide; ++y)
      for (int x = 0; x < kGridSide; ++x) {
        const float u = float(x) / kGridSide - 0.5f, v = float(y) / kGridSide - 0.5f;
        std::fprintf(f, "v %.7g %.7g %.7g\n", u, v, ZnBench::gridBump(u, v));
      }
    for (int y = 0; y + 1 < kGridSide; ++y)
      for (int x = 0; x + 1 < kGridSide; ++x) {
        const long a = long(y) * kGridSide + x + 1, b = a + 1, c = a + kGridSide, d = c + 1;
        std::fprintf(f, "f %ld %ld %ld\nf %ld %ld %ld\n", a, b, d, a, d, c);
      }
    return std::fclose(f) == 0 ? p : std::string();
  }();
  return path;
}

// The grid's raw channel bytes: positions (three floats) then triangles
// (three 32-bit indices), as the converter deflates them.
const std::string &rawChannels() {
  static const std::string path = [] {
    std::string p = scratch("zn_bench_grid.raw");
    FILE *f = std::fopen(p.c_str(), "wb");
    if (!f)
      return std::string();
    std::vector<float> row;
    for (int y = 0; y < kGridSide; ++y) {
      ZnBench::gridRow(y, kGridSide, row);
      std::fwrite(row.data(), sizeof(float), row.size(), f);
    }
    std::vector<int32_t> tris;
    for (int y = 0; y + 1 < kGridSide; ++y) {
      ZnBench::gridRowTriangles(y, kGridSide, tris);
      std::fwrite(tris.data(), sizeof(int32_t), tris.size(), f);
    }
    return std::fclose(f) == 0 ? p : std::string();
  }();
  return path;
}

// The worker count tessaconv uses.
int toolThreads() {
  const char *n = std::getenv("ZUNO_NUM_THREADS");
  if (n && std::atoi(n) > 0)
    return std::atoi(n);
  const unsigned h = std::thread::hardware_concurrency();
  return h ? int(h) : 1;
}

// Runs argv as a child; returns false when it fails. peakKb gets its maxrss.
using ZnBench::runChild;

struct Timed {
  double seconds = 0;
  long peakKb = 0;
  bool ok = false;
};

Timed timeChild(const std::vector<std::string> &args, const char *outPath = nullptr) {
  Timed t;
  const auto start = std::chrono::steady_clock::now();
  t.ok = runChild(args, &t.peakKb, outPath);
  t.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return t;
}

// One input against its peers; each child runs once per iteration.
void compare(benchmark::State &state, const std::string &input, const char *name) {
  if (input.empty() || rawChannels().empty()) {
    state.SkipWithError("cannot write the input files");
    return;
  }
  const std::string threads = std::to_string(toolThreads());
  const char *baselinePath = std::getenv("ZN_BENCH_BASELINE");
  Timed tool, baseline, deflate, peer;
  for (auto _ : state) {
    tool = timeChild({ZN_TESSACONV_PATH, input, scratch(name) + ".znmesh", "-verboseLevel", "1"});
    if (!tool.ok) {
      state.SkipWithError("the conversion failed");
      return;
    }
    if (baselinePath && *baselinePath)
      baseline = timeChild({baselinePath, input, scratch(name) + "_baseline.znmesh", "-verboseLevel", "1"});
    deflate = timeChild({"pigz", "-6", "-p", threads, "-c", rawChannels()}, scratch("zn_bench_grid.raw.gz").c_str());
    peer = timeChild({"assimp", "export", input, scratch(name) + "_ref.ply", "-fply"});
  }
  state.counters["threads"] = toolThreads();
  state.counters["tool_s"] = tool.seconds;
  state.counters["tool_peak_MiB"] = double(tool.peakKb) / 1024.0;
  if (baseline.ok) {
    state.counters["baseline_s"] = baseline.seconds;
    state.counters["baseline_peak_MiB"] = double(baseline.peakKb) / 1024.0;
    state.counters["tool_per_baseline"] = tool.seconds / baseline.seconds;
  }
  if (deflate.ok) {
    state.counters["pigz_s"] = deflate.seconds;
    state.counters["tool_per_pigz"] = tool.seconds / deflate.seconds;
  }
  if (peer.ok) {
    state.counters["assimp_s"] = peer.seconds;
    state.counters["assimp_per_tool"] = peer.seconds / tool.seconds;
  }
}

void BM_PlyAgainstPeers(benchmark::State &state) { compare(state, inputPly(), "zn_bench_grid_ply"); }
void BM_ObjAgainstPeers(benchmark::State &state) { compare(state, inputObj(), "zn_bench_grid_obj"); }

} // namespace

BENCHMARK(BM_PlyAgainstPeers)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_ObjAgainstPeers)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
