// Per-point costs of the procedural maps against their baselines, each case
// timing the evaluator and its baseline alternately in one run (15 rounds
// of a few milliseconds per side) and reporting the medians in ns per point
// and their ratio ("ratio" = ours / baseline): the noise
// map (one octave and FRACTAL 6) against a plain scalar version of the same
// noise (the library's permutation and gradient tables, the same cell,
// fade and octave sum; target at most 1.5x), and the checker, falloff,
// colour-math and mix evaluators against a plain inline formula of the same
// points (target at most 2x). The context answers from members so that the
// host's own cost stays out of the figures. Baselines read every input
// (colours, amounts, sizes) from data filled at run time, so the compiler
// cannot fold what the evaluator has to load.
//
// Outside the timed loop every case checks that both sides did the same
// work: over all points the evaluator and its baseline agree within 1e-5,
// and the results are not all the same value; otherwise the benchmark fails.
// The library allocator's count is read around every evaluator loop: a run
// that allocates per point fails.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "NorixLib/base/Allocator.h"
#include "bench/support/Scratch.h"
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
constexpr float kTolerance = 1e-5f;

struct ShadePoint {
    Pos uvw;
    Dir normal;
};

// Points spread over several noise cells and both signs; unit normals from
// facing the view to nearly edge-on, so that the falloff weight varies.
const std::vector<ShadePoint>& shadePoints() {
    static const std::vector<ShadePoint> out = [] {
        std::vector<ShadePoint> v;
        for (int i = 0; i < kPoints; ++i) {
            const float tilt = float(i) * (1.5f / kPoints), turn = float(i) * 0.37f;
            v.push_back({Pos(float(i) * 0.0137f - 3.0f, float(i % 31) * 0.071f, float(i % 7) * 0.23f),
                         Dir(std::sin(tilt) * std::cos(turn), std::sin(tilt) * std::sin(turn), std::cos(tilt))});
        }
        return v;
    }();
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

// A value the compiler has to load: it cannot see what it holds. (A
// volatile read rather than benchmark::DoNotOptimize, whose "+m,r" operand
// g++ 12 can turn into 0 for a float.)
template <class T>
T unknown(T value) {
    const volatile T held = value;
    return held;
}

// The evaluator as the host sees it: an interface whose class the compiler
// cannot know, so that every query is the virtual call a host makes.
const IMapEvaluator& opaque(const IMapEvaluator& evaluator) {
    const IMapEvaluator* pointer = &evaluator;
    benchmark::DoNotOptimize(pointer);
    return *pointer;
}

// Outside timing: the evaluator and its baseline agree at every point
// within kTolerance, and not every point gives the same value. Fails the
// benchmark otherwise.
template <class Case>
bool sameWork(benchmark::State& state, const Case& c) {
    PointContext point;
    float largestDifference = 0.0f, lowest = INFINITY, highest = -INFINITY;
    for (const ShadePoint& p : shadePoints()) {
        point.uvw = p.uvw;
        point.normal = p.normal;
        const float ours = c.ours(point), baseline = c.baseline(point);
        const float difference = std::fabs(ours - baseline);
        largestDifference = std::isnan(difference) ? INFINITY : std::max(largestDifference, difference);
        lowest = std::min(lowest, ours);
        highest = std::max(highest, ours);
    }
    state.counters["largest_difference"] = double(largestDifference);
    if (!(largestDifference <= kTolerance)) {
        state.SkipWithError(("the evaluator and its baseline differ by " + std::to_string(largestDifference)).c_str());
        return false;
    }
    if (!(highest - lowest > 0.05f)) {
        state.SkipWithError("every point gives the same value: the case measures nothing");
        return false;
    }
    return true;
}

constexpr int kRounds = 15;
constexpr double kSecondsPerSide = 0.003;

// Seconds for `sweeps` passes over the points. Both sides reach the context
// through the interface, as a map does, and read every input the
// evaluator's result depends on (the context type included), so the
// baselines differ from the evaluators only in the formula's packaging.
template <class Evaluate>
double sweepSeconds(const Evaluate& evaluate, int sweeps) {
    const std::vector<ShadePoint>& in = shadePoints();
    PointContext point;
    const IShadeContext* context = &point;
    benchmark::DoNotOptimize(context);
    const auto t0 = std::chrono::steady_clock::now();
    for (int s = 0; s < sweeps; ++s) {
        float sum = 0.0f;
        for (const ShadePoint& p : in) {
            point.uvw = p.uvw;
            point.normal = p.normal;
            sum += evaluate(*context);
        }
        benchmark::DoNotOptimize(sum);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The case's evaluator (built as its map entity builds it, called through
// the evaluator interface as a host calls it) and baseline, alternately.
template <class Case>
void runCase(benchmark::State& state) {
    const Case c;
    if (!sameWork(state, c)) {
        return;
    }
    const auto ours = [&](const IShadeContext& context) { return c.ours(context); };
    const auto baseline = [&](const IShadeContext& context) { return c.baseline(context); };
    const int sweeps = std::max(1, int(kSecondsPerSide / std::max(sweepSeconds(ours, 1), 1e-7)));
    std::vector<double> oursNs, baselineNs;
    const AllocationCount allocations(state);
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            oursNs.push_back(sweepSeconds(ours, sweeps) * 1e9 / (double(sweeps) * kPoints));
            baselineNs.push_back(sweepSeconds(baseline, sweeps) * 1e9 / (double(sweeps) * kPoints));
        }
    }
    state.counters["ours_ns"] = ZnBench::median(oursNs);
    state.counters["baseline_ns"] = ZnBench::median(baselineNs);
    state.counters["ratio"] = ZnBench::median(oursNs) / ZnBench::median(baselineNs);
}

#define MAP_CASE(name, Case) \
    void name(benchmark::State& state) { runCase<Case>(state); } \
    BENCHMARK(name)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond)

