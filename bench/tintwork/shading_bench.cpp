// Per-point costs of the shading core against their plain baselines:
// computeUvw + applyWrapMode against an inline affine transform and floor of
// the same points (target at most 3x), and getHash against the bare byte
// hash of the same bytes (target at most 2x). The context answers from
// members so that the host's own cost stays out of the figures.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Tintwork/NullShadeContext.h"
#include "Tintwork/Randomization.h"
#include "Tintwork/UvMapperEvaluation.h"

namespace {

using namespace Norix;

// Two pairs of loops run over 1024 points each, a library call against its plain counterpart. One
// PointContext serves a whole run: the loop overwrites uvw or primitive, then makes the call that
// reads it back through the virtual getters. Both mapping loops take their transform from
// settings() and their input from points(), so a change there moves both sides alike. The sums
// handed to DoNotOptimize keep the compiler from dropping the work.
class PointContext : public NullShadeContext {
public:
    uint8_t getContextType() const override { return kSurfaceHit; }
    Pos getUvw(int32_t) const override { return uvw; }
    Optional<uint64_t> getIdentifier(int32_t kind) const override {
        // Only kind 0 has an identifier; other kinds get an empty Optional.
        return kind == 0 ? Optional<uint64_t>(primitive) : Optional<uint64_t>();
    }
    Pos uvw;
    uint64_t primitive = 0;
};

constexpr int kPoints = 1024;

std::vector<Pos> points() {
    std::vector<Pos> out;
    for (int i = 0; i < kPoints; ++i) {
        // The first coordinate runs from -100 to about 278.5, so the wrap and the floor meet
        // negative values too.
        out.emplace_back(float(i) * 0.37f - 100.0f, float(i) * 0.11f + 3.0f, float(i % 7));
    }
    return out;
}

UvMapperSettings settings() {
    UvMapperSettings s;
    // Rotation about all three axes with an uneven scale keeps the matrix a general one, with no
    // axis-aligned shortcut.
    s.mapping.rotation = Dir(0.1f, 0.2f, 0.3f);
    s.mapping.scale = Dir(2.0f, 3.0f, 1.0f);
    s.mapping.offset = Dir(0.25f, -0.5f, 0.0f);
    return s;
}

void BM_ComputeUvwAndWrap(benchmark::State& state) {
    const UvMapperEvaluation evaluation = UvMapperEvaluation::prepare(settings()).value();
    const std::vector<Pos> in = points();
    PointContext context;
    for (auto _ : state) {
        float sum = 0.0f;
        for (const Pos& p : in) {
            context.uvw = p;
            const Pos uvw = evaluation.computeUvw(context);
            // The result is dereferenced directly, so the wrap modes left by settings() must yield
            // a value for every coordinate.
            sum += *UvMapperEvaluation::applyWrapMode(uvw[0], evaluation.wrapU);
            sum += *UvMapperEvaluation::applyWrapMode(uvw[1], evaluation.wrapV);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_ComputeUvwAndWrap);

void BM_InlineAffineAndFloor(benchmark::State& state) {
    const AffineTm tm = settings().mapping.compute3dsMaxStdUvGenTransform(true);
    const std::vector<Pos> in = points();
    for (auto _ : state) {
        float sum = 0.0f;
        for (const Pos& p : in) {
            const Pos uvw = tm.transformPoint(p);
            // Subtracting the floor also wraps negative values upwards: -1.25 - (-2) = 0.75.
            sum += uvw[0] - std::floor(uvw[0]);
            sum += uvw[1] - std::floor(uvw[1]);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_InlineAffineAndFloor);

void BM_GetHashPrimitive(benchmark::State& state) {
    RandomizationEvaluator randomization;
    // Clearing has to come first, as it would otherwise drop the flag set on the next line.
    randomization.clearFlags();
    randomization.hashPrimitive = true;
    PointContext context;
    uint64_t sum = 0;
    for (auto _ : state) {
        for (int i = 0; i < kPoints; ++i) {
            context.primitive = uint64_t(i);
            // The sum runs on over all iterations; being unsigned, it simply wraps on overflow.
            sum += *randomization.getHash(context);
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_GetHashPrimitive);

void BM_BareByteHash(benchmark::State& state) {
    uint64_t sum = 0;
    for (auto _ : state) {
        for (int i = 0; i < kPoints; ++i) {
            uint8_t bytes[8];
            const uint64_t value = uint64_t(i);
            std::memcpy(bytes, &value, 8);
            // Makes the compiler treat the bytes as used in memory, so it cannot work the hash out
            // from the loop counter.
            benchmark::DoNotOptimize(bytes);
            sum += fxHash(bytes, 8);
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_BareByteHash);

} // namespace
