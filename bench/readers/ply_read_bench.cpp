// PLY reading alone, in process: the binary grid of about ten million
// triangles (5M float xyz vertices, 10M "list uchar int" faces) read by
// PlyInterface::init with one worker and with the default count, and the
// record-by-record decoding for reference. Counters: seconds per read and
// the body's MB/s.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "znutils/core/ThreadManager.h"
#include "znutils/readers/PlyInterface.h"

namespace {

constexpr int kGridSide = 2237; // 2236^2 quads, 9,998,592 triangles

const std::string &gridPly() {
  static const std::string path = [] {
    const char *dir = std::getenv("TMPDIR");
    std::string p = std::string(dir && *dir ? dir : "/tmp") + "/zn_bench_ply_read.ply";
    FILE *f = std::fopen(p.c_str(), "wb");
    if (!f)
      return std::string();
    const int64_t faces = int64_t(kGridSide - 1) * (kGridSide - 1) * 2;
    std::fprintf(f,
                 "ply\nformat binary_little_endian 1.0\nelement vertex %lld\nproperty float x\n"
                 "property float y\nproperty float z\nelement face %lld\n"
                 "property list uchar int vertex_indices\nend_header\n",
                 static_cast<long long>(int64_t(kGridSide) * kGridSide), static_cast<long long>(faces));
    std::vector<float> row(size_t(kGridSide) * 3);
    for (int y = 0; y < kGridSide; ++y) {
      for (int x = 0; x < kGridSide; ++x) {
        row[size_t(x) * 3 + 0] = float(x) / kGridSide - 0.5f;
        row[size_t(x) * 3 + 1] = float(y) / kGridSide - 0.5f;
        row[size_t(x) * 3 + 2] = 0.01f * float((x * 7 + y * 3) % 11);
      }
      std::fwrite(row.data(), sizeof(float), row.size(), f);
    }
    std::vector<uint8_t> bytes;
    for (int y = 0; y + 1 < kGridSide; ++y) {
      bytes.clear();
      for (int x = 0; x + 1 < kGridSide; ++x) {
        const int32_t a = y * kGridSide + x, b = a + 1, c = a + kGridSide, d = c + 1;
        const int32_t tris[2][3] = {{a, b, d}, {a, d, c}};
        for (const auto &t : tris) {
          bytes.push_back(3);
          for (int32_t i : t)
            for (int k = 0; k < 4; ++k)
              bytes.push_back(uint8_t(uint32_t(i) >> (8 * k)));
        }
      }
      std::fwrite(bytes.data(), 1, bytes.size(), f);
    }
    return std::fclose(f) == 0 ? p : std::string();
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
  state.counters["threads"] = threads ? threads : ZnUtils::getNumDefaultThreads();
}

void BM_PlyRead_Chunked(benchmark::State &state) { readGrid(state, 0, true); }
void BM_PlyRead_ChunkedOneThread(benchmark::State &state) { readGrid(state, 1, true); }
void BM_PlyRead_RecordByRecord(benchmark::State &state) { readGrid(state, 1, false); }

} // namespace

BENCHMARK(BM_PlyRead_Chunked)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_PlyRead_ChunkedOneThread)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_PlyRead_RecordByRecord)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