// The noise: the library's tables, the cell below each coordinate (an
// integer 0 or below takes the one underneath), the quintic fade, the
// trilinear blend, octaves summed with halving amplitude, mapped to [0, 1].
class ScalarNoise {
public:
    ScalarNoise(float size, int octaves) : m_size(unknown(size)), m_octaves(unknown(octaves)) {}

    float operator()(const Pos& uvw) const {
        float q[3] = {uvw[0] / m_size, uvw[1] / m_size, uvw[2] / m_size};
        float sum = 0.0f, amplitude = 1.0f;
        for (int o = 0; o < m_octaves; ++o) {
            sum += noise(q) * amplitude;
            amplitude *= 0.5f;
            for (float& v : q) {
                v *= 2.0f;
            }
        }
        return (sum + 1.0f) * 0.5f;
    }

private:
    static float cell(float t) { return t > 0.0f ? std::trunc(t) : std::trunc(t) - 1.0f; }
    static int32_t lattice(float cell) { return std::fabs(cell) < 2147483648.0f ? int32_t(cell) & 255 : 0; }
    static float fade(float t) { return std::clamp(t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f), 0.0f, 1.0f); }
    static float mix(float a, float b, float t) { return (1.0f - t) * a + t * b; }

    static float noise(const float q[3]) {
        float f[3];
        int32_t i[3];
        for (int k = 0; k < 3; ++k) {
            const float c = cell(q[k]);
            f[k] = q[k] - c;
            i[k] = lattice(c);
        }
        const StaticArray<int32_t, 512>& p = perlinPermutation;
        float corner[2][2][2];
        for (int c = 0; c < 2; ++c) {
            for (int b = 0; b < 2; ++b) {
                const int32_t row = p[size_t(p[size_t(i[2] + c)] + i[1] + b)];
                for (int a = 0; a < 2; ++a) {
                    const Float4& g = perlinGradients[size_t(p[size_t(row + i[0] + a)] % 12)];
                    corner[a][b][c] = g[0] * (f[0] - float(a)) + g[1] * (f[1] - float(b)) + g[2] * (f[2] - float(c));
                }
            }
        }
        const float w[3] = {fade(f[0]), fade(f[1]), fade(f[2])};
        float y[2];
        for (int c = 0; c < 2; ++c) {
            y[c] = mix(mix(corner[0][0][c], corner[1][0][c], w[0]), mix(corner[0][1][c], corner[1][1][c], w[0]), w[1]);
        }
        return mix(y[0], y[1], w[2]);
    }

    float m_size;
    int m_octaves;
};

