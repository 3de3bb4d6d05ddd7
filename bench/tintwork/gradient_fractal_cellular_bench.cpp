// Nanoseconds per shading point of the gradient, fractal and cellular
// evaluators (colour and, for the fractal and cellular maps, the finite
// difference bump), of the mapping randomizer over a cellular input and of
// the colour correct chain, on points that walk the uv square. Each also
// reports the library heap's allocations per point ("allocs"); a run that
// allocates at all fails.

#include <benchmark/benchmark.h>

#include "NorixLib/base/Allocator.h"
#include "Tintwork/maps/CellularMap.h"
#include "Tintwork/maps/ColorCorrectMap.h"
#include "Tintwork/maps/FractalMap.h"
#include "Tintwork/maps/GradientMap.h"
#include "Tintwork/maps/MappingRandomizerMap.h"
#include "zuno/shade/HostShadeContext.h"

namespace {

using namespace Norix;

enum class Operation { Color, Bump };

// Runs one evaluator call per iteration, so the time per iteration is the time per point. The
// evaluator must be fully built beforehand, as an allocation inside the loop fails the case.
template <class Evaluator>
void perPoint(benchmark::State& state, const Evaluator& evaluator, Operation operation = Operation::Color) {
    Zuno::HostShadeContext context;
    context.setContextType(IShadeContext::kSurfaceHit);
    // The derivatives and pixel size are set once and stay the same for all points; the loop
    // changes just the coordinates and the position.
    context.setPixelToWorld(0.01f).setDUvw(0, Dir(0.01f, 0.01f, 0)).setDUvw(1, Dir(0.01f, 0.01f, 0));
    context.setIdentifier(0, 7);
    uint32_t i = 0;
    // Read after the context is set up, so that its construction is not charged to the evaluator.
    const int64_t before = getNorixMemoryStats().allocationCount;
    for (auto _ : state) {
        // u advances at every point and v after each 97, so the walk repeats after 97 * 89 = 8633
        // points. At i = 100, u is 3/97 and v is 1/89.
        const float u = float(i % 97) / 97.0f, v = float((i / 97) % 89) / 89.0f;
        ++i;
        // Both channels and the position receive the same point, so an evaluator sees the walk
        // whichever of them it reads. The null cache means no result is passed from one call to
        // the next.
        context.setUvw(0, Pos(u, v, 0.3f));
        context.setUvw(1, Pos(u, v, 0.3f));
        context.setPosition(PrecisePos{u, v, 0.3}, PrecisePos{u, v, 0.3});
        if (operation == Operation::Color)
            benchmark::DoNotOptimize(evaluator.evalColor(context, nullptr));
        else
            benchmark::DoNotOptimize(evaluator.evalBump(context, nullptr));
    }
    const int64_t made = getNorixMemoryStats().allocationCount - before;
    // kAvgIterations divides the total by the iterations, which here are points. The test below
    // uses the undivided total, so a single allocation in a long run still counts.
    state.counters["allocs"] = benchmark::Counter(double(made), benchmark::Counter::kAvgIterations);
    if (made != 0)
        state.SkipWithError("the evaluator allocated while evaluating points");
}

void BM_GradientRadial(benchmark::State& state) {
    GradientMapSettings settings = GradientMapSettings::makeNew();
    settings.type = GradientType::Radial;
    // The created evaluator is a temporary that lasts until perPoint returns, and it is built
    // before the allocation count is first read.
    perPoint(state, *GradientMapEvaluator::create(settings).value());
}
BENCHMARK(BM_GradientRadial);

void BM_GradientLinearEaseInOut(benchmark::State& state) {
    GradientMapSettings settings = GradientMapSettings::makeNew();
    // Everything but the interpolation stays as makeNew sets it.
    settings.defaultInterpolation = GradientInterpolation::EaseInOut;
    perPoint(state, *GradientMapEvaluator::create(settings).value());
}
BENCHMARK(BM_GradientLinearEaseInOut);

void BM_FractalMandelbrot(benchmark::State& state) {
    perPoint(state, *FractalMapEvaluator::create(FractalMapSettings()).value());
}
BENCHMARK(BM_FractalMandelbrot);

void BM_FractalGeneralPower(benchmark::State& state) {
    FractalMapSettings settings;
    // The power is the one setting that differs from BM_FractalMandelbrot, so the two figures show
    // what an exponent of 3 costs.
    settings.mandelbrotPower = 3.0f;
    perPoint(state, *FractalMapEvaluator::create(settings).value());
}
BENCHMARK(BM_FractalGeneralPower);

void BM_FractalJuliaBump(benchmark::State& state) {
    FractalMapSettings settings;
    settings.type = FractalType::Julia;
    // The bump operation sends each point to evalBump instead of evalColor.
    perPoint(state, *FractalMapEvaluator::create(settings).value(), Operation::Bump);
}
BENCHMARK(BM_FractalJuliaBump);

void BM_Cellular(benchmark::State& state) {
    perPoint(state, *CellularMapEvaluator::create(CellularMapSettings::makeNew()).value());
}
BENCHMARK(BM_Cellular);

void BM_CellularChips(benchmark::State& state) {
    CellularMapSettings settings = CellularMapSettings::makeNew();
    // The shape alone differs from BM_Cellular, so the two can be compared directly.
    settings.shape = CellShape::Chips;
    perPoint(state, *CellularMapEvaluator::create(settings).value());
}
BENCHMARK(BM_CellularChips);

void BM_CellularBump(benchmark::State& state) {
    // Uses the settings of BM_Cellular, which makes the ratio of the two the cost of a bump
    // relative to a colour.
    perPoint(state, *CellularMapEvaluator::create(CellularMapSettings::makeNew()).value(), Operation::Bump);
}
BENCHMARK(BM_CellularBump);

// Stochastic tiling of a cellular pattern in uvw, 4 cells per tile, with the
// default reach and high-quality blending (most points blend nine samples).
void BM_MappingRandomizerStochastic(benchmark::State& state) {
    CellularMapSettings cells;
    cells.size = 0.1f;
    MappingRandomizerSettings settings;
    settings.randomization.hashInstance = false;
    settings.randomization.hashPrimitive = true;
    settings.offsetU = {0, 1, 0};
    settings.rotationW = {0, 6.2831853f, 0};
    settings.tilingCount = 4.0f;
    settings.tilingStochastic = true;
    // Built as a named object ahead of the run, together with its cellular input, so neither
    // construction is timed or counted.
    const MappingRandomizerEvaluator evaluator(
        settings, ColorOrMapEvaluator(Rgb{}, CellularMapEvaluator::create(cells).value()));
    perPoint(state, evaluator);
}
BENCHMARK(BM_MappingRandomizerStochastic);

void BM_ColorCorrectFullChain(benchmark::State& state) {
    ColorCorrectSettings settings;
    // Nine settings are given values together, so the figure covers their combined cost plus that
    // of evaluating the gradient input.
    settings.exposure = 0.5f;
    settings.invertColors = true;
    settings.brightness = 0.3f;
    settings.hueShift = 30.0f;
    settings.saturation = 0.2f;
    settings.greenMagentaTint = 0.3f;
    settings.temperature = 4000.0f;
    settings.contrast = 1.5f;
    settings.gamma = 1.8f;
    GradientMapSettings input = GradientMapSettings::makeNew();
    // A coloured stop gives the hue and saturation steps something to act on, as a hue shift
    // leaves grey unchanged. The index relies on makeNew supplying at least three stops.
    input.stops[2].color.color = Rgb{1.0f, 0.4f, 0.1f, 0.0f};
    const ColorCorrectMapEvaluator evaluator(
        ColorOrMapEvaluator(Rgb{}, GradientMapEvaluator::create(input).value()), settings);
    perPoint(state, evaluator);
}
BENCHMARK(BM_ColorCorrectFullChain);

} // namespace
