// Reading a large generated archive: a polygon mesh of ten million points
// (a 3163 x 3163 grid of quads) with three samples of P and one of the face
// counts and indices. Each round opens the archive and reads every stored
// sample through the schema, loading one byte of every 64-byte line of its
// values (so that values lent in place from the mapped file are brought in
// from memory as a copy would be: both sides pass every byte of the file
// through the processor once), then runs `cat` of the same file into
// /dev/null (page cache warm for both); counters are the medians of the
// rounds, in MB/s, and their ratio.
//
// Outside the timed runs the benchmark checks that both did the same work,
// and fails otherwise: the samples read hold the values written, and their
// bytes are the file's bytes but for at most 0.1% of headers and keys. The
// archive is written before anything is timed, in a scratch folder removed
// at exit.
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "TestArchiveWriter.h"
#include "bench/support/Scratch.h"
#include "znutils/alembic/archive/Alembic.h"

namespace {

using namespace ZnAbcTest;

constexpr int kSide = 3163;  // 10,004,569 points
constexpr int kSamples = 3;
constexpr int kRounds = 9;

float positionValue(int sample, size_t i, int k) {
  const float x = float(i % kSide) / kSide;
  return k == 0 ? x : k == 1 ? float(i / kSide) / kSide : 0.01f * float(sample) * x;
}

int32_t indexValue(size_t j) {
  const size_t q = j / 4;
  const int32_t a = int32_t(q / (kSide - 1)) * kSide + int32_t(q % (kSide - 1));
  const int32_t corner[4] = {a, a + 1, a + 1 + kSide, a + kSide};
  return corner[j % 4];
}

const std::string &archivePath() {
  static const std::string path = [] {
    const std::string p = ZnBench::ScratchDir::file("points.abc");
    const size_t points = size_t(kSide) * kSide, quads = size_t(kSide - 1) * (kSide - 1);
    std::vector<Bytes> positions(kSamples, Bytes(points * 12));
    for (int s = 0; s < kSamples; ++s) {
      float *out = reinterpret_cast<float *>(positions[size_t(s)].data());
      for (size_t i = 0; i < points; ++i)
        for (int k = 0; k < 3; ++k) out[3 * i + size_t(k)] = positionValue(s, i, k);
    }
    Bytes counts(quads * 4), indices(quads * 16);
    int32_t *c = reinterpret_cast<int32_t *>(counts.data());
    int32_t *ix = reinterpret_cast<int32_t *>(indices.data());
    for (size_t q = 0; q < quads; ++q) c[q] = 4;
    for (size_t j = 0; j < 4 * quads; ++j) ix[j] = indexValue(j);
    ObjectSpec mesh = polyMeshObject("grid", {}, {}, {}, {}, 1);
    std::vector<PropSpec> &geom = mesh.props[0].children;
    geom[1].samples = std::move(positions);
    geom[2].samples = {std::move(counts)};
    geom[3].samples = {std::move(indices)};
    ArchivePlan plan;
    plan.timeSamplings.push_back({kSamples, 1.0 / 24, {1.0 / 24}});
    plan.top.children = {std::move(mesh)};
    Bytes file = writeArchive(plan);
    plan = ArchivePlan();
    FILE *f = std::fopen(p.c_str(), "wb");
    if (!f || std::fwrite(file.data(), 1, file.size(), f) != file.size() || std::fclose(f) != 0) return std::string();
    return p;
  }();
  return path;
}

/// Seconds for `cat file > /dev/null` in a child process; negative when it fails.
double catSeconds() {
  auto t0 = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    if (!std::freopen("/dev/null", "w", stdout)) _exit(126);
    execlp("cat", "cat", archivePath().c_str(), static_cast<char *>(nullptr));
    _exit(127);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

/// Loads one byte of every 64-byte line of [data, data + bytes).
void loadEveryLine(const void *data, size_t bytes) {
  const auto *p = static_cast<const volatile uint8_t *>(data);
  unsigned sum = 0;
  for (size_t i = 0; i < bytes; i += 64) sum += p[i];
  benchmark::DoNotOptimize(sum);
}

/// Every stored sample of the mesh: the three of P, the face counts and indices.
struct MeshSamples {
  std::vector<ZnAbc::P3fArraySamplePtr> positions;
  ZnAbc::Int32ArraySamplePtr counts, indices;
  double bytes() const {
    double n = double(counts->size()) * 4 + double(indices->size()) * 4;
    for (const auto &p : positions) n += double(p->size()) * 12;
    return n;
  }
};

/// Reads every sample once; each sample is released before the next of its
/// property is read, as a reader walking the frames does. `keep` holds them
/// for the check.
double readSamples(MeshSamples *keep) {
  ZnAbc::IArchive archive(archivePath());
  ZnAbc::IPolyMesh mesh(archive.getTop(), "grid");
  const ZnAbc::IPolyMeshSchema &schema = mesh.getSchema();
  double bytes = 0;
  for (size_t s = 0; s < schema.getPositionsProperty().getNumSamples(); ++s) {
    ZnAbc::P3fArraySamplePtr p = schema.getPositionsProperty().getValue(ZnAbc::ISampleSelector(s));
    loadEveryLine(p->get(), p->size() * 12);
    bytes += double(p->size()) * 12;
    if (keep) keep->positions.push_back(p);
  }
  ZnAbc::Int32ArraySamplePtr counts = schema.getFaceCountsProperty().getValue();
  ZnAbc::Int32ArraySamplePtr indices = schema.getFaceIndicesProperty().getValue();
  loadEveryLine(counts->get(), counts->size() * 4);
  loadEveryLine(indices->get(), indices->size() * 4);
  bytes += double(counts->size()) * 4 + double(indices->size()) * 4;
  if (keep) {
    keep->counts = counts;
    keep->indices = indices;
  }
  return bytes;
}

/// The samples hold what the archive was written with.
bool samplesAreRight(const MeshSamples &m) {
  const size_t points = size_t(kSide) * kSide, quads = size_t(kSide - 1) * (kSide - 1);
  if (m.positions.size() != size_t(kSamples) || m.counts->size() != quads || m.indices->size() != 4 * quads)
    return false;
  for (int s = 0; s < kSamples; ++s) {
    const ZnAbc::P3fArraySamplePtr &p = m.positions[size_t(s)];
    if (p->size() != points) return false;
    for (size_t i = 0; i < points; ++i) {
      const auto &v = p->get()[i];
      if (v.x != positionValue(s, i, 0) || v.y != positionValue(s, i, 1) || v.z != positionValue(s, i, 2)) return false;
    }
  }
  for (size_t q = 0; q < quads; ++q)
    if (m.counts->get()[q] != 4) return false;
  for (size_t j = 0; j < 4 * quads; ++j)
    if (m.indices->get()[j] != indexValue(j)) return false;
  return true;
}

void BM_ReadAgainstCat(benchmark::State &state) {
  if (archivePath().empty()) {
    state.SkipWithError("cannot write the archive");
    return;
  }
  const double fileBytes = double(std::filesystem::file_size(archivePath()));
  double bytes = 0;
  {
    MeshSamples samples;
    bytes = readSamples(&samples);
    if (!samplesAreRight(samples) || bytes > fileBytes || bytes < 0.999 * fileBytes) {
      state.SkipWithError("the samples read are not the archive's");
      return;
    }
  }
  std::vector<double> read, cat;
  for (auto _ : state) {
    for (int round = 0; round < kRounds; ++round) {
      const auto t0 = std::chrono::steady_clock::now();
      readSamples(nullptr);
      read.push_back(bytes / std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / 1e6);
      const double c = catSeconds();
      if (c <= 0) {
        state.SkipWithError("cat failed");
        return;
      }
      cat.push_back(fileBytes / c / 1e6);
    }
  }
  state.counters["rounds"] = kRounds;
  state.counters["read_MBps"] = ZnBench::median(read);
  state.counters["cat_MBps"] = ZnBench::median(cat);
  state.counters["ratio_to_cat"] = ZnBench::median(read) / ZnBench::median(cat);
}

BENCHMARK(BM_ReadAgainstCat)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace
