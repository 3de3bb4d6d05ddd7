// The clouds' density fields on constant, empty and marked data.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Tintwork/SkyMap/Clouds/CloudsDensity.h"
#include "support/CloudsTestData.h"

using namespace Norix;

namespace {

const CloudsData& emptyData() { return SkyTest::emptyCloudsData(); }
const CloudsData& fullData() { return SkyTest::fullCloudsData(); }
const CloudsData& markedData() { return SkyTest::markedCloudsData(); }

CloudsState stateOf(const CloudsData& data, float amount) {
    CloudsState state;
    state.data = &data;
    state.parameters.amount = amount;
    state.parameters.variety = 0.5f;
    state.parameters.height = 1000.0f;
    state.parameters.phase = 0.3f;
    return state;
}

} // namespace

TEST(CloudsDensity, FullCoverageGivesTheProfileValue) {
    ASSERT_TRUE(fullData().loaded());
    // Every channel 1: h = 2 picks the third profile; cover and noise are 1.
    const float expected = std::sqrt(5.0f / 1.000001f / 1.000001f * (1.0f - 0.25f) / 0.750001f) * 0.5f * 0.12f;
    for (CloudsQuality quality : {CloudsQuality::Coarse, CloudsQuality::Fine}) {
        for (uint64_t seed : {uint64_t(0), uint64_t(0x123456789abcdefULL)}) {
            CloudsState state = stateOf(fullData(), 1.0f);
            state.parameters.seed = seed;
            EXPECT_NEAR(state.density(Float4(1234.0f, 500.0f, -77.0f, 0.0f), 0.5f, 0, quality), expected, 1e-5f);
            EXPECT_NEAR(state.density(Float4(1234.0f, 500.0f, -77.0f, 0.0f), 0.5f, 1, quality), expected, 1e-5f);
        }
    }
}

TEST(CloudsDensity, Invariants) {
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    const Float4 at(100.0f, 200.0f, 300.0f, 0.0f);
    struct Case {
        const char* name;
        const CloudsData& data;
        float amount;
        float hf;
    };
    for (const Case& c : {Case{"amount 0", fullData(), 0.0f, 0.5f},
                          {"zero textures", emptyData(), 1.0f, 0.3f},
                          {"above the layer", fullData(), 1.0f, 1.0001f},
                          {"below the layer", fullData(), 1.0f, -0.0001f},
                          {"NaN height", fullData(), 1.0f, kNaN},
                          {"top of the layer", fullData(), 1.0f, 1.0f}}) {
        const CloudsState state = stateOf(c.data, c.amount);
        EXPECT_EQ(state.density(at, c.hf, 0, CloudsQuality::Fine), 0.0f) << c.name;
    }
    EXPECT_GT(stateOf(fullData(), 1.0f).density(at, 0.0001f + 0.4f, 0, CloudsQuality::Coarse), 0.0f);
}

TEST(CloudsDensity, Contrails) {
    CloudsState state = stateOf(emptyData(), 0.0f);
    state.parameters.contrailsEnabled = true;
    state.parameters.strength = 1.0f;
    state.parameters.numberOfPlanes = 0;
    EXPECT_EQ(state.contrails(Float4(10.0f, 6360000.0f, 20.0f, 0.0f)), 0.0f);

    // Trail 0 at time 0 runs at angle t = -10000 with its start 40 km back:
    // a point on its centre line, at the start, sees both lines (40 m apart)
    // with the fade 0.05.
    state.parameters.numberOfPlanes = 1;
    const float t = -10000.0f, a = -t, b = 40000.0f;
    const Float4 onTrail(a * std::cos(t) + b * std::sin(t), 0.0f, -a * std::sin(t) + b * std::cos(t), 0.0f);
    EXPECT_NEAR(state.contrails(onTrail), 0.05f * (1.0f + smootherstep(30.0f / 70.0f)), 1e-3f);
    // More than 5000 m behind the start contributes nothing.
    const float behind = 34000.0f;
    EXPECT_EQ(state.contrails(Float4(a * std::cos(t) + behind * std::sin(t), 0.0f,
                                     -a * std::sin(t) + behind * std::cos(t), 0.0f)),
              0.0f);
    state.parameters.strength = 0.0f;
    EXPECT_EQ(state.contrails(Float4(9000.0f, 0.0f, 0.0f, 0.0f)), 0.0f);
}

// Expected values of the marked file below come from an independent float64
// evaluation of the density formulas (bilinear and trilinear lookups with
// wrap-around, the 2 x 2 x 2 mean of level 1, the shifted lookups' hash,
// the cover, profile blend and erosion), about 40 lines of python3 over the
// file's marker formulas; each point lies where a shift of 1e-3 m changes
// the value by less than 1e-6.
constexpr uint64_t kSeed = 0x123456789abcdefULL; // shifts (3278, 6348) and (8685, 1396) m

