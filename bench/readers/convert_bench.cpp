// Whole-process conversion of a generated binary PLY of about ten million
// triangles: tessaconv to znmesh, and, as a reference, a third-party tool
// rewriting the same file as binary PLY when it is installed. Reports wall
// time and the child's peak resident memory.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kGridSide = 2237; // 2236^2 quads, 9,998,592 triangles

std::string scratch(const char *name) {
  const char *dir = std::getenv("TMPDIR");
  return std::string(dir && *dir ? dir : "/tmp") + "/" + name;
}

// A flat grid with a gentle bump so that normals and previews have work.
const std::string &inputPly() {
  static const std::string path = [] {
    std::string p = scratch("zn_bench_grid.ply");
    FILE *f = std::fopen(p.c_str(), "wb");
    if (!f)
      return std::string();
    const int64_t vertices = int64_t(kGridSide) * kGridSide;
    const int64_t faces = int64_t(kGridSide - 1) * (kGridSide - 1) * 2;
    std::fprintf(f,
                 "ply\nformat binary_little_endian 1.0\nelement vertex %lld\nproperty float x\n"
                 "property float y\nproperty float z\nelement face %lld\n"
                 "property list uchar int vertex_indices\nend_header\n",
                 static_cast<long long>(vertices), static_cast<long long>(faces));
    std::vector<float> row(size_t(kGridSide) * 3);
    for (int y = 0; y < kGridSide; ++y) {
      for (int x = 0; x < kGridSide; ++x) {
        const float u = float(x) / kGridSide - 0.5f, v = float(y) / kGridSide - 0.5f;
        row[size_t(x) * 3 + 0] = u;
        row[size_t(x) * 3 + 1] = v;
        row[size_t(x) * 3 + 2] = 0.1f / (1.0f + 20.0f * (u * u + v * v));
      }
      std::fwrite(row.data(), sizeof(float), row.size(), f);
    }
    std::vector<uint8_t> faceBytes;
    for (int y = 0; y + 1 < kGridSide; ++y) {
      faceBytes.clear();
      for (int x = 0; x + 1 < kGridSide; ++x) {
        const int32_t a = y * kGridSide + x, b = a + 1, c = a + kGridSide, d = c + 1;
        const int32_t tris[2][3] = {{a, b, d}, {a, d, c}};
        for (const auto &t : tris) {
          faceBytes.push_back(3);
          const auto *bytes = reinterpret_cast<const uint8_t *>(t);
          faceBytes.insert(faceBytes.end(), bytes, bytes + sizeof t); // little-endian host
        }
      }
      std::fwrite(faceBytes.data(), 1, faceBytes.size(), f);
    }
    return std::fclose(f) == 0 ? p : std::string();
  }();
  return path;
}

// Runs argv as a child; returns false when it fails. peakKb gets its maxrss.
bool runChild(const std::vector<std::string> &args, long *peakKb) {
  pid_t pid = fork();
  if (pid < 0)
    return false;
  if (pid == 0) {
    std::vector<char *> argv;
    for (const std::string &a : args)
      argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    if (!std::freopen("/dev/null", "w", stdout)) _exit(126);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  if (wait4(pid, &status, 0, &usage) != pid)
    return false;
  *peakKb = usage.ru_maxrss;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void convert(benchmark::State &state, std::vector<std::string> args) {
  if (inputPly().empty()) {
    state.SkipWithError("cannot write the input file");
    return;
  }
  long peakKb = 0;
  for (auto _ : state) {
    if (!runChild(args, &peakKb)) {
      state.SkipWithError("the conversion failed or the tool is not installed");
      return;
    }
  }
  state.counters["peak_MiB"] = double(peakKb) / 1024.0;
}

void BM_TessaconvPlyToZnmesh(benchmark::State &state) {
  convert(state, {ZN_TESSACONV_PATH, inputPly(), scratch("zn_bench_grid.znmesh"), "-verboseLevel", "1"});
}

void BM_ReferenceToolPlyToPly(benchmark::State &state) {
  convert(state, {"assimp", "export", inputPly(), scratch("zn_bench_grid_ref.ply"), "-fply"});
}

} // namespace

BENCHMARK(BM_TessaconvPlyToZnmesh)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_ReferenceToolPlyToPly)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
