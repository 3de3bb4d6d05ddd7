// The noise map: its tables, the lattice zeros and continuity of the noise,
// octave counts (whole, fractional, REGULAR), thresholds and slot blending.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

#include "MapTestSupport.h"
#include "Tintwork/maps/NoiseMap.h"

namespace Norix {
namespace {

using namespace MapTest;

TEST(NoiseTables, PermutationIsStoredTwiceAndGradientsAreTheTwelveEdges) {
    const int32_t start[8] = {151, 160, 137, 91, 90, 15, 131, 13};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(perlinPermutation[size_t(i)], start[i]);
    }
    std::set<int32_t> values;
    for (size_t i = 0; i < 256; ++i) {
        values.insert(perlinPermutation[i]);
        EXPECT_EQ(perlinPermutation[i + 256], perlinPermutation[i]);
    }
    EXPECT_EQ(values.size(), 256u);
    EXPECT_EQ(*values.begin(), 0);
    EXPECT_EQ(*values.rbegin(), 255);
    for (const Float4& g : perlinGradients) {
        EXPECT_EQ(dot3(g, g), 2.0f);
        EXPECT_EQ(g[3], 0.0f);
    }
    EXPECT_TRUE(perlinGradients[5] == Float4(-1, 0, 1, 0));
    EXPECT_TRUE(perlinGradients[11] == Float4(0, -1, -1, 0));
}

TEST(NoiseFunction, ZeroAtLatticePointsContinuousAcrossCellsAndBounded) {
    for (const Float4& p : {Float4(0, 0, 0, 0), Float4(3, -2, 7, 0), Float4(-1, -1, -1, 0), Float4(256, 1, 0, 0)}) {
        EXPECT_EQ(classicPerlinNoise(p), 0.0f);
    }
    for (const float edge : {0.0f, 1.0f, -3.0f}) {
        const float below = classicPerlinNoise(Float4(edge - 1e-4f, 0.3f, 0.6f, 0));
        const float above = classicPerlinNoise(Float4(edge + 1e-4f, 0.3f, 0.6f, 0));
        EXPECT_NEAR(below, above, 2e-3f) << edge;
    }
    // Inside a cell the value is not 0, and stays in [-1, 1] on a sweep.
    EXPECT_NE(classicPerlinNoise(Float4(0.3f, 0.6f, 0.2f, 0)), 0.0f);
    for (int i = 0; i < 1000; ++i) {
        const float t = float(i) * 0.0137f;
        const float n = classicPerlinNoise(Float4(t, t * 0.7f - 3.0f, 5.0f - t, 0));
        EXPECT_LE(std::fabs(n), 1.0f);
    }
    // Points past the lattice index range and NaNs reach no integer overflow.
    EXPECT_FALSE(std::isinf(classicPerlinNoise(Float4(3e9f, -3e9f, 1e30f, 0))));
    (void)classicPerlinNoise(Float4(std::numeric_limits<float>::quiet_NaN(), 0, 0, 0));
}

// Worked values of the noise, derived in python3 (double precision, the
// point first rounded to float) from the published permutation of improved
// Perlin noise and the twelve edge gradients: corner hashes
// P[P[P[K + c] + J + b] + I + a], gradient h mod 12, fade t^3 (t (6t - 15) + 10),
// x, then y, then z interpolation. Negative cells and cells past 255 included.
TEST(NoiseFunction, WorkedValues) {
    const struct {
        Float4 point;
        float value;
    } cases[] = {
        {Float4(0.3f, 0.6f, 0.2f, 0), 0.126536914f},     {Float4(1.75f, -2.25f, 0.5f, 0), 0.233042240f},
        {Float4(-0.1f, -0.9f, -3.7f, 0), 0.250560646f},  {Float4(300.4f, 17.2f, 511.9f, 0), -0.209407565f},
        {Float4(12.5f, 0.125f, 7.875f, 0), 0.439538740f},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(classicPerlinNoise(c.point), c.value, 2e-6f) << c.point[0] << " " << c.point[1] << " " << c.point[2];
    }
}

NoiseMapEvaluator noise(NoiseType type, float levels, float minThreshold = 0.0f, float maxThreshold = 1.0f) {
    NoiseMapSettings s;
    s.type = type;
    s.size = 0.5f;
    s.levels = levels;
    s.minThreshold = minThreshold;
    s.maxThreshold = maxThreshold;
    return NoiseMapEvaluator(uvwMapper(), s, grey(0.0f), grey(1.0f));
}

struct OctaveCase {
    const char* name;
    NoiseType type;
    float levels;
    // Octave weights, starting at the mapped point and doubling its frequency.
    float weights[5];
};

const OctaveCase kOctaveCases[] = {
    {"RegularIsOneOctave", NoiseType::Regular, 6.0f, {1}},
    {"FractalTwo", NoiseType::Fractal, 2.0f, {1, 0.5f}},
    {"FractalThree", NoiseType::Fractal, 3.0f, {1, 0.5f, 0.25f}},
    {"FractalTwoAndAQuarterAddsAPartialFourth", NoiseType::Fractal, 2.25f, {1, 0.5f, 0.25f, 0.25f * 0.125f}},
    {"FractalTwoAndAHalf", NoiseType::Fractal, 2.5f, {1, 0.5f, 0.25f, 0.5f * 0.125f}},
    {"FractalOneIsRegular", NoiseType::Fractal, 1.0f, {1}},
};

class Octaves : public ::testing::TestWithParam<OctaveCase> {};

TEST_P(Octaves, SumOfHalvingOctaves) {
    const OctaveCase& c = GetParam();
    const NoiseMapEvaluator map = noise(c.type, c.levels);
    Context context;
    context.uv(0.37f, 0.61f, 0.19f);
    const Float4 q = Float4(0.37f, 0.61f, 0.19f, 0.0f) / Float4(0.5f);
    float sum = 0.0f;
    float scale = 1.0f;
    for (const float w : c.weights) {
        sum += classicPerlinNoise(q * Float4(scale)) * w;
        scale *= 2.0f;
    }
    EXPECT_NEAR(map.computeNoiseValue(context), (sum + 1.0f) * 0.5f, 1e-6f);
}

INSTANTIATE_TEST_SUITE_P(Cases, Octaves, ::testing::ValuesIn(kOctaveCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(NoiseMaps, LatticePointsBlendEvenly) {
    const NoiseMapEvaluator map = noise(NoiseType::Regular, 1.0f);
    Context context;
    context.uv(1.5f, -0.5f, 2.0f); // integers once divided by the size 0.5
    EXPECT_EQ(map.computeNoiseValue(context), 0.5f);
    expectColor(map.evalColor(context, nullptr), 0.5f, 0.5f, 0.5f, 1.0f);
}

TEST(NoiseMaps, ThresholdWindows) {
    Context context;
    context.uv(0.37f, 0.61f, 0.19f);
    const float v = noise(NoiseType::Regular, 1.0f).computeNoiseValue(context);
    ASSERT_NE(v, 0.5f);
    // Equal thresholds: a hard switch at 0.5.
    EXPECT_EQ(noise(NoiseType::Regular, 1.0f, 0.5f, 0.5f).blendFactor(context), v < 0.5f ? 0.0f : 1.0f);
    // A reversed window starts at the minimum with the absolute width.
    const float reversed = noise(NoiseType::Regular, 1.0f, 0.8f, 0.2f).blendFactor(context);
    EXPECT_EQ(reversed, std::max(std::min((v - 0.8f) / 0.6f, 1.0f), 0.0f));
    EXPECT_EQ(reversed, 0.0f); // v is below 0.8 here
    EXPECT_NEAR(noise(NoiseType::Regular, 1.0f, 0.25f, 0.75f).blendFactor(context),
                std::clamp((v - 0.25f) / 0.5f, 0.0f, 1.0f), 1e-6f);
}

TEST(NoiseMaps, SlotMapsBlendWithTheirAlpha) {
    const auto second = fixed(RgbAlpha{0, 0, 1, 0.0f});
    NoiseMapSettings s;
    s.size = 0.5f;
    const NoiseMapEvaluator map(uvwMapper(), s, grey(1.0f), slotOf(second));
    Context context;
    context.uv(0.5f, 0.0f, 0.0f);
    expectColor(map.evalColor(context, nullptr), 0.5f, 0.5f, 1.0f, 0.5f);
    EXPECT_EQ(second->queries, 1);
}

TEST(NoiseMaps, StoredLevelsBeyondTheRangeStayBounded) {
    Context context;
    context.uv(0.37f, 0.61f, 0.19f);
    const float capped = noise(NoiseType::Fractal, NoiseMapEvaluator::kMaxLevels).computeNoiseValue(context);
    for (const float levels : {1e30f, std::numeric_limits<float>::infinity()}) {
        EXPECT_EQ(noise(NoiseType::Fractal, levels).computeNoiseValue(context), capped) << levels;
    }
    EXPECT_EQ(noise(NoiseType::Fractal, std::numeric_limits<float>::quiet_NaN()).computeNoiseValue(context), 0.5f);
}

TEST(NoiseMaps, TypeOutsideItsItemsSumsOneOctaveAsRegularDoes) {
    Context context;
    context.uv(0.37f, 0.61f, 0.19f);
    const float regular = noise(NoiseType::Regular, 6.0f).computeNoiseValue(context);
    EXPECT_NE(noise(NoiseType::Fractal, 6.0f).computeNoiseValue(context), regular);
    for (const int32_t stored : {2, -1, 7}) {
        NoiseMapSettings s;
        s.type = NoiseType(stored);
        s.size = 0.5f;
        s.levels = 6.0f;
        const auto map = NoiseMapEvaluator::create(uvwMapper(), s, grey(0), grey(1));
        ASSERT_TRUE(map.hasValue()) << stored;
        EXPECT_EQ((*map)->computeNoiseValue(context), regular) << stored;
    }
}

} // namespace
} // namespace Norix