TEST(CloudsDensity, MarkedDataFollowsTheFormulas) {
    ASSERT_TRUE(markedData().loaded());
    struct Case {
        float x, y, z, hf;
        int level;
        CloudsQuality quality;
        float variety;
        uint64_t seed;
        float expected;
    };
    const Case cases[] = {
        {15154.7f, 136.0f, -16101.8f, 0.35f, 1, CloudsQuality::Fine, 0.7f, kSeed, 0.0974098966f},
        {-16921.2f, 31.4f, 3990.5f, 0.35f, 1, CloudsQuality::Fine, 0.7f, 0, 0.0476080156f},
        {-4939.3f, 133.3f, 3568.1f, 0.50f, 1, CloudsQuality::Fine, 0.7f, kSeed, 0.0400784946f},
        {-15805.1f, 971.4f, 12522.3f, 0.35f, 0, CloudsQuality::Fine, 0.7f, 0, 0.040501332f},
        {-2462.8f, 169.3f, 14221.4f, 0.50f, 1, CloudsQuality::Coarse, 0.7f, 0, 0.033373644f},
        {1385.5f, 171.3f, 12672.4f, 0.50f, 0, CloudsQuality::Coarse, 0.7f, kSeed, 0.0703012075f},
        {-1310.4f, 923.5f, -16450.6f, 0.20f, 0, CloudsQuality::Fine, 0.3f, kSeed, 0.0407923816f},
        {1173.2f, 223.8f, 3859.0f, 0.20f, 1, CloudsQuality::Coarse, 0.7f, 0, 0.102951899f},
        {-14429.6f, 442.7f, 4347.3f, 0.35f, 0, CloudsQuality::Coarse, 0.7f, kSeed, 0.0654373486f},
    };
    for (const Case& c : cases) {
        CloudsState state = stateOf(markedData(), 1.0f);
        state.parameters.variety = c.variety;
        state.parameters.seed = c.seed;
        EXPECT_NEAR(state.density(Float4(c.x, c.y, c.z, 0.0f), c.hf, c.level, c.quality), c.expected,
                    2e-4f * c.expected)
            << c.x << " " << c.z;
    }
}

TEST(CloudsDensity, MarkedVolumeAndCirrusSheet) {
    // Trilinear lookups of the noise bytes (x + 2y + 3z) & 255, wrapping below 0 and above 1.
    EXPECT_NEAR(markedData().sampleVolume(0, 0.1234f, 0.5678f, 0.9012f), 0.973383529f, 1e-5f);
    EXPECT_NEAR(markedData().sampleVolume(1, 0.1234f, 0.5678f, 0.9012f), 0.93995861f, 1e-5f);
    EXPECT_NEAR(markedData().sampleVolume(0, -0.3f, 1.7f, 0.004f), 0.044454902f, 1e-5f);
    // The sheet's density d alone (no light: multiplier 0) as exp(-2 d).
    struct Case {
        float dx, dy, dz, amount, transmittance;
    };
    const Case cases[] = {
        {0.300586717f, 0.500977861f, 0.811584135f, 0.5f, 1.0f},
        {0.300586717f, 0.500977861f, 0.811584135f, 1.0f, 0.995560387f},
        {-0.60214141f, 0.200713803f, 0.772748143f, 0.5f, 0.8311755f},
        {-0.60214141f, 0.200713803f, 0.772748143f, 1.0f, 0.502195137f},
        {0.100372066f, 0.0501860331f, -0.993683456f, 1.0f, 0.998148106f},
    };
    for (const Case& c : cases) {
        CloudsState state = stateOf(markedData(), 1.0f);
        state.parameters.cirrusAmount = c.amount;
        const CloudsState::Cirrus sheet = state.cirrus(Float4(0.0f, 6365.0f, 0.0f, 0.0f), Float4(c.dx, c.dy, c.dz, 0.0f),
                                                        0.0f, 0.5f, Float4(), Float4());
        EXPECT_NEAR(sheet.transmittance, c.transmittance, 2e-5f) << c.dx << " " << c.amount;
        EXPECT_EQ(sheet.colour[0], 0.0f);
    }
}

TEST(CloudsDensity, ContrailPlanesAreBoundedByTheSettingsRange) {
    // A stored count beyond the settings' range of 0 to 100 runs 100 planes.
    CloudsState state = stateOf(emptyData(), 0.0f);
    state.parameters.strength = 1.0f;
    const Float4 at(1234.0f, 0.0f, -4321.0f, 0.0f);
    state.parameters.numberOfPlanes = 100;
    const float hundred = state.contrails(at);
    state.parameters.numberOfPlanes = std::numeric_limits<uint32_t>::max();
    EXPECT_EQ(state.contrails(at), hundred);
}

TEST(CloudsDensity, HelperValues) {
    EXPECT_EQ(smootherstep(-1.0f), 0.0f);
    EXPECT_EQ(smootherstep(0.5f), 0.5f);
    EXPECT_EQ(smootherstep(2.0f), 1.0f);
    // The mix is a bijection of c for fixed a and b: different constants, different shifts.
    EXPECT_NE(jenkinsMix(1, 2, 0x1337), jenkinsMix(1, 2, 0xdead));
    EXPECT_EQ(jenkinsMix(0, 0, 0), 0u);
}
