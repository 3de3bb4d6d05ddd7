// The clouds' density fields on constant and empty data.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Tintwork/SkyMap/Clouds/CloudsDensity.h"
#include "support/CloudsTestData.h"

using namespace Norix;

namespace {

const CloudsData& emptyData() { return SkyTest::emptyCloudsData(); }
const CloudsData& fullData() { return SkyTest::fullCloudsData(); }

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

TEST(CloudsDensity, HelperValues) {
    EXPECT_EQ(smootherstep(-1.0f), 0.0f);
    EXPECT_EQ(smootherstep(0.5f), 0.5f);
    EXPECT_EQ(smootherstep(2.0f), 1.0f);
    // The mix is a bijection of c for fixed a and b: different constants, different shifts.
    EXPECT_NE(jenkinsMix(1, 2, 0x1337), jenkinsMix(1, 2, 0xdead));
    EXPECT_EQ(jenkinsMix(0, 0, 0), 0u);
}
