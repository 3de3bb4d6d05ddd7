// Nanoseconds per shading point of the gradient, fractal and cellular
// evaluators, on points that walk the uv square.

#include <benchmark/benchmark.h>

#include "Tintwork/maps/CellularMap.h"
#include "Tintwork/maps/FractalMap.h"
#include "Tintwork/maps/GradientMap.h"
#include "zuno/shade/HostShadeContext.h"

namespace {

using namespace Norix;

template <class Evaluator>
void perPoint(benchmark::State& state, const Evaluator& evaluator) {
    Zuno::HostShadeContext context;
    context.setContextType(IShadeContext::kSurfaceHit);
    uint32_t i = 0;
    for (auto _ : state) {
        const float u = float(i % 97) / 97.0f, v = float((i / 97) % 89) / 89.0f;
        ++i;
        context.setUvw(0, Pos(u, v, 0.3f));
        context.setUvw(1, Pos(u, v, 0.3f));
        context.setPosition(PrecisePos{u, v, 0.3}, PrecisePos{u, v, 0.3});
        benchmark::DoNotOptimize(evaluator.evalColor(context, nullptr));
    }
}

void BM_GradientRadial(benchmark::State& state) {
    GradientMapSettings settings = GradientMapSettings::makeNew();
    settings.type = GradientType::Radial;
    perPoint(state, *GradientMapEvaluator::create(settings).value());
}
BENCHMARK(BM_GradientRadial);

void BM_FractalMandelbrot(benchmark::State& state) {
    perPoint(state, *FractalMapEvaluator::create(FractalMapSettings()).value());
}
BENCHMARK(BM_FractalMandelbrot);

void BM_FractalGeneralPower(benchmark::State& state) {
    FractalMapSettings settings;
    settings.mandelbrotPower = 3.0f;
    perPoint(state, *FractalMapEvaluator::create(settings).value());
}
BENCHMARK(BM_FractalGeneralPower);

void BM_Cellular(benchmark::State& state) {
    perPoint(state, *CellularMapEvaluator::create(CellularMapSettings::makeNew()).value());
}
BENCHMARK(BM_Cellular);

} // namespace