template <NoiseType Type, int Octaves>
struct NoiseCase {
    static NoiseMapSettings settings() {
        NoiseMapSettings s;
        s.type = Type;
        s.size = 0.5f;
        return s;
    }
    const NoiseMapEvaluator map{mapper(), settings(), ColorOrMapEvaluator(Rgb{}), ColorOrMapEvaluator(Rgb{1, 1, 1})};
    const AffineTm tm = mapper().uvwTransform; // the mapping both sides apply
    const ScalarNoise scalarNoise{settings().size, Octaves};

    float ours(const IShadeContext& c) const { return map.computeNoiseValue(c); }
    float baseline(const IShadeContext& c) const {
        const Pos uvw = c.getContextType() == IShadeContext::kSurfaceHit ? c.getUvw(0) : c.getContextUvw();
        return scalarNoise(Pos(tm.transformPoint(uvw)));
    }
};
using NoiseOneOctave = NoiseCase<NoiseType::Regular, 1>;
using NoiseFractal6 = NoiseCase<NoiseType::Fractal, 6>;

MAP_CASE(BM_NoiseMapOneOctave, NoiseOneOctave);
MAP_CASE(BM_NoiseMapFractal6, NoiseFractal6);

struct CheckerCase {
    const CheckerEvaluator built{mapper(), CheckerMapSettings{0.2f}, ColorOrMapEvaluator(Rgb{}),
                                 ColorOrMapEvaluator(Rgb{1, 1, 1})};
    const IMapEvaluator& checker = opaque(built);
    const AffineTm tm = mapper().uvwTransform; // the mapping both sides apply
    const float softness = unknown(0.2f), first = unknown(0.0f), second = unknown(1.0f);

    float ours(const IShadeContext& c) const { return checker.evalColor(c, nullptr).g; }
    float baseline(const IShadeContext& c) const {
        const auto tri = [](float t) { return std::fabs(t - std::floor(t) - 0.5f); };
        // The uvw of a surface hit; the environment projection of other
        // contexts is not reproduced (no point here takes it).
        const Pos uvw = c.getContextType() == IShadeContext::kSurfaceHit ? c.getUvw(0) : c.getContextUvw();
        const Pos p = tm.transformPoint(uvw);
        const float s = softness, h = 0.5f * softness;
        const float fu = (tri(p[0] - h) - tri(p[0] + h)) * (1.0f / s) * 0.5f;
        const float fv = (tri(p[1] - h) - tri(p[1] + h)) * (1.0f / s);
        const float m = std::clamp(fu * fv + 0.5f, 0.0f, 1.0f);
        return (1.0f - m) * first + m * second;
    }
};
MAP_CASE(BM_CheckerSoft, CheckerCase);

struct FalloffCase {
    const SharedPtr<FalloffMapEvaluator> built =
        FalloffMapEvaluator::create(FalloffMapSettings{}, ColorOrMapEvaluator(Rgb{1, 1, 1}), ColorOrMapEvaluator(Rgb{}))
            .value();
    const IMapEvaluator& falloff = opaque(*built);
    const float facing = unknown(1.0f), away = unknown(0.0f);

