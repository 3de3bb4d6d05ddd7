// Preview simplifiers and smooth normals on a 1M-triangle sphere, and the
// edge collapse next to a reference simplifier (time and surface error).

#include <cmath>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "znutils/previewmesh/ClusteringSimplifier.h"
#include "znutils/previewmesh/CombinedSimplifier.h"
#include "znutils/previewmesh/EdgeCollapseSimplifier.h"
#include "znutils/previewmesh/PreviewMesh.h"
#include "znutils/previewmesh/SmoothNormals.h"
#include "znutils/previewmesh/UnitBox.h"
#include "bench/preview/ResultDigest.h"

#if ZN_BENCH_HAVE_MESHOPT
#include <meshoptimizer.h>
#endif

namespace {

using namespace ZnUtils;

constexpr int kTarget = 9973; // the tool's default preview size

/// Unit sphere with 2 x segments x (rings - 1) faces.
const PreviewMesh &sphere() {
  // Built once, on first use, and shared by the benchmarks; those that simplify in place must work
  // on a copy.
  static const PreviewMesh mesh = [] {
    // Faces: 2 * 500 * (1001 - 1) = 1,000,000. Vertices: 1000 rings of 500 and the two poles,
    // 500,002.
    const int rings = 1001, segments = 500; // 1,000,000 faces
    PreviewMesh m;
    const double pi = 3.14159265358979323846;
    m.addVertex(Vector{0, 0, 1});
    // Rings 0 and 1001 would collapse to the poles, which are single vertices added before and
    // after this loop.
    for (int r = 1; r < rings; ++r)
      for (int s = 0; s < segments; ++s) {
        const double t = pi * r / rings, p = 2 * pi * s / segments;
        m.addVertex(Vector{float(std::sin(t) * std::cos(p)), float(std::sin(t) * std::sin(p)), float(std::cos(t))});
      }
    const int south = m.addVertex(Vector{0, 0, -1});
    // Vertex 0 is the north pole, so ring 1 starts at 1 and ring 2 at 501. The modulo closes each
    // ring: ring(1, 500) is 1 again.
    auto ring = [&](int r, int s) { return 1 + (r - 1) * segments + s % segments; };
    for (int s = 0; s < segments; ++s) {
      m.addFace(IndexTriple{{0, ring(1, s), ring(1, s + 1)}});
      // The south cap takes its rim in the opposite direction from the north cap, so that both
      // face outwards.
      m.addFace(IndexTriple{{south, ring(rings - 1, s + 1), ring(rings - 1, s)}});
    }
    // The 999 bands between neighbouring rings give 999,000 faces; the two caps add the other
    // 1,000.
    for (int r = 1; r < rings - 1; ++r)
      for (int s = 0; s < segments; ++s) {
        m.addFace(IndexTriple{{ring(r, s), ring(r + 1, s), ring(r + 1, s + 1)}});
        m.addFace(IndexTriple{{ring(r, s), ring(r + 1, s + 1), ring(r, s + 1)}});
      }
    return m;
  }();
  return mesh;
}

/// Mean and largest distance of the result's surface from the unit sphere,
/// sampled at face centroids and edge midpoints.
struct SurfaceError {
  double mean = 0, max = 0;
};
// `mean` holds a running sum until the end. Each face gives four samples, its centroid and three
// edge midpoints, so an edge shared by two faces counts twice. Corners are not sampled: those of
// the source sphere lie on the surface and would hide the error of the flat faces.
SurfaceError sphereError(const float *positions, const uint32_t *indices, size_t faceCount) {
  SurfaceError e;
  size_t samples = 0;
  auto sample = [&](float x, float y, float z) {
    const double d = std::fabs(std::sqrt(double(x) * x + double(y) * y + double(z) * z) - 1.0);
    e.mean += d;
    // fmax passes over a value that is not a number, so such a position shows up in the mean but
    // not here.
    e.max = std::fmax(e.max, d);
    ++samples;
  };
  for (size_t f = 0; f < faceCount; ++f) {
    const float *p[3];
    for (int k = 0; k < 3; ++k)
      p[k] = positions + 3 * indices[3 * f + k];
    sample((p[0][0] + p[1][0] + p[2][0]) / 3, (p[0][1] + p[1][1] + p[2][1]) / 3, (p[0][2] + p[1][2] + p[2][2]) / 3);
    for (int k = 0; k < 3; ++k) {
      // The modulo pairs the last corner with the first: k = 2 gives the edge from corner 2 to
      // corner 0.
      const float *a = p[k], *b = p[(k + 1) % 3];
      sample((a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2);
    }
  }
  if (samples)
    e.mean /= double(samples);
  // With no faces there are no samples, and both figures stay 0 instead of dividing by zero.
  return e;
}

// Hands the vertex array over as plain floats, which requires Vector to be three packed floats and
// the mesh to have at least one vertex.
SurfaceError sphereError(const PreviewMesh &m) {
  std::vector<uint32_t> indices;
  for (const FaceRecord &f : m.faces)
    for (int32_t v : f.v)
      indices.push_back(static_cast<uint32_t>(v));
  return sphereError(&m.vertices[0].x, indices.data(), m.faces.count);
}

// Reads the second benchmark argument, so it fits only benchmarks registered with two, the second
// being a thread count.
int threadsOf(const benchmark::State &state) {
  const int64_t t = state.range(1);
  return t > 0 ? static_cast<int>(t) : 0; // 0: every logical processor
}

void runType(benchmark::State &state) {
  const int type = static_cast<int>(state.range(0));
  PreviewMesh m;
  for (auto _ : state) {
    state.PauseTiming();
    // simplify changes the mesh in place, so every pass starts from a new copy. Copying and
    // creating the simplifier stay outside the timing.
    m = sphere();
    std::unique_ptr<Simplifier> s;
    if (type == 1)
      s.reset(createClusteringSimplifier(&m));
    else if (type == 2)
      s.reset(createEdgeCollapseSimplifier(&m));
    else
      s.reset(new CombinedSimplifier(&m));
    // Has to be set before simplify, which does the work.
    s->threadCount = static_cast<uint32_t>(threadsOf(state));
    state.ResumeTiming();
    s->simplify(kTarget);
  }
  // Measured after the loop, on the result of the last pass, so the error sampling costs no
  // benchmark time.
  const SurfaceError e = sphereError(m);
  state.counters["faces"] = m.faces.count;
  state.counters["digest"] = Bench::resultDigest(m);
  state.counters["meanErr"] = e.mean;
  state.counters["maxErr"] = e.max;
}

// Thread argument 0 means all logical processors. Clustering uses threads
// throughout; the edge collapse only for the first costs of a large mesh.
BENCHMARK(runType)
    ->Name("Preview/type")
    ->ArgNames({"type", "threads"})
    ->Args({1, 1})->Args({1, 2})->Args({1, 0})
    ->Args({2, 1})->Args({2, 0})
    ->Args({3, 1})->Args({3, 2})->Args({3, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

/// The sphere with far vertices: one at x = 1e30 (range 1), twenty at
/// x = +infinity (range 2). Each should cost about what the plain sphere
/// costs: the far vertices neither widen the unit box nor zero the costs.
void runOutliers(benchmark::State &state) {
  const int type = static_cast<int>(state.range(0));
  const int kind = static_cast<int>(state.range(1));
  PreviewMesh m;
  for (auto _ : state) {
    state.PauseTiming();
    m = sphere();
    // The single far vertex is number 250,001 of 500,002. The twenty others are 500,002 / 21 =
    // 23,810 apart, from 1 up to 1 + 19 * 23,810 = 452,391; dividing by 21 keeps the last one
    // inside the array and the start at 1 spares the north pole.
    if (kind == 1)
      m.vertices[m.vertices.count / 2].x = 1e30f;
    else
      for (int k = 0; k < 20; ++k)
        m.vertices[1 + k * (m.vertices.count / 21)].x = HUGE_VALF;
    std::unique_ptr<Simplifier> s;
    if (type == 1)
      s.reset(createClusteringSimplifier(&m));
    else if (type == 2)
      s.reset(createEdgeCollapseSimplifier(&m));
    else
      s.reset(new CombinedSimplifier(&m));
    state.ResumeTiming();
    s->simplify(kTarget);
  }
  // Only the face count is reported; a surface error would say little with vertices this far out.
  state.counters["faces"] = m.faces.count;
}

BENCHMARK(runOutliers)
    ->Name("Preview/outliers")
    ->ArgNames({"type", "far"})
    ->Args({1, 1})->Args({2, 1})->Args({3, 1})->Args({3, 2})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// Presents a PreviewMesh through the interface that the normals code reads. It keeps a reference
// and hands out pointers into the mesh, so the mesh must outlive it and stay unchanged meanwhile.
class SphereInfo : public SmoothedNormalsMeshInfo {
public:
  SphereInfo(const PreviewMesh &m, float angle) : mesh_(m) {
    vertexCount = static_cast<uint32_t>(m.vertices.count);
    faceCount = m.faces.count;
    smoothAngle = angle;
    // An angle of 0 turns the angle test off, which is what the benchmark's Arg(0) selects.
    useAngle = angle > 0;
  }
  const Vector *getVertex(int i) override { return &mesh_.vertices[i]; }
  void getFace(IndexTriple &f, int i) override {
    for (int k = 0; k < 3; ++k)
      f.v[k] = mesh_.faces[i].v[k];
  }

private:
  const PreviewMesh &mesh_;
};

// Takes the results at little cost of its own: normals are summed per vertex and left
// unnormalised, and of the grouped form only the count is kept. `groups` stays 0 if setNormals is
// not called.
class CountingCreator : public SmoothedNormalsMeshCreator {
public:
  // Zeroes the sums as well as sizing the array, so repeated passes do not add up. Indices given
  // to addNormal must be below this `n`.
  void beginNormals(int n) override { normals.assign(static_cast<size_t>(n), Vector{}); }
  void addNormal(int v, const Vector &n) override {
    Vector &s = normals[static_cast<size_t>(v)];
    s = Vector{s.x + n.x, s.y + n.y, s.z + n.z};
  }
  void endNormals() override {}
  void setNormals(SequenceST<Vector> &n, SequenceST<IndexTriple> &) override { groups = n.getCount(); }
  std::vector<Vector> normals;
  int32_t groups = 0;
};

void smoothNormals(benchmark::State &state) {
  const float angle = static_cast<float>(state.range(0));
  SphereInfo info(sphere(), angle);
  CountingCreator creator;
  for (auto _ : state)
    smoothNormalsByAngle(&creator, &info);
  state.counters["groups"] = creator.groups;
}
BENCHMARK(smoothNormals)->Name("SmoothNormals/angle")->Arg(0)->Arg(30)->Unit(benchmark::kMillisecond);

#if ZN_BENCH_HAVE_MESHOPT
void referenceSimplifier(benchmark::State &state) {
  const PreviewMesh &m = sphere();
  std::vector<uint32_t> indices;
  for (const FaceRecord &f : m.faces)
    for (int32_t v : f.v)
      indices.push_back(static_cast<uint32_t>(v));
  // As long as the input, because meshoptimizer may write up to that many indices before it
  // reaches its target.
  std::vector<uint32_t> out(indices.size());
  size_t count = 0;
  // The target is counted in indices: 9973 * 3 = 29,919. The source is only read, so no copy and
  // no paused timing are needed here.
  for (auto _ : state)
    count = meshopt_simplify(out.data(), indices.data(), indices.size(), &m.vertices[0].x,
                             static_cast<size_t>(m.vertices.count), sizeof(Vector), size_t(kTarget) * 3, 1.0f);
  // The new indices still refer to the source vertices, so the error is taken against the original
  // positions.
  const SurfaceError e = sphereError(&m.vertices[0].x, out.data(), count / 3);
  state.counters["faces"] = double(count / 3);
  state.counters["meanErr"] = e.mean;
  state.counters["maxErr"] = e.max;
}
BENCHMARK(referenceSimplifier)->Name("Reference/simplify")->Unit(benchmark::kMillisecond)->Iterations(1);
#endif

} // namespace
