// The edge collapse around one vertex of very high degree: a disc of
// 10,000 triangles that all share the centre, its rim a path (open fan) or
// a cycle (closed fan), flat or with a little relief on the rim. Every
// collapse there touches the centre, its face list and all its edges.
// Bigger ones: flat open fans of 30,000 and 60,000 faces (one polygon of as
// many corners), a 12,000-face fan whose every third rim vertex is not a
// number, infinite or huge, and a disc of two rings around a centre of
// degree 20,000.

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

#include <benchmark/benchmark.h>

#include "znutils/previewmesh/EdgeCollapseSimplifier.h"
#include "znutils/previewmesh/PreviewMesh.h"
#include "bench/preview/ResultDigest.h"

namespace {

using namespace ZnUtils;

constexpr int kTarget = 9973; // the tool's default preview size
constexpr int kFaces = 10000;
const double kPi = 3.14159265358979323846;

/// Centre 0, rim 1 ... ; the open fan's rim spans 0.95 of a turn. With
/// relief, the rim heights follow a fixed pseudo-random sequence.
PreviewMesh fan(bool closed, bool relief, int faces = kFaces) {
  PreviewMesh m;
  m.addVertex(Vector{0, 0, 0});
  const int rim = closed ? faces : faces + 1;
  uint32_t state = 11;
  for (int i = 0; i < rim; ++i) {
    const double a = closed ? 2 * kPi * i / rim : 1.9 * kPi * i / (rim - 1);
    state = state * 1664525u + 1013904223u;
    const float z = relief ? 0.01f * (static_cast<float>(state >> 8) / 16777216.0f - 0.5f) : 0.0f;
    m.addVertex(Vector{float(std::cos(a)), float(std::sin(a)), z});
  }
  for (int i = 0; i < faces; ++i)
    m.addFace(IndexTriple{{0, 1 + i, 1 + (i + 1) % rim}});
  return m;
}

/// An open flat fan whose every third rim vertex has a height that is, in
/// turn, not a number, +infinity, -infinity, 1e38 and -1e38.
PreviewMesh oddFan(int faces) {
  PreviewMesh m = fan(false, false, faces);
  const float odd[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                       -std::numeric_limits<float>::infinity(), 1e38f, -1e38f};
  for (int32_t i = 1, k = 0; i < m.vertices.count; i += 3, ++k)
    m.vertices[i].z = odd[k % 5];
  return m;
}

/// Two rings of `segments` vertices with relief around a centre of that
/// degree.
PreviewMesh hubDisc(int segments) {
  PreviewMesh m;
  m.addVertex(Vector{0, 0, 0});
  uint32_t state = 17;
  for (int r = 1; r <= 2; ++r)
    for (int s = 0; s < segments; ++s) {
      const double a = 2 * kPi * (s + 0.5 * r) / segments;
      state = state * 1664525u + 1013904223u;
      const float z = 0.02f * static_cast<float>(state >> 8) / 16777216.0f;
      m.addVertex(Vector{float(r * std::cos(a)), float(r * std::sin(a)), z});
    }
  auto id = [segments](int r, int s) { return 1 + (r - 1) * segments + s % segments; };
  for (int s = 0; s < segments; ++s) {
    m.addFace(IndexTriple{{0, id(1, s), id(1, s + 1)}});
    m.addFace(IndexTriple{{id(1, s), id(2, s), id(1, s + 1)}});
    m.addFace(IndexTriple{{id(1, s + 1), id(2, s), id(2, s + 1)}});
  }
  return m;
}

void simplifyRepeatedly(benchmark::State &state, const PreviewMesh &source) {
  PreviewMesh m;
  for (auto _ : state) {
    state.PauseTiming();
    m = source;
    std::unique_ptr<EdgeCollapseSimplifier> s(createEdgeCollapseSimplifier(&m));
    state.ResumeTiming();
    s->simplify(kTarget);
  }
  state.counters["faces"] = m.faces.count;
  state.counters["digest"] = Bench::resultDigest(m);
}

void edgeCollapseFan(benchmark::State &state) {
  simplifyRepeatedly(state, fan(state.range(0) != 0, state.range(1) != 0));
}
BENCHMARK(edgeCollapseFan)
    ->Name("Preview/fan")
    ->ArgNames({"closed", "relief"})
    ->Args({0, 0})->Args({1, 0})->Args({0, 1})->Args({1, 1})
    ->Unit(benchmark::kMillisecond);

void edgeCollapseBigFan(benchmark::State &state) {
  simplifyRepeatedly(state, fan(false, false, static_cast<int>(state.range(0))));
}
BENCHMARK(edgeCollapseBigFan)->Name("Preview/bigFan")->ArgName("faces")->Arg(30000)->Arg(60000)
    ->Unit(benchmark::kMillisecond);

void edgeCollapseOddFan(benchmark::State &state) { simplifyRepeatedly(state, oddFan(12000)); }
BENCHMARK(edgeCollapseOddFan)->Name("Preview/oddRimFan")->Unit(benchmark::kMillisecond);

void edgeCollapseHubDisc(benchmark::State &state) { simplifyRepeatedly(state, hubDisc(20000)); }
BENCHMARK(edgeCollapseHubDisc)->Name("Preview/hubDisc")->Unit(benchmark::kMillisecond);

} // namespace
