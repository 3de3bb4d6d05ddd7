// Per-point costs of the procedural maps against their baselines: the noise
// map (one octave and FRACTAL 6) against glm::perlin of the same points and
// octave sum (target at most 1.5x), and the checker, falloff, colour-math and
// mix evaluators against a plain inline formula of the same points (target at
// most 2x). The context answers from members so that the host's own cost
// stays out of the figures. The library allocator's count is read around
// every evaluator loop: a run that allocates per point fails.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#if __has_include(<glm/gtc/noise.hpp>)
#include <glm/gtc/noise.hpp>
#define TINTWORK_BENCH_GLM 1
#endif

#include "NorixLib/base/Allocator.h"
#include "Tintwork/NullShadeContext.h"
#include "Tintwork/UvMapperEvaluation.h"
#include "Tintwork/maps/MiscMaps.h"
#include "Tintwork/maps/MixMap.h"
#include "Tintwork/maps/NoiseMap.h"

namespace {

using namespace Norix;

class PointContext : public NullShadeContext {
public:
    uint8_t getContextType() const override { return kSurfaceHit; }
    Pos getUvw(int32_t) const override { return uvw; }
    Dir getNormal(int32_t) const override { return normal; }
    Ray getRay() const override { return Ray{PrecisePos{}, Dir(0, 0, -1)}; }
    Pos uvw;
    Dir normal = Dir(0, 0, 1);
};

constexpr int kPoints = 1024;
constexpr float kSize = 0.5f;

std::vector<Pos> points() {
    std::vector<Pos> out;
    for (int i = 0; i < kPoints; ++i) {
        out.emplace_back(float(i) * 0.0137f - 3.0f, float(i % 31) * 0.071f, float(i % 7) * 0.23f);
    }
    return out;
}

// The library's allocations over the timed loop, reported per point; any
// at all fails the benchmark.
class AllocationCount {
public:
    explicit AllocationCount(benchmark::State& state)
        : m_state(state), m_before(Norix::getNorixMemoryStats().allocationCount) {}
    ~AllocationCount() {
        const int64_t made = Norix::getNorixMemoryStats().allocationCount - m_before;
        m_state.counters["allocations"] = double(made);
        if (made != 0) {
            m_state.SkipWithError("the evaluator allocated while evaluating points");
        }
    }

private:
    benchmark::State& m_state;
    int64_t m_before;
};

UvMapperEvaluation mapper() { return UvMapperEvaluation::prepare(UvMapperSettings{}).value(); }

NoiseMapEvaluator noise(NoiseType type) {
    NoiseMapSettings s;
    s.type = type;
    s.size = kSize;
    return NoiseMapEvaluator(mapper(), s, ColorOrMapEvaluator(Rgb{}), ColorOrMapEvaluator(Rgb{1, 1, 1}));
}

void runNoise(benchmark::State& state, NoiseType type) {
    const NoiseMapEvaluator map = noise(type);
    const std::vector<Pos> in = points();
    PointContext context;
    const AllocationCount allocations(state);
    for (auto _ : state) {
        float sum = 0.0f;
        for (const Pos& p : in) {
            context.uvw = p;
            sum += map.computeNoiseValue(context);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}
void BM_NoiseMapOneOctave(benchmark::State& state) { runNoise(state, NoiseType::Regular); }
void BM_NoiseMapFractal6(benchmark::State& state) { runNoise(state, NoiseType::Fractal); }
BENCHMARK(BM_NoiseMapOneOctave);
BENCHMARK(BM_NoiseMapFractal6);

#ifdef TINTWORK_BENCH_GLM
void runGlm(benchmark::State& state, int octaves) {
    const std::vector<Pos> in = points();
    for (auto _ : state) {
        float sum = 0.0f;
        for (const Pos& p : in) {
            glm::vec3 q(p[0] / kSize, p[1] / kSize, p[2] / kSize);
            float value = 0.0f, amplitude = 1.0f;
            for (int o = 0; o < octaves; ++o) {
                value += glm::perlin(q) * amplitude;
                amplitude *= 0.5f;
                q *= 2.0f;
            }
            sum += (value + 1.0f) * 0.5f;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}
void BM_GlmPerlinOneOctave(benchmark::State& state) { runGlm(state, 1); }
void BM_GlmPerlinSum6(benchmark::State& state) { runGlm(state, 6); }
BENCHMARK(BM_GlmPerlinOneOctave);
BENCHMARK(BM_GlmPerlinSum6);
#endif

// Both sides reach the context through the interface, as a map does, and
// read every input the evaluator's result depends on (the context type
// included), so the baselines differ from the evaluators only in the
// formula's packaging. The evaluators are built as their map entities
// build them and called through the evaluator interface, as a host calls
// them.
template <class Evaluate>
void runEvaluator(benchmark::State& state, Evaluate evaluate) {
    const std::vector<Pos> in = points();
    PointContext point;
    const IShadeContext* context = &point;
    benchmark::DoNotOptimize(context);
    const AllocationCount allocations(state);
    for (auto _ : state) {
        float sum = 0.0f;
        for (const Pos& p : in) {
            point.uvw = p;
            point.normal = Dir(p[1], 0.0f, 1.0f);
            sum += evaluate(*context, p);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}

// The evaluator as the host sees it: an interface whose class the compiler
// cannot know, so that every query is the virtual call a host makes.
const IMapEvaluator& opaque(const IMapEvaluator& evaluator) {
    const IMapEvaluator* pointer = &evaluator;
    benchmark::DoNotOptimize(pointer);
    return *pointer;
}

void BM_CheckerSoft(benchmark::State& state) {
    const CheckerEvaluator built(mapper(), CheckerMapSettings{0.2f}, ColorOrMapEvaluator(Rgb{}),
                                 ColorOrMapEvaluator(Rgb{1, 1, 1}));
    const IMapEvaluator& checker = opaque(built);
    runEvaluator(state, [&](const IShadeContext& c, const Pos&) { return checker.evalColor(c, nullptr).g; });
}
void BM_InlineCheckerSoft(benchmark::State& state) {
    const auto tri = [](float t) { return std::fabs(t - std::floor(t) - 0.5f); };
    const AffineTm tm = mapper().uvwTransform; // the mapping both sides apply
    runEvaluator(state, [&](const IShadeContext& c, const Pos&) {
        // The uvw of a surface hit; the environment projection of other
        // contexts is not reproduced (no point here takes it).
        const Pos uvw = c.getContextType() == IShadeContext::kSurfaceHit ? c.getUvw(0) : c.getContextUvw();
        const Pos p = tm.transformPoint(uvw);
        const float s = 0.2f, h = 0.1f;
        const float fu = (tri(p[0] - h) - tri(p[0] + h)) * (1.0f / s) * 0.5f;
        const float fv = (tri(p[1] - h) - tri(p[1] + h)) * (1.0f / s);
        const float m = std::clamp(fu * fv + 0.5f, 0.0f, 1.0f);
        return (1.0f - m) * 0.0f + m * 1.0f;
    });
}
BENCHMARK(BM_CheckerSoft);
BENCHMARK(BM_InlineCheckerSoft);

void BM_Falloff(benchmark::State& state) {
    const auto built =
        FalloffMapEvaluator::create(FalloffMapSettings{}, ColorOrMapEvaluator(Rgb{1, 1, 1}), ColorOrMapEvaluator(Rgb{}));
    const IMapEvaluator& falloff = opaque(*built.value());
    runEvaluator(state, [&](const IShadeContext& c, const Pos&) { return falloff.evalColor(c, nullptr).g; });
}
void BM_InlineFalloff(benchmark::State& state) {
    runEvaluator(state, [&](const IShadeContext& c, const Pos&) {
        // Off surfaces the weight is 0.
        const float w = c.getContextType() == IShadeContext::kSurfaceHit
                            ? std::min(std::fabs(dot3(c.getNormal(1), c.getRay().direction)), 1.0f)
                            : 0.0f;
        return (1.0f - w) * 1.0f + w * 0.0f;
    });
}
BENCHMARK(BM_Falloff);
BENCHMARK(BM_InlineFalloff);

class UvwColor final : public IMapEvaluator {
public:
    RgbAlpha evalColor(const IShadeContext& c, MapCache*) const override {
        const Pos p = c.getUvw(0);
        return RgbAlpha{p[0], p[1], p[2], 1.0f};
    }
    MonoAlpha evalMono(const IShadeContext& c, MapCache*) const override { return MonoAlpha{c.getUvw(0)[0], 1.0f}; }
};

void BM_ColorMath(benchmark::State& state) {
    ColorMathMapSettings s;
    s.multiplierRgb = Rgb{2, 2, 2};
    s.clamp = true;
    const auto built = ColorMathMapEvaluator::create(s, ColorOrMapEvaluator(Rgb{}, makeSharedPtr<UvwColor>()));
    const IMapEvaluator& math = opaque(*built);
    runEvaluator(state, [&](const IShadeContext& c, const Pos&) { return math.evalColor(c, nullptr).g; });
}
void BM_InlineColorMath(benchmark::State& state) {
    const UvwColor uvwColor;
    const IMapEvaluator* inputPointer = &uvwColor;
    benchmark::DoNotOptimize(inputPointer);
    const IMapEvaluator& input = *inputPointer;
    runEvaluator(state, [&](const IShadeContext& c, const Pos&) {
        const RgbAlpha v = input.evalColor(c, nullptr);
        return std::max(std::min(v.g * 2.0f, 1.0f), 0.0f);
    });
}
BENCHMARK(BM_ColorMath);
BENCHMARK(BM_InlineColorMath);

void BM_MixOverlay(benchmark::State& state) {
    MixMapSettings s;
    s.mode = MixMode::Overlay;
    s.mixInSRgb = false;
    const auto built = MixMapEvaluator::create(s, ColorOrMapEvaluator(Rgb{0.5f, 0.5f, 0.5f}),
                                               ColorOrMapEvaluator(Rgb{}, makeSharedPtr<UvwColor>()),
                                               ColorOrMapEvaluator(Rgb{0.3f, 0.3f, 0.3f}));
    const IMapEvaluator& mix = opaque(*built.value());
    runEvaluator(state, [&](const IShadeContext& c, const Pos&) { return mix.evalColor(c, nullptr).g; });
}
void BM_InlineMixOverlay(benchmark::State& state) {
    const UvwColor uvwColor;
    const IMapEvaluator* inputPointer = &uvwColor;
    benchmark::DoNotOptimize(inputPointer);
    const IMapEvaluator& input = *inputPointer;
    runEvaluator(state, [&](const IShadeContext& c, const Pos&) {
        const RgbAlpha t = input.evalColor(c, nullptr);
        float out[3];
        const float tops[3] = {t.r, t.g, t.b};
        for (int i = 0; i < 3; ++i) {
            const float b = 0.3f, top = tops[i];
            const float f = b < 0.5f ? 2.0f * b * top : 1.0f - 2.0f * (1.0f - b) * (1.0f - top);
            out[i] = 0.5f * b + 0.5f * f;
        }
        return out[1];
    });
}
BENCHMARK(BM_MixOverlay);
BENCHMARK(BM_InlineMixOverlay);

} // namespace
