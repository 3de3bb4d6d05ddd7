// Curve evaluation per sample for each interpolation kind, over a tone curve
// of eight points, as the colour-mapping operators evaluate it per pixel.

#include <benchmark/benchmark.h>

#include <vector>

#include "NorixLib/utility/Curve.h"

namespace {

void BM_CurveEvaluate(benchmark::State& state) {
    const std::vector<Norix::Vector2> points = {{0, 0},        {0.1f, 0.06f}, {0.25f, 0.2f}, {0.4f, 0.42f},
                                                {0.55f, 0.6f}, {0.7f, 0.78f}, {0.85f, 0.9f}, {1, 1}};
    const Norix::Curve curve(Norix::ArrayView<const Norix::Vector2>(points.data(), int64_t(points.size())),
                             Norix::CurveInterpolation(state.range(0)));
    std::vector<float> inputs(4096);
    for (size_t i = 0; i < inputs.size(); ++i) {
        inputs[i] = float((i * 2654435761u) % 10007) / 10007.0f;
    }
    (void)curve(0.5f); // makes the Bezier polyline once
    for (auto _ : state) {
        float sum = 0;
        for (float x : inputs) {
            sum += curve(x);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(inputs.size()));
}

} // namespace

// 0 PiecewiseCubic, 1 PiecewiseLinear, 2 PiecewiseCubicUniform, 3 PiecewiseCubicChordal, 4 BezierCubic
BENCHMARK(BM_CurveEvaluate)->DenseRange(0, 4);
