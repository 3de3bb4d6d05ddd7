// A map-cache hit against a direct call of the same evaluator: the memo's
// linear search over seven tags and the copy of the stored result, against
// a small computation done afresh (the checker-like colour of a point).
// Reported, no target.

#include <benchmark/benchmark.h>

#include <cmath>

#include "Tintwork/NullShadeContext.h"
#include "Tintwork/maps/MapEvaluator.h"

namespace {

using namespace Norix;

class PointContext : public NullShadeContext {
public:
    Pos getUvw(int32_t) const override { return uvw; }
    Pos uvw = Pos(0.3f, 0.7f, 0.0f);
};

RgbAlpha checkerColour(const IShadeContext& context) {
    const Pos uvw = context.getUvw(0);
    const int parity = (int(std::floor(uvw[0] * 8.0f)) + int(std::floor(uvw[1] * 8.0f))) & 1;
    const float v = parity ? 0.9f : 0.1f;
    return RgbAlpha{v, v * 0.5f, v * 0.25f, 1.0f};
}

class DirectEvaluator : public IMapEvaluator {
public:
    RgbAlpha evalColor(const IShadeContext& context, MapCache*) const override { return checkerColour(context); }
    MonoAlpha evalMono(const IShadeContext& context, MapCache* cache) const override {
        const RgbAlpha c = evalColor(context, cache);
        return {monoOf(c.r, c.g, c.b), c.a};
    }
};

class MemoisingEvaluator : public DirectEvaluator {
public:
    RgbAlpha evalColor(const IShadeContext& context, MapCache* cache) const override {
        return memoiseMapResult<RgbAlpha>(cache, this, MapResultKind::Color, [&] { return checkerColour(context); });
    }
};

void BM_DirectEvaluatorCall(benchmark::State& state) {
    const DirectEvaluator evaluator;
    const IMapEvaluator* base = &evaluator;
    benchmark::DoNotOptimize(base);
    PointContext context;
    float u = 0.0f;
    for (auto _ : state) {
        context.uvw = Pos(u, 0.7f, 0.0f);
        u += 0.001f;
        benchmark::DoNotOptimize(base->evalColor(context, nullptr));
    }
}
BENCHMARK(BM_DirectEvaluatorCall);

// The entry sought is the last of a full cache: the longest search.
void BM_MapCacheHit(benchmark::State& state) {
    const MemoisingEvaluator others[6];
    const MemoisingEvaluator evaluator;
    PointContext context;
    MapCache cache{};
    for (const MemoisingEvaluator& other : others) {
        other.evalColor(context, &cache);
    }
    const IMapEvaluator* base = &evaluator;
    benchmark::DoNotOptimize(base);
    base->evalColor(context, &cache);
    float u = 0.0f;
    for (auto _ : state) {
        context.uvw = Pos(u, 0.7f, 0.0f);
        u += 0.001f;
        benchmark::DoNotOptimize(base->evalColor(context, &cache));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MapCacheHit);

} // namespace

BENCHMARK_MAIN();
