// The edge collapse around one vertex of very high degree: a disc of
// 10,000 triangles that all share the centre, its rim a path (open fan) or
// a cycle (closed fan), flat or with a little relief on the rim. Every
// collapse there touches the centre, its face list and all its edges.

#include <cmath>
#include <cstdint>
#include <memory>

#include <benchmark/benchmark.h>

#include "znutils/previewmesh/EdgeCollapseSimplifier.h"
#include "znutils/previewmesh/PreviewMesh.h"
#include "bench/preview/ResultDigest.h"

namespace {

using namespace ZnUtils;

constexpr int kTarget = 9973; // the tool's default preview size
constexpr int kFaces = 10000;

/// Centre 0, rim 1 ... ; the open fan's rim spans 0.95 of a turn. With
/// relief, the rim heights follow a fixed pseudo-random sequence.
PreviewMesh fan(bool closed, bool relief) {
  PreviewMesh m;
  const double pi = 3.14159265358979323846;
  m.addVertex(Vector{0, 0, 0});
  const int rim = closed ? kFaces : kFaces + 1;
  uint32_t state = 11;
  for (int i = 0; i < rim; ++i) {
    const double a = closed ? 2 * pi * i / rim : 1.9 * pi * i / (rim - 1);
    state = state * 1664525u + 1013904223u;
    const float z = relief ? 0.01f * (static_cast<float>(state >> 8) / 16777216.0f - 0.5f) : 0.0f;
    m.addVertex(Vector{float(std::cos(a)), float(std::sin(a)), z});
  }
  for (int i = 0; i < kFaces; ++i)
    m.addFace(IndexTriple{{0, 1 + i, 1 + (i + 1) % rim}});
  return m;
}

void edgeCollapseFan(benchmark::State &state) {
  const PreviewMesh source = fan(state.range(0) != 0, state.range(1) != 0);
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
BENCHMARK(edgeCollapseFan)
    ->Name("Preview/fan")
    ->ArgNames({"closed", "relief"})
    ->Args({0, 0})->Args({1, 0})->Args({0, 1})->Args({1, 1})
    ->Unit(benchmark::kMillisecond);

} // namespace