    float ours(const IShadeContext& c) const { return falloff.evalColor(c, nullptr).g; }
    float baseline(const IShadeContext& c) const {
        // Off surfaces the weight is 0.
        const float w = c.getContextType() == IShadeContext::kSurfaceHit
                            ? std::min(std::fabs(dot3(c.getNormal(1), c.getRay().direction)), 1.0f)
                            : 0.0f;
        return (1.0f - w) * facing + w * away;
    }
};
MAP_CASE(BM_Falloff, FalloffCase);

class UvwColor final : public IMapEvaluator {
public:
    RgbAlpha evalColor(const IShadeContext& c, MapCache*) const override {
        const Pos p = c.getUvw(0);
        return RgbAlpha{p[0], p[1], p[2], 1.0f};
    }
    MonoAlpha evalMono(const IShadeContext& c, MapCache*) const override { return MonoAlpha{c.getUvw(0)[0], 1.0f}; }
};

// The input map of the baselines, behind the interface as the evaluators' is.
struct OpaqueUvwColor {
    const UvwColor color;
    const IMapEvaluator& input = opaque(color);
};

struct ColorMathCase : OpaqueUvwColor {
    static SharedPtr<ColorMathMapEvaluator> build() {
        ColorMathMapSettings s;
        s.multiplierRgb = Rgb{2, 2, 2};
        s.clamp = true;
        return ColorMathMapEvaluator::create(s, ColorOrMapEvaluator(Rgb{}, makeSharedPtr<UvwColor>()));
    }
    const SharedPtr<ColorMathMapEvaluator> built = build();
    const IMapEvaluator& math = opaque(*built);
    const float multiplier = unknown(2.0f);

    float ours(const IShadeContext& c) const { return math.evalColor(c, nullptr).g; }
    float baseline(const IShadeContext& c) const {
        const RgbAlpha v = input.evalColor(c, nullptr);
        return std::max(std::min(v.g * multiplier, 1.0f), 0.0f);
    }
};
MAP_CASE(BM_ColorMath, ColorMathCase);

struct MixOverlayCase : OpaqueUvwColor {
    static constexpr float kBottom = 0.3f, kAmount = 0.5f;
    static SharedPtr<MixMapEvaluator> build() {
        MixMapSettings s;
        s.mode = MixMode::Overlay;
        s.mixInSRgb = false;
        return MixMapEvaluator::create(s, ColorOrMapEvaluator(Rgb{kAmount, kAmount, kAmount}),
                                       ColorOrMapEvaluator(Rgb{}, makeSharedPtr<UvwColor>()),
                                       ColorOrMapEvaluator(Rgb{kBottom, kBottom, kBottom}))
            .value();
    }
    const SharedPtr<MixMapEvaluator> built = build();
    const IMapEvaluator& mix = opaque(*built);
    // What the evaluator holds, as data: the bottom colour, the mix amount
    // and the default multipliers and contrasts of both slots.
    const MixMapSettings defaults;
    const float bottom[3] = {unknown(kBottom), unknown(kBottom), unknown(kBottom)};
    const float amount = unknown(kAmount);
    const float bottomMultiplier = unknown(defaults.bottomMultiplier), bottomContrast = unknown(defaults.bottomContrast);
    const float topMultiplier = unknown(defaults.topMultiplier), topContrast = unknown(defaults.topContrast);

    float ours(const IShadeContext& c) const { return mix.evalColor(c, nullptr).g; }
    float baseline(const IShadeContext& c) const {
        const RgbAlpha t = input.evalColor(c, nullptr);
        const float tops[3] = {t.r, t.g, t.b};
        float out[3];
        for (int i = 0; i < 3; ++i) {
            const float b = bottomMultiplier * bottom[i] + bottomContrast;
            const float top = topMultiplier * tops[i] + topContrast;
            const float f = b < 0.5f ? 2.0f * b * top : 1.0f - 2.0f * (1.0f - b) * (1.0f - top);
            out[i] = (1.0f - amount) * b + amount * f;
        }
        return out[1];
    }
};
MAP_CASE(BM_MixOverlay, MixOverlayCase);

} // namespace
