// Reading a large generated archive: a polygon mesh of ten million points
// (a 3163 x 3163 grid of quads) with three samples of P. The benchmark
// reads every sample of P and the face indices through the schema and
// reports MB/s of sample data against plain `cat` of the same file (page
// cache warm for both), in the same run.
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "TestArchiveWriter.h"
#include "znutils/alembic/archive/Alembic.h"

namespace {

using namespace ZnAbcTest;

constexpr int kSide = 3163;  // 10,004,569 points
constexpr int kSamples = 3;

std::string scratch(const char *name) {
  const char *dir = std::getenv("TMPDIR");
  return std::string(dir && *dir ? dir : "/tmp") + "/" + name;
}

const std::string &archivePath() {
  static const std::string path = [] {
    std::string p = scratch("zn_bench_10m_points.abc");
    const size_t points = size_t(kSide) * kSide, quads = size_t(kSide - 1) * (kSide - 1);
    std::vector<Bytes> positions(kSamples, Bytes(points * 12));
    for (int s = 0; s < kSamples; ++s) {
      float *out = reinterpret_cast<float *>(positions[size_t(s)].data());
      for (size_t i = 0; i < points; ++i) {
        out[3 * i] = float(i % kSide) / kSide;
        out[3 * i + 1] = float(i / kSide) / kSide;
        out[3 * i + 2] = 0.01f * float(s) * out[3 * i];
      }
    }
    Bytes counts(quads * 4), indices(quads * 16);
    int32_t *c = reinterpret_cast<int32_t *>(counts.data());
    int32_t *ix = reinterpret_cast<int32_t *>(indices.data());
    size_t q = 0;
    for (int y = 0; y + 1 < kSide; ++y)
      for (int x = 0; x + 1 < kSide; ++x, ++q) {
        int32_t a = y * kSide + x;
        c[q] = 4;
        ix[4 * q] = a;
        ix[4 * q + 1] = a + 1;
        ix[4 * q + 2] = a + 1 + kSide;
        ix[4 * q + 3] = a + kSide;
      }
    ObjectSpec mesh = polyMeshObject("grid", {}, {}, {}, {}, 1);
    std::vector<PropSpec> &geom = mesh.props[0].children;
    geom[1].samples = std::move(positions);
    geom[2].samples = {std::move(counts)};
    geom[3].samples = {std::move(indices)};
    ArchiveSpec spec;
    spec.timeSamplings.push_back({kSamples, 1.0 / 24, {1.0 / 24}});
    spec.top.children = {std::move(mesh)};
    Bytes file = writeArchive(spec);
    spec = ArchiveSpec();
    FILE *f = std::fopen(p.c_str(), "wb");
    if (!f || std::fwrite(file.data(), 1, file.size(), f) != file.size() || std::fclose(f) != 0) return std::string();
    return p;
  }();
  return path;
}

double fileBytes() {
  FILE *f = std::fopen(archivePath().c_str(), "rb");
  if (!f) return 0;
  std::fseek(f, 0, SEEK_END);
  double n = double(std::ftell(f));
  std::fclose(f);
  return n;
}

/// Seconds for `cat file > /dev/null` in a child process.
double catSeconds() {
  auto t0 = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    std::freopen("/dev/null", "w", stdout);
    execlp("cat", "cat", archivePath().c_str(), static_cast<char *>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_CatFile(benchmark::State &state) {
  if (archivePath().empty()) {
    state.SkipWithError("cannot write the archive");
    return;
  }
  for (auto _ : state) state.SetIterationTime(catSeconds());
  state.SetBytesProcessed(int64_t(state.iterations() * fileBytes()));
}

void BM_ReadPointsAndFaceIndices(benchmark::State &state) {
  if (archivePath().empty()) {
    state.SkipWithError("cannot write the archive");
    return;
  }
  double bytes = 0, best = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    ZnAbc::IArchive archive(archivePath());
    ZnAbc::IPolyMesh mesh(archive.getTop(), "grid");
    const ZnAbc::IPolyMeshSchema &schema = mesh.getSchema();
    bytes = 0;
    for (size_t s = 0; s < schema.getNumSamples(); ++s) {
      ZnAbc::P3fArraySamplePtr p = schema.getPositionsProperty().getValue(ZnAbc::ISampleSelector(s));
      ZnAbc::Int32ArraySamplePtr fi = schema.getFaceIndicesProperty().getValue(ZnAbc::ISampleSelector(s));
      benchmark::DoNotOptimize(p->get()[p->size() - 1].z);
      benchmark::DoNotOptimize(fi->get()[fi->size() - 1]);
      bytes += double(p->size()) * 12 + double(fi->size()) * 4;
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.SetIterationTime(seconds);
    double mbs = bytes / seconds / 1e6;
    if (mbs > best) best = mbs;
  }
  state.SetBytesProcessed(int64_t(state.iterations() * bytes));
  double catBest = 0;
  for (int i = 0; i < 3; ++i) {
    double mbs = fileBytes() / catSeconds() / 1e6;
    if (mbs > catBest) catBest = mbs;
  }
  state.counters["read_MBps"] = best;
  state.counters["cat_MBps"] = catBest;
  state.counters["ratio_to_cat"] = best / catBest;
}

BENCHMARK(BM_CatFile)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ReadPointsAndFaceIndices)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
