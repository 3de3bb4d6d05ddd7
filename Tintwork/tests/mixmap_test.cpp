// The mix map: the 21 blend modes with their guards, the gamma-2.2 space,
// the mix amount and its curve, layer multipliers and contrast, alpha, the
// finite-difference bump and the slope moments.

#include <gtest/gtest.h>

#include <cmath>

#include "MapTestSupport.h"
#include "Tintwork/maps/MixMap.h"

namespace Norix {
namespace {

using namespace MapTest;

// One channel of one mode. The order of the layers matters: Divide, for one, is bottom / top.
struct BlendCase {
    const char* name;
    MixMode mode;
    float bottom, top, expected;
};

// Modes that switch formula have a row for either branch: Overlay switches on the bottom, soft,
// hard, vivid and pin light on the top. SoftLight is 2bt + b^2(1 - 2t) = 0.125 + 0.03125 for the
// low top and 2b(1 - t) + sqrt(b)(2t - 1) = 0.125 + 0.25 for the high one. Gamma is b^(1 / t),
// 0.25^2 = 0.0625. The guarded rows make a divisor 0: Divide then uses 0.002, giving 0.5 / 0.002 =
// 250.
const BlendCase kBlendCases[] = {
    {"Add", MixMode::Add, 0.25f, 0.5f, 0.75f},
    {"Subtract", MixMode::Subtract, 0.75f, 0.5f, 0.25f},
    {"SubtractFloorsAtZero", MixMode::Subtract, 0.25f, 0.5f, 0.0f},
    {"Multiply", MixMode::Multiply, 0.5f, 0.5f, 0.25f},
    {"Divide", MixMode::Divide, 0.5f, 0.25f, 2.0f},
    {"DivideByZeroUsesTheFloor", MixMode::Divide, 0.5f, 0.0f, 250.0f},
    {"Minimum", MixMode::Minimum, 0.5f, 0.25f, 0.25f},
    {"Maximum", MixMode::Maximum, 0.5f, 0.25f, 0.5f},
    {"Mix", MixMode::Mix, 0.5f, 0.25f, 0.25f},
    {"Gamma", MixMode::Gamma, 0.25f, 0.5f, 0.0625f},
    {"Difference", MixMode::Difference, 0.25f, 0.75f, 0.5f},
    {"Screen", MixMode::Screen, 0.5f, 0.5f, 0.75f},
    {"OverlayLowBottom", MixMode::Overlay, 0.25f, 0.5f, 0.25f},
    {"OverlayHighBottom", MixMode::Overlay, 0.75f, 0.5f, 0.75f},
    {"ColorDodge", MixMode::ColorDodge, 0.25f, 0.5f, 0.5f},
    {"ColorDodgeTopOneIsGuarded", MixMode::ColorDodge, 0.25f, 1.0f, 1.0f},
    {"ColorBurn", MixMode::ColorBurn, 0.75f, 0.5f, 0.5f},
    {"ColorBurnTopZeroIsGuarded", MixMode::ColorBurn, 0.75f, 0.0f, 0.0f},
    {"LinearBurn", MixMode::LinearBurn, 0.75f, 0.5f, 0.25f},
    {"LinearLight", MixMode::LinearLight, 0.25f, 0.75f, 0.75f},
    {"SoftLightLowTop", MixMode::SoftLight, 0.25f, 0.25f, 0.15625f},
    {"SoftLightHighTop", MixMode::SoftLight, 0.25f, 0.75f, 0.375f},
    {"HardLightLowTop", MixMode::HardLight, 0.5f, 0.25f, 0.25f},
    {"HardLightHighTop", MixMode::HardLight, 0.5f, 0.75f, 0.75f},
    {"VividLightLowTop", MixMode::VividLight, 0.75f, 0.25f, 0.5f},
    {"VividLightZeroTopIsGuarded", MixMode::VividLight, 0.75f, 0.0f, 0.0f},
    {"VividLightHighTop", MixMode::VividLight, 0.25f, 0.75f, 0.5f},
    {"VividLightTopOneIsGuarded", MixMode::VividLight, 0.25f, 1.0f, 1.0f},
    {"PinLightLowTop", MixMode::PinLight, 0.75f, 0.25f, 0.5f},
    {"PinLightHighTop", MixMode::PinLight, 0.25f, 0.75f, 0.5f},
    {"HardMixBelowHalf", MixMode::HardMix, 0.25f, 0.25f, 0.0f},
    {"HardMixAboveHalf", MixMode::HardMix, 0.75f, 0.75f, 1.0f},
    {"Exclusion", MixMode::Exclusion, 0.5f, 0.5f, 0.5f},
};

class Blend : public ::testing::TestWithParam<BlendCase> {};

TEST_P(Blend, OneChannelAndThroughTheEvaluator) {
    const BlendCase& c = GetParam();
    EXPECT_FLOAT_EQ(blendChannel(c.mode, c.bottom, c.top), c.expected);
    MixMapSettings s;
    s.mode = c.mode;
    // The table holds results for linear values, so the gamma space must be off.
    s.mixInSRgb = false;
    // The evaluator takes the amount, the top and then the bottom, the reverse of the table's
    // layer order. An amount of 1 leaves the pure blend.
    const MixMapEvaluator mix(s, grey(1.0f), grey(c.top), grey(c.bottom));
    const RgbAlpha color = mix.evalColor(Context(), nullptr);
    EXPECT_FLOAT_EQ(color.r, c.expected);
    EXPECT_FLOAT_EQ(color.b, c.expected);
    EXPECT_EQ(color.a, 1.0f);
    // The tolerance grows with the value: Divide's 250 is allowed 0.0025.
    EXPECT_NEAR(mix.evalMono(Context(), nullptr).value, c.expected, 1e-5f * std::max(1.0f, c.expected));
}

INSTANTIATE_TEST_SUITE_P(Cases, Blend, ::testing::ValuesIn(kBlendCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MixModes, NamesAndGammaSpaceRows) {
    EXPECT_STREQ(mixModeName(MixMode::Add), "add");
    EXPECT_STREQ(mixModeName(MixMode::VividLight), "vivid_light");
    EXPECT_STREQ(mixModeName(MixMode::Exclusion), "exclusion");
    int inGamma = 0;
    for (int32_t m = 0; m < kMixModeCount; ++m) {
        // The cast relies on the modes being numbered from 0 without gaps.
        inGamma += blendsInGammaSpace(MixMode(m)) ? 1 : 0;
    }
    // This leaves five modes outside the gamma space: Divide, and the four compared in
    // GammaSpaceChangesOnlyItsModes. A new mode may change the count.
    EXPECT_EQ(inGamma, 16);
    EXPECT_FALSE(blendsInGammaSpace(MixMode::Divide));
    EXPECT_TRUE(blendsInGammaSpace(MixMode::Gamma));
}

RgbAlpha mixColor(MixMode mode, bool inSRgb, float mixAmount, float bottom, float top) {
    MixMapSettings s;
    s.mode = mode;
    s.mixInSRgb = inSRgb;
    return MixMapEvaluator(s, grey(mixAmount), grey(top), grey(bottom)).evalColor(Context(), nullptr);
}

TEST(MixMaps, GammaSpaceChangesOnlyItsModes) {
    for (const MixMode mode : {MixMode::Multiply, MixMode::Minimum, MixMode::Maximum, MixMode::Mix}) {
        // The comparison is exact because these modes must skip the conversion; a trip to the
        // gamma space and back could leave rounding errors.
        EXPECT_EQ(mixColor(mode, true, 1, 0.3f, 0.6f).g, mixColor(mode, false, 1, 0.3f, 0.6f).g) << mixModeName(mode);
    }
    // Add in the gamma space: (0.25^(1/2.2) + 0.25^(1/2.2))^2.2, approximately.
    const float expected = std::pow(2.0f * std::pow(0.25f, 1.0f / 2.2f), 2.2f);
    // The expected value is about 1.149, against 0.5 for a linear add. The tolerance leaves room
    // for an approximate power function.
    EXPECT_NEAR(mixColor(MixMode::Add, true, 1, 0.25f, 0.25f).r, expected, 2e-3f);
    // The default data: black over black is black, alpha 1.
    const MixMapEvaluator defaults(MixMapSettings{}, grey(1.0f), grey(0.0f), grey(0.0f));
    expectColor(defaults.evalColor(Context(), nullptr), 0, 0, 0, 1, 1e-4f);
}

TEST(MixMaps, MixAmountBlendsBackToTheBottom) {
    // In Mix mode the blend result is the top itself, so the weights show directly: 0.6 + 0.1 =
    // 0.7.
    const RgbAlpha c = mixColor(MixMode::Mix, false, 0.25f, 0.8f, 0.4f);
    EXPECT_FLOAT_EQ(c.r, 0.75f * 0.8f + 0.25f * 0.4f);
    // The amount is clamped to [0, 1].
    EXPECT_FLOAT_EQ(mixColor(MixMode::Mix, false, 3.0f, 0.8f, 0.4f).r, 0.4f);
    EXPECT_FLOAT_EQ(mixColor(MixMode::Mix, false, -1.0f, 0.8f, 0.4f).r, 0.8f);
}

struct CurveCase {
    float x, shaped;
};

TEST(MixMaps, MixingCurve) {
    MixMapSettings s;
    s.mixingCurveEnable = true;
    const MixMapEvaluator mix(s, grey(0), grey(0), grey(0));
    // The default curve rises from 0 at 0.3 to 1 at 0.7 as t^2(3 - 2t). For 0.4, t = 0.1 / 0.4 =
    // 0.25 and the result is 0.0625 x 2.5 = 0.15625.
    for (const CurveCase c : {CurveCase{0.5f, 0.5f}, {0.2f, 0.0f}, {0.7f, 1.0f}, {0.4f, 0.15625f}, {0.3f, 0.0f}}) {
        EXPECT_FLOAT_EQ(mix.shapeMixAmount(c.x), c.shaped) << c.x;
    }
    // Positions the wrong way round make a step at the bottom position.
    s.mixingCurveTopSaturationPosition = 0.2f;
    s.mixingCurveBottomSaturationPosition = 0.6f;
    const MixMapEvaluator step(s, grey(0), grey(0), grey(0));
    // 0.59 is well past the top position of 0.2 and must still give 0.
    EXPECT_EQ(step.shapeMixAmount(0.59f), 0.0f);
    EXPECT_EQ(step.shapeMixAmount(0.6f), 1.0f);
    // Off: the amount passes through.
    EXPECT_EQ(MixMapEvaluator(MixMapSettings{}, grey(0), grey(0), grey(0)).shapeMixAmount(0.4f), 0.4f);
}

TEST(MixMaps, LayerAdjustmentsAndTheBottomsAlpha) {
    MixMapSettings s;
    s.bottomContrast = 0.5f;
    s.mixInSRgb = false;
    const auto bottom = fixed(RgbAlpha{0, 0, 0, 0.3f});
    const auto top = fixed(RgbAlpha{1, 1, 1, 0.9f});
    const MixMapEvaluator mix(s, grey(0.0f), slotOf(top), slotOf(bottom));
    // An amount of 0 leaves the bottom, but only after its own adjustment: 0 x 1 + 0.5 = 0.5, with
    // the contrast added after the multiplier.
    expectColor(mix.evalColor(Context(), nullptr), 0.5f, 0.5f, 0.5f, 0.3f);
    EXPECT_EQ(mix.evalMono(Context(), nullptr).alpha, 0.3f);
    s.topMultiplier = 0.5f;
    s.topContrast = 0.25f;
    const MixMapEvaluator full(s, grey(1.0f), slotOf(top), slotOf(bottom));
    // add: (0 x 1 + 0.5) + (1 x 0.5 + 0.25); alpha still the bottom's
    expectColor(full.evalColor(Context(), nullptr), 1.25f, 1.25f, 1.25f, 0.3f);
}

TEST(MixMaps, BumpFollowsTheBlendOfTheInputBumps) {
    MixMapSettings s;
    s.mixInSRgb = false;
    s.uvwChannel = 2;
    const auto top = fixed(RgbAlpha{0.25f, 0.25f, 0.25f, 1}, Dir(1, 0, 0));
    const auto bottom = fixed(RgbAlpha{0.25f, 0.25f, 0.25f, 1}, Dir(0, 3, 0));
    const MixMapEvaluator mix(s, grey(1.0f), slotOf(top), slotOf(bottom));
    Context context;
    // The footprint has to be set on the channel chosen by uvwChannel above. Its u and v steps
    // differ, so each difference must be divided by its own step.
    context.setDUvw(2, Dir(0.01f, 0.02f, 0));
    // Tangents of length 2 show that they are normalised; used at full length they would give a
    // bump of 2 and 6.
    context.bumpBase = Matrix33(Float4(2, 0, 0, 0), Float4(0, 2, 0, 0), Float4(0, 0, 1, 0));
    const Dir bump = mix.evalBump(context, nullptr);
    // add: the sum of the two bumps, along the normalised tangents
    EXPECT_NEAR(bump[0], 1.0f, 1e-3f);
    EXPECT_NEAR(bump[1], 3.0f, 1e-3f);
    EXPECT_NEAR(bump[2], 0.0f, 1e-6f);
    // A zero footprint uses the floor 1e-6 and stays finite.
    context.setDUvw(2, Dir(0, 0, 0));
    EXPECT_TRUE(std::isfinite(mix.evalBump(context, nullptr)[0]));
}

TEST(MixMaps, SlopeMomentsAreHalfOfEachLayer) {
    const auto top = fixed(RgbAlpha{}, Dir(), {Float4(2, 4, 6, 8), Float4(1, 1, 1, 1)});
    // The amount of 0.3 has no influence here: each layer counts half. The plain grey bottom adds
    // no slopes, so half of the top's values remain.
    const MixMapEvaluator mix(MixMapSettings{}, grey(0.3f), slotOf(top), grey(1.0f));
    const NormalFilteringData m = mix.evalSlopeMoments(Context(), nullptr);
    EXPECT_TRUE(m.slopes == Float4(1, 2, 3, 4));
    EXPECT_TRUE(m.moments == Float4(0.5f));
}

TEST(MixMaps, ModeOutsideItsItemsIsRefusedWhenBuilt) {
    MixMapSettings s;
    // Valid modes run from 0 to 20, so 21 and the -1 below lie just outside on either side.
    s.mode = MixMode(21);
    const auto mix = MixMapEvaluator::create(s, grey(1), grey(0), grey(0));
    ASSERT_FALSE(mix.hasValue());
    EXPECT_EQ(mix.error(), String(u"The mix map's \"mode\" holds 21, which is no Mode item."));
    s.mode = MixMode(-1);
    EXPECT_FALSE(MixMapEvaluator::create(s, grey(1), grey(0), grey(0)).hasValue());
    // Shows that the check lets valid settings through and does not refuse everything.
    EXPECT_TRUE(MixMapEvaluator::create(MixMapSettings{}, grey(1), grey(0), grey(0)).hasValue());
}

} // namespace
} // namespace Norix
