// Whole-process conversion of a generated scene with -znsceneWholeScene:
// 10,000 nodes on 100 shared meshes and one instancer of 100,000
// instances of 10 hidden source nodes. Reports wall time and the peak
// memory of the tool.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include "bench/support/ChildRun.h"

namespace {

// An unset or empty TMPDIR falls back to /tmp. The names are fixed, so a later run overwrites the
// same files.
std::string scratch(const char *name) {
  const char *tmp = std::getenv("TMPDIR");
  return std::string(tmp && *tmp ? tmp : "/tmp") + "/" + name;
}

// kSources must not exceed kMeshes, since source i uses mesh i.
constexpr int kNodes = 10000, kMeshes = 100, kInstances = 100000, kSources = 10;

// A closed box of 12 triangles, scaled by s.
void writeMesh(std::FILE *f, int i) {
  // Sizes run from 1.00 to 1.99, so no two meshes are equal. Bits 0, 1 and 2 of the corner number
  // choose x, y and z: corner 5 is (s, 0, s). The face list relies on this numbering.
  const float s = 1.0f + 0.01f * float(i);
  std::fprintf(f, "GeomStaticMesh mesh%d {\n  vertices = ListVector(", i);
  for (int k = 0; k < 8; ++k)
    std::fprintf(f, "%sVector(%g, %g, %g)", k ? ", " : "", (k & 1) ? s : 0.0f, (k & 2) ? s : 0.0f, (k & 4) ? s : 0.0f);
  std::fprintf(f, ");\n  faces = ListInt(0,2,1, 1,2,3, 4,5,6, 5,7,6, 1,3,5, 5,3,7, 0,4,2, 4,6,2, 2,6,3, 3,6,7, "
                  "0,1,4, 1,5,4);\n}\n");
}

// Written on the first call only; an empty path means that opening or closing the file failed.
const std::string &sceneFile() {
  static const std::string path = [] {
    std::string p = scratch("zn_bench_whole.znscene");
    std::FILE *f = std::fopen(p.c_str(), "wb");
    if (!f)
      return std::string();
    for (int i = 0; i < kMeshes; ++i)
      writeMesh(f, i);
    const char *id = "Matrix(Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1))";
    // Rows of 100 nodes, 3 apart, so boxes under 2 wide do not touch. Node 205 uses mesh5 at (15,
    // 6, 0).
    for (int i = 0; i < kNodes; ++i)
      std::fprintf(f,
                   "Node n%d { geometry = mesh%d; transform = Transform(%s, Vector(%d, %d, 0));\n"
                   "  scene_name = ListString(\"n%d\", \"scene/nodes/n%d\"); }\n",
                   i, i % kMeshes, id, i % 100 * 3, i / 100 * 3, i, i);
    for (int i = 0; i < kSources; ++i)
      std::fprintf(f, "Node src%d { geometry = mesh%d; visible = 0; }\n", i, i);
    // The list opens with a plain 0, so every instance below can start with a comma. Instance 1234
    // stands at (234, 1, 10) and uses src4.
    std::fprintf(f, "Instancer forest {\n  scene_name = ListString(\"forest\", \"scene/forest\");\n"
                    "  instances = List(0");
    for (int i = 0; i < kInstances; ++i)
      std::fprintf(f, ",\n    List(%d, Transform(%s, Vector(%d, %d, 10)), 0, src%d)", i, id, i % 1000, i / 1000,
                   i % kSources);
    std::fprintf(f, ");\n}\n");
    // Buffered data may fail to reach the disk only at fclose, so its result decides whether the
    // path is valid.
    return std::fclose(f) == 0 ? p : std::string();
  }();
  return path;
}

// Runs argv as a child; false when it fails. peakKb gets its maxrss.
using ZnBench::runChild;

void BM_WholeSceneToZnmesh(benchmark::State &state) {
  if (sceneFile().empty()) {
    state.SkipWithError("cannot write the scene file");
    return;
  }
  long peakKb = 0;
  for (auto _ : state)
    if (!runChild({ZN_TESSACONV_PATH, sceneFile(), scratch("zn_bench_whole.znmesh"), "-znsceneWholeScene",
                   "-verboseLevel", "1"},
                  &peakKb)) {
      state.SkipWithError("the conversion failed");
      return;
    }
  state.counters["peak_MiB"] = double(peakKb) / 1024.0;
  // Worked out from the constants as 110001, not read from the tool's output; the hidden sources
  // are not counted.
  state.counters["voxels"] = double(kNodes + kInstances + 1);
}
// The work happens in a child process, so wall time is used: this process's own CPU time would
// miss it.
BENCHMARK(BM_WholeSceneToZnmesh)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

} // namespace
