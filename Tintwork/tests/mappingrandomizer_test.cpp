// The mapping randomizer: the seed and cell mixes, stepped and continuous
// draws (with the negative, zero and not-a-number settings that data may
// hold), defaults passing the input through, the cell frame and the blend
// weights at a cell's centre, the high-quality correction, stochastic and
// legacy cells, the scale lock and the transformed coordinate queries.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <string>

#include "MapTestSupport.h"
#include "Tintwork/TraceRecords.h"
#include "Tintwork/maps/MappingRandomizerMap.h"

namespace Norix {
namespace {

using MapTest::Context;

constexpr float kEps = 1e-5f;

// Reports what the randomized context answers: colour (u, v, w, 1) of uvw
// channel 0, mono u, bump the footprint of channel 0, and the bump base's
// columns as slope moments (u tangent, then v tangent). Counts its queries.
class CoordinateProbe final : public IMapEvaluator {
public:
    RgbAlpha evalColor(const IShadeContext& c, MapCache*) const override {
        ++queries;
        const Pos p = c.getUvw(0);
        return {p[0], p[1], p[2], 1.0f};
    }
    MonoAlpha evalMono(const IShadeContext& c, MapCache*) const override { return {c.getUvw(0)[0], 1.0f}; }
    Dir evalBump(const IShadeContext& c, MapCache*) const override { return c.getDUvw(0); }
    NormalFilteringData evalSlopeMoments(const IShadeContext& c, MapCache*) const override {
        const Matrix33 b = c.getBumpBase(0);
        return {Float4(b.at(0, 0), b.at(1, 0), b.at(2, 0), 0), Float4(b.at(0, 1), b.at(1, 1), b.at(2, 1), 0)};
    }
    mutable std::atomic<int> queries{0};
};

// Colour (u, -u, u - 0.5, 1) of uvw channel 0: one channel that stays
// positive, one negative, one that crosses 0.
class SignProbe final : public IMapEvaluator {
public:
    RgbAlpha evalColor(const IShadeContext& c, MapCache*) const override {
        ++queries;
        const float u = c.getUvw(0)[0];
        return {u, -u, u - 0.5f, 1.0f};
    }
    MonoAlpha evalMono(const IShadeContext& c, MapCache*) const override { return {c.getUvw(0)[0], 1.0f}; }
    mutable std::atomic<int> queries{0};
};

// Randomisation by the primitive index, which the test's context sets.
MappingRandomizerSettings byPrimitive() {
    MappingRandomizerSettings settings;
    settings.randomization.hashInstance = false;
    settings.randomization.hashPrimitive = true;
    return settings;
}

Context surface(float u, float v, float w = 0.0f, uint64_t primitive = 5) {
    Context context;
    context.uv(u, v, w).setIdentifier(0, primitive);
    return context;
}

template <class E>
MappingRandomizerEvaluator over(const MappingRandomizerSettings& settings, const SharedPtr<E>& input) {
    return MappingRandomizerEvaluator(settings, ColorOrMapEvaluator(Rgb{}, input));
}

TEST(MappingRandomizer, SeedAndCellMixes) {
    EXPECT_EQ(MappingRandomizerEvaluator::mixSeed(0), 0u);
    EXPECT_EQ(MappingRandomizerEvaluator::mixSeed(7), 0x1eeb24c5u);
    EXPECT_EQ(MappingRandomizerEvaluator::mixSeed(-1), 0x84f99144u);
    const MappingRandomizerEvaluator unseeded(MappingRandomizerSettings{}, ColorOrMapEvaluator());
    EXPECT_EQ(unseeded.cellHash(0, 0), 0x878a557fu);
}

struct DrawCase {
    const char* name;
    RandomizedParam param;
    float expectedMin, expectedMax, quantum; ///< quantum 0: any value in range
};

const DrawCase kDrawCases[] = {
    {"QuarterSteps", {0, 1, 0.25f}, 0, 1, 0.25f},
    {"NegativeStepCountsAsItsSize", {0, 1, -0.25f}, 0, 1, 0.25f},
    {"StepBeyondTheRangeGivesFrom", {2, 2.1f, 0.5f}, 2, 2, 0.5f},
    {"InfiniteStepGivesFrom", {2, 3, std::numeric_limits<float>::infinity()}, 2, 2, 0},
    {"ZeroStepIsContinuous", {-1, 3, 0}, -1, 3, 0},
    {"NotANumberStepIsContinuous", {-1, 3, std::numeric_limits<float>::quiet_NaN()}, -1, 3, 0},
    {"HugeCountSaturates", {0, 1e30f, 1e-30f}, 0, 1e-20f, 0},
    {"InfiniteRangeSaturates", {0, std::numeric_limits<float>::infinity(), 1}, 0, 4294967296.0f, 1},
};

class RandomizedDraw : public ::testing::TestWithParam<DrawCase> {};

TEST_P(RandomizedDraw, StaysInItsRangeAndSteps) {
    const DrawCase& c = GetParam();
    for (uint32_t r : {0u, 1u, 2u, 3u, 4u, 5u, 511u, 512u, 0x80000000u, 0xDEADBEEFu, 0xFFFFFFFFu}) {
        SCOPED_TRACE(r);
        const float value = drawRandomizedParam(c.param, r);
        EXPECT_GE(value, c.expectedMin);
        EXPECT_LE(value, c.expectedMax);
        if (c.quantum > 0) {
            EXPECT_EQ(std::fmod(value - c.param.from, c.quantum), 0.0f);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, RandomizedDraw, ::testing::ValuesIn(kDrawCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MappingRandomizer, StepsCoverEveryValueAndContinuousEndsAreExact) {
    bool seen[5] = {};
    for (uint32_t r = 0; r < 5; ++r)
        seen[int(drawRandomizedParam({0, 1, 0.25f}, r) * 4.0f)] = true;
    for (bool s : seen)
        EXPECT_TRUE(s);
    // 23 random bits: r below 512 gives t = 0, all ones the largest t below 1.
    EXPECT_EQ(drawRandomizedParam({2, 4, 0}, 511u), 2.0f);
    EXPECT_LT(drawRandomizedParam({2, 4, 0}, 0xFFFFFFFFu), 4.0f);
    EXPECT_GT(drawRandomizedParam({2, 4, 0}, 0xFFFFFFFFu), 3.9999f);
}

TEST(MappingRandomizer, ParametersThatAreNotNumbersAreDrawnAsStored) {
    MappingRandomizerSettings settings = byPrimitive();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    settings.offsetU = {nan, nan, nan};
    settings.rotationV = {nan, 1.0f, nan};
    settings.tilingBlending = nan;
    const auto probe = makeSharedPtr<CoordinateProbe>();
    const MappingRandomizerEvaluator e = over(settings, probe);
    const MappingRandomizerEvaluator::Draw d = e.draw(12345);
    // A step that is no number draws continuously, between ends that are none.
    EXPECT_TRUE(std::isnan(d.offset[0]));
    EXPECT_TRUE(std::isnan(d.angle[1]));
    EXPECT_EQ(d.offset[1], 0.0f);
    // The point moves by the offset drawn; a reach that is no number blends nothing.
    const RgbAlpha c = e.evalColor(surface(0.1f, 0.6f), nullptr);
    EXPECT_TRUE(std::isnan(c.r));
    EXPECT_EQ(probe->queries, 1);
}

TEST(MappingRandomizer, DefaultsPassTheInputThroughWithNineSamplesNearBorders) {
    const auto probe = makeSharedPtr<CoordinateProbe>();
    const MappingRandomizerEvaluator e = over(byPrimitive(), probe);
    MapTest::expectColor(e.evalColor(surface(0.5f, 0.5f, 0.25f), nullptr), 0.5f, 0.5f, 0.25f, 1.0f, kEps);
    EXPECT_EQ(probe->queries, 1);
    probe->queries = 0;
    MapTest::expectColor(e.evalColor(surface(0.1f, 0.5f), nullptr), 0.1f, 0.5f, 0.0f, 1.0f, kEps);
    EXPECT_EQ(probe->queries, 9);
}

TEST(MappingRandomizer, WithoutAHashTheInputSeesTheCallersContextAndAlphaIsClamped) {
    const auto bright = MapTest::fixed(RgbAlpha{2, 2, 2, 3});
    MappingRandomizerSettings settings = byPrimitive();
    settings.offsetU = {5, 5, 0};
    const MappingRandomizerEvaluator e(settings, ColorOrMapEvaluator(Rgb{}, bright));
    Context noPrimitive;
    noPrimitive.uv(0.5f, 0.5f);
    EXPECT_EQ(e.evalColor(noPrimitive, nullptr), (RgbAlpha{2, 2, 2, 1}));
    EXPECT_EQ(e.evalMono(noPrimitive, nullptr).alpha, 1.0f);
    // No input map: the constant colour with alpha 1, hash or not; near a
    // border the nine equal samples are blended like any others, which
    // leaves them but for the last bits.
    const MappingRandomizerEvaluator plain(settings, ColorOrMapEvaluator(Rgb{0.2f, 0.4f, 0.6f}));
    EXPECT_EQ(plain.evalColor(surface(0.5f, 0.5f), nullptr), (RgbAlpha{0.2f, 0.4f, 0.6f, 1}));
    MapTest::expectColor(plain.evalColor(surface(0.1f, 0.1f), nullptr), 0.2f, 0.4f, 0.6f, 1.0f, 1e-6f);
    EXPECT_EQ(plain.evalBump(surface(0.1f, 0.1f), nullptr)[0], 0.0f);
}

// An input that tells which neighbour sampled it: with two cells per tile
// the cell frame puts the home cell's centre at (0.5, 0.5) and a neighbour
// (ox, oy) at (0.5 - ox, 0.5 - oy). Red answers for (-1, 0), green for (-1, -1).
class NeighbourProbe final : public IMapEvaluator {
public:
    RgbAlpha evalColor(const IShadeContext& c, MapCache*) const override {
        const Pos p = c.getUvw(0);
        const bool left = p[0] > 1.0f;
        return {left && p[1] > 0.0f && p[1] < 1.0f ? 1.0f : 0.0f, left && p[1] > 1.0f ? 1.0f : 0.0f, 1.0f, 1.0f};
    }
    MonoAlpha evalMono(const IShadeContext& c, MapCache*) const override { return {c.getUvw(0)[0], 1.0f}; }
};

TEST(MappingRandomizer, FullReachAtACellCentreWeighsSidesHalfAndCornersPointTwoNineThree) {
    MappingRandomizerSettings settings = byPrimitive();
    settings.tilingCount = 2.0f;
    settings.tilingBlending = 1.0f;
    settings.tilingHighQualityBlending = false;
    const MappingRandomizerEvaluator e = over(settings, makeSharedPtr<NeighbourProbe>());
    const float side = 0.5f;
    const float corner = 1.0f - std::sqrt(0.5f);
    const float weights = 1.0f + 4.0f * side + 4.0f * corner;
    const RgbAlpha c = e.evalColor(surface(0.25f, 0.25f), nullptr);
    EXPECT_NEAR(c.r, side / weights, kEps);
    EXPECT_NEAR(c.g, corner / weights, kEps);
    EXPECT_NEAR(c.b, 1.0f, kEps);
    EXPECT_NEAR(corner, 0.293f, 1e-3f);
}

TEST(MappingRandomizer, HighQualityEvaluatesAllNineAndKeepsContrast) {
    // u = 0.45 at two cells per tile: 0.9 across the home cell; only the
    // right neighbour is within reach 0.25 (weight 0.6). Samples of u:
    // home 0.9, left column 1.9, middle 0.9, right column -0.1.
    MappingRandomizerSettings settings = byPrimitive();
    settings.tilingCount = 2.0f;
    const auto probe = makeSharedPtr<SignProbe>();
    const MappingRandomizerEvaluator hq = over(settings, probe);
    const RgbAlpha corrected = hq.evalColor(surface(0.45f, 0.25f), nullptr);
    EXPECT_EQ(probe->queries, 9);
    const float avg = (0.9f + 0.6f * -0.1f) / 1.6f;
    const float spread = 1.6f / std::sqrt(1.36f);
    EXPECT_NEAR(corrected.r, (avg - 0.9f) * spread + 0.9f, kEps);
    // A negative blend is not raised to 0; a non-negative one is.
    EXPECT_NEAR(corrected.g, (-avg + 0.9f) * spread - 0.9f, kEps);
    EXPECT_LT(corrected.g, 0.0f);
    EXPECT_EQ(corrected.b, 0.0f);

    settings.tilingHighQualityBlending = false;
    const auto plainProbe = makeSharedPtr<SignProbe>();
    const MappingRandomizerEvaluator plain = over(settings, plainProbe);
    EXPECT_NEAR(plain.evalColor(surface(0.45f, 0.25f), nullptr).r, avg, kEps);
    EXPECT_EQ(plainProbe->queries, 2);

    // A reach of 0 samples no neighbour at all.
    settings.tilingBlending = 0.0f;
    const auto lone = makeSharedPtr<SignProbe>();
    EXPECT_NEAR(over(settings, lone).evalColor(surface(0.45f, 0.25f), nullptr).r, 0.9f, kEps);
    EXPECT_EQ(lone->queries, 1);
}

TEST(MappingRandomizer, StochasticCellsDrawTheirOwnOffsetAndLegacyCellsShareZero) {
    MappingRandomizerSettings settings = byPrimitive();
    settings.tilingStochastic = true;
    settings.tilingBlending = 0.0f;
    settings.offsetU = {0, 1, 0};
    const MappingRandomizerEvaluator floorCells = over(settings, makeSharedPtr<CoordinateProbe>());
    const auto u = [](const MappingRandomizerEvaluator& e, float at) {
        return e.evalColor(surface(at, 0.5f), nullptr).r;
    };
    const uint64_t h = *settings.randomization.getHash(surface(0.0f, 0.0f));
    // Within one cell the offset is the same; it is the draw of h xor the cell's hash.
    EXPECT_NEAR(u(floorCells, 0.7f) - u(floorCells, 0.2f), 0.5f, kEps);
    EXPECT_NEAR(u(floorCells, 0.2f), 0.2f + floorCells.draw(h ^ floorCells.cellHash(0, 0)).offset[0], kEps);
    EXPECT_NEAR(u(floorCells, -0.5f), -0.5f + floorCells.draw(h ^ floorCells.cellHash(-1, 0)).offset[0], kEps);

    settings.tilingLegacyRandomization = true;
    const MappingRandomizerEvaluator legacy = over(settings, makeSharedPtr<CoordinateProbe>());
    EXPECT_NEAR(u(legacy, 0.5f) - u(legacy, -0.5f), 1.0f, kEps);
    EXPECT_NEAR(u(legacy, -0.5f), -0.5f + legacy.draw(h ^ legacy.cellHash(0, 0)).offset[0], kEps);
}

TEST(MappingRandomizer, ScaleLockTakesTheScaleOfU) {
    MappingRandomizerSettings settings = byPrimitive();
    settings.scaleU = {2, 2, 0};
    settings.scaleV = {5, 5, 0};
    settings.scaleW = {7, 7, 0};
    settings.tilingBlending = 0.0f;
    MapTest::expectColor(over(settings, makeSharedPtr<CoordinateProbe>())
                             .evalColor(surface(0.25f, 0.25f, 0.25f), nullptr),
                         0.5f, 1.25f, 1.75f, 1.0f, kEps);
    settings.scaleLock = true;
    MapTest::expectColor(over(settings, makeSharedPtr<CoordinateProbe>())
                             .evalColor(surface(0.25f, 0.25f, 0.25f), nullptr),
                         0.5f, 0.5f, 0.5f, 1.0f, kEps);
}

TEST(MappingRandomizer, CoordinateQueriesFollowTheDrawnTransform) {
    constexpr float kQuarterTurn = 1.5707964f;
    MappingRandomizerSettings settings = byPrimitive();
    settings.rotationW = {kQuarterTurn, kQuarterTurn, 0};
    settings.scaleU = {2, 2, 0};
    settings.scaleV = {4, 4, 0};
    settings.tilingBlending = 0.0f;
    settings.tilingCount = 1.0f;
    const MappingRandomizerEvaluator e = over(settings, makeSharedPtr<CoordinateProbe>());
    Context context = surface(0.75f, 0.5f);
    context.setDUvw(0, Dir(0.1f, 0.2f, 0.3f));
    // Rw(90 degrees) about (0.5, 0.5): (0.25, 0) becomes (0, -0.25); then scaled.
    MapTest::expectColor(e.evalColor(context, nullptr), 2.0f * 0.5f, 4.0f * 0.25f, 0.0f, 1.0f, kEps);
    // The footprint scales by the cells per tile and the scales, not the rotation.
    const Dir footprint = e.evalBump(context, nullptr);
    EXPECT_NEAR(footprint[0], 0.2f, kEps);
    EXPECT_NEAR(footprint[1], 0.8f, kEps);
    EXPECT_NEAR(footprint[2], 0.3f, kEps);
    // The bump base turns back by the rotation and divides the tangents by the scales.
    const NormalFilteringData frame = e.evalSlopeMoments(context, nullptr);
    EXPECT_NEAR(frame.slopes[0], 0.0f, kEps);
    EXPECT_NEAR(frame.slopes[1], 0.5f, kEps);
    EXPECT_NEAR(frame.moments[0], -0.25f, kEps);
    EXPECT_NEAR(frame.moments[1], 0.0f, kEps);
}

// Traces a ray from (1, 2, 3) and answers the first hit's x, and the
// position in world space the context reports.
class TraceProbe final : public IMapEvaluator {
public:
    RgbAlpha evalColor(const IShadeContext& c, MapCache*) const override {
        IShadeContext::TraceRayRecord ray;
        ray.origin = PrecisePos{1, 2, 3};
        ray.direction = Dir(0, 0, -1);
        ray.end = 100.0f;
        IShadeContext::TraceResultRecord hits;
        c.traceRay(ray, hits);
        const PrecisePos p = c.getPosition(false);
        return {hits.count > 0 ? float(hits.hits[0].position.x) : -1.0f, float(p.x), float(p.y), 1.0f};
    }
    MonoAlpha evalMono(const IShadeContext&, MapCache*) const override { return {}; }
};

TEST(MappingRandomizer, TracedRaysAndPositionsMoveWithTheTransform) {
    MappingRandomizerSettings settings = byPrimitive();
    settings.offsetU = {0.5f, 0.5f, 0};
    settings.tilingBlending = 0.0f;
    const MappingRandomizerEvaluator e = over(settings, makeSharedPtr<TraceProbe>());
    Context context = surface(0.5f, 0.5f);
    context.setPosition(PrecisePos{2, 1, 0}, PrecisePos{2, 1, 0});
    double originSeen = 0.0;
    context.setTracer([&](const IShadeContext::TraceRayRecord& ray, IShadeContext::TraceResultRecord& result) {
        originSeen = ray.origin.x;
        result.count = 1;
        result.hits[0].position = ray.origin;
    });
    const RgbAlpha c = e.evalColor(context, nullptr);
    // The position moves by the offset; the ray starts that much back and
    // its hit comes forward again.
    EXPECT_NEAR(c.g, 2.5f, kEps);
    EXPECT_NEAR(c.b, 1.0f, kEps);
    EXPECT_NEAR(originSeen, 0.5, kEps);
    EXPECT_NEAR(c.r, 1.0f, kEps);
}

} // namespace
} // namespace Norix
