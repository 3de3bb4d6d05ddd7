// Receiving a file in random block order through AssetFile against `cp` of
// the same file, in one run: each iteration copies the source with cp, then
// reads it block by block from an AssetFile opened for reading and writes
// the blocks in a shuffled order into a receiving AssetFile, which renames
// the result into place at the last block. Counters: both times, the speed
// ratio (cp time / AssetFile time; target >= 0.5) and the peak resident
// memory of this process and of cp (target < 256 MB each).
// The size is PN_BENCH_ASSET_MB (default 1024) MiB in blocks of 64 KiB.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <random>
#include <string>
#include <sys/resource.h>
#include <vector>

#include "bench/support/ChildRun.h"
#include "pellam_asset_file.h"
#include "pellam_utils.h"

using namespace Pellam;
using namespace Pellam::Networking;

namespace {

constexpr uint32_t kBlockSize = 64 * 1024;

uint64_t benchBytes() {
  const char *mb = std::getenv("PN_BENCH_ASSET_MB");
  const uint64_t n = mb ? std::strtoull(mb, nullptr, 10) : 1024;
  return (n ? n : 1024) << 20;
}

struct SourceFile {
  ZnUtils::CharString folder;
  std::string path;
  SourceFile() {
    ZnUtils::createUniqueTempDirectory(folder, nullptr);
    path = std::string(folder.c_str()) + "/source.bin";
    FILE *f = std::fopen(path.c_str(), "wb");
    std::vector<uint32_t> chunk(1 << 18);
    uint32_t x = 12345;
    for (uint64_t written = 0; f && written < benchBytes(); written += chunk.size() * 4) {
      for (uint32_t &v : chunk) v = x = x * 1664525u + 1013904223u;
      std::fwrite(chunk.data(), 4, chunk.size(), f);
    }
    if (f) std::fclose(f);
  }
  ~SourceFile() {
    ZnUtils::deleteFile(path.c_str());
    ZnUtils::deleteFile((std::string(folder.c_str()) + "/cp.bin").c_str());
    ZnUtils::deleteFile((std::string(folder.c_str()) + "/received.bin").c_str());
    ZnUtils::removeDirectory(folder.c_str());
  }
};

double seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void BM_ReceiveRandomOrderVsCp(benchmark::State &state) {
  static SourceFile source;
  const std::string cpTarget = std::string(source.folder.c_str()) + "/cp.bin";
  double cpTotal = 0, assetTotal = 0;
  long cpPeakKb = 0;
  std::vector<char> block(kBlockSize);
  for (auto _ : state) {
    ZnUtils::deleteFile(cpTarget.c_str());
    const auto cpStart = std::chrono::steady_clock::now();
    long peak = 0;
    if (!ZnBench::runChild({"cp", source.path, cpTarget}, &peak)) state.SkipWithError("cp failed");
    cpTotal += seconds(cpStart);
    cpPeakKb = std::max(cpPeakKb, peak);

    const auto start = std::chrono::steady_clock::now();
    AssetFile::Ref from = AssetFile::New();
    from->setSimplePath(source.path.c_str());
    Err err;
    uint32_t bs = kBlockSize;
    if (!from->openExisting(err, bs, 0)) state.SkipWithError("source not readable");
    AssetFile::Ref to = AssetFile::New();
    to->setPath(source.folder, "received.bin");
    if (!to->writeNew(err, bs, from->stat, AssetFile::Option_Truncate)) state.SkipWithError("writeNew failed");
    std::vector<uint32_t> order(from->blockCount);
    for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    int32_t last = 0;
    for (uint32_t i : order) {
      if (from->readBlock(i, block.data()) <= 0) state.SkipWithError("read failed");
      last = to->writeBlock(i, block.data());
    }
    if (last != kBlockCompletedFile) state.SkipWithError("file did not complete");
    const double t = seconds(start);
    assetTotal += t;
    state.SetIterationTime(t);
  }
  struct rusage self {};
  getrusage(RUSAGE_SELF, &self);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * benchBytes()));
  state.counters["cp_s"] = cpTotal / static_cast<double>(state.iterations());
  state.counters["asset_s"] = assetTotal / static_cast<double>(state.iterations());
  state.counters["ratio_vs_cp"] = assetTotal > 0 ? cpTotal / assetTotal : 0;
  state.counters["peak_rss_MB"] = static_cast<double>(self.ru_maxrss) / 1024.0;
  state.counters["cp_peak_rss_MB"] = static_cast<double>(cpPeakKb) / 1024.0;
}
BENCHMARK(BM_ReceiveRandomOrderVsCp)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
