// Bump conversion: the shifting shade context, the finite differences with
// and without a mapper, the fallback step, and the converter's evaluator.

#include <gtest/gtest.h>

#include <cmath>

#include "MapTestSupport.h"
#include "Tintwork/maps/BumpConverterMap.h"

namespace Norix {
namespace {

using namespace MapTest;

TEST(BumpConverterShadeContext, ShiftsThePointAndNegates) {
    Context host;
    host.setPosition(PrecisePos{1, 2, 3}, PrecisePos{10, 20, 30})
        .setRay(PrecisePos{}, Dir(0, 0, 1))
        .setUvw(4, Pos(0.5f, 0.5f, 0))
        .setUnprojector([](const PrecisePos&) { return Vector2{100.0f, 50.0f}; });
    host.setObjectTransform(AffineTm(Float4(2, 0, 0, 7), Float4(0, 3, 0, 7), Float4(0, 0, 4, 7)));
    BumpConverterShadeContext shifted(host);
    shifted.uvwOffset = Float4(0.1f, -0.2f, 0, 0);
    shifted.positionOffset = Float4(1, 1, 1, 0);
    shifted.rayDirectionOffset = Float4(1, 0, 0, 0);
    shifted.screenOffset = Vector2{2.0f, 0.0f};

    EXPECT_EQ(shifted.getPosition(false).x, 2.0);
    // Object space: the offset through the linear part only.
    EXPECT_EQ(shifted.getPosition(true).y, 23.0);
    // 30 + 4 x 1 = 34 and, for y, 20 + 3 x 1 = 23. Adding the translation of 7 as well would give
    // 41 and 30, wrong for an offset.
    EXPECT_EQ(shifted.getPosition(true).z, 34.0);
    EXPECT_NEAR(shifted.getUvw(4)[1], 0.3f, 1e-6f);
    // The footprint reported is the size of the offset without its sign, so -0.2 gives 0.2.
    EXPECT_NEAR(shifted.getDUvw(4)[1], 0.2f, 1e-6f);
    EXPECT_EQ(shifted.getDUvw(4)[0], 0.1f);
    const Dir d = shifted.getRay().direction;
    // (0, 0, 1) + (1, 0, 0) is normalised again, leaving the square root of 0.5 in x and z.
    EXPECT_NEAR(d[0], std::sqrt(0.5f), 1e-6f);
    EXPECT_NEAR(d[2], std::sqrt(0.5f), 1e-6f);
    EXPECT_EQ(shifted.unprojectPoint(NONE, IShadeContext::UnprojectPoint::Standard).x, 102.0f);

    // Flips the offsets in place, so one context can serve both sides of a central difference.
    // Position, uvw and screen point move to the other side, 1 - 1 = 0, 0.5 - 0.1 = 0.4 and 100 -
    // 2 = 98, while the footprint stays positive.
    shifted.negateOffsets();
    EXPECT_EQ(shifted.getPosition(false).x, 0.0);
    EXPECT_NEAR(shifted.getUvw(4)[0], 0.4f, 1e-6f);
    EXPECT_NEAR(shifted.getDUvw(4)[1], 0.2f, 1e-6f);
    EXPECT_EQ(shifted.unprojectPoint(NONE, IShadeContext::UnprojectPoint::Standard).x, 98.0f);
    // Everything else comes from the wrapped context.
    EXPECT_EQ(shifted.getContextType(), IShadeContext::kSurfaceHit);
}

// One parameter set for the ramp test; the name becomes part of the test's name.
struct StepCase {
    const char* name;
    Dir footprint;
    float blurring;
    float multiplier;
};

// A ramp in u: whatever the step, the central difference divided by the
// same step is -2 along the u tangent, scaled by 0.01 x multiplier.
const StepCase kStepCases[] = {
    {"FootprintStep", Dir(0.01f, 0.01f, 0), 1.0f, 1.0f},
    {"ZeroFootprintFallsBackToANegativeStep", Dir(0, 0, 0), 1.0f, 1.0f},
    {"BlurringWidensTheStepOnly", Dir(0.01f, 0.01f, 0), 3.0f, 1.0f},
    {"MultiplierScales", Dir(0.01f, 0.02f, 0.03f), 1.0f, 5.0f},
};

class FiniteDifference : public ::testing::TestWithParam<StepCase> {};

TEST_P(FiniteDifference, RampGivesTheScaledGradient) {
    const StepCase& c = GetParam();
    Context context;
    context.uv(0.3f, 0.6f).setDUvw(0, c.footprint).setPixelToWorld(2.0f);
    const UvwRampEvaluator ramp;
    const Dir bump = finiteDifferenceBump(context, ramp, 0, c.multiplier, c.blurring, nullptr, 1.0f);
    // The ramp has slope 1, so the values at u + h and u - h differ by 2h; divided by h, negated
    // and scaled by 0.01 this is -0.02, or -0.1 for a multiplier of 5. A negative h cancels out,
    // which is why the fallback step gives the same result.
    EXPECT_NEAR(bump[0], -0.02f * c.multiplier, 1e-4f * c.multiplier);
    EXPECT_NEAR(bump[1], 0.0f, 1e-6f);
    EXPECT_NEAR(bump[2], 0.0f, 1e-6f);
}

// GoogleTest requires these suffixes to be unique and free of spaces and punctuation, so the case
// names are written as single words.
INSTANTIATE_TEST_SUITE_P(Cases, FiniteDifference, ::testing::ValuesIn(kStepCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FiniteDifferenceBump, MapperFootprintDividesAndBlurringScalesTheResult) {
    Context context;
    context.uv(0.3f, 0.6f).setDUvw(0, Dir(0.01f, 0.01f, 0)).setPixelToWorld(1.0f);
    const UvwRampEvaluator ramp;
    const UvMapperEvaluation mapper = uvwMapper(); // footprint: half the uvw footprint times the pixel size
    const Dir one = finiteDifferenceBump(context, ramp, 0, 1.0f, 1.0f, &mapper, 1.0f);
    const Dir two = finiteDifferenceBump(context, ramp, 0, 1.0f, 2.0f, &mapper, 1.0f);
    // The sampled values differ by 2 x 0.01 = 0.02, but the divisor is the mapper's footprint, 0.5
    // x 0.01 x 1 = 0.005. That makes 4, and -0.04 after scaling.
    EXPECT_NEAR(one[0], -0.04f, 1e-4f);
    // Blurring widens the sampling step but not the divisor, so the result doubles; without a
    // mapper both change together and it cancels.
    EXPECT_NEAR(two[0], 2.0f * one[0], 1e-4f);
    // The divisor shrinks the mapper's footprint.
    const Dir divided = finiteDifferenceBump(context, ramp, 0, 1.0f, 1.0f, &mapper, 4.0f);
    // A divisor of 4 reduces the footprint to 0.00125, and dividing by it makes the bump four
    // times as strong.
    EXPECT_NEAR(divided[0], 4.0f * one[0], 1e-3f);
}

TEST(FiniteDifferenceBump, FollowsTheTangentFrameAndSkipsTinySteps) {
    Context context;
    context.uv(0.3f, 0.6f).setDUvw(0, Dir(0.01f, 0.01f, 0)).setPixelToWorld(1.0f);
    // Columns: u tangent along y (length 2, normalised), v tangent along x.
    context.bumpBase = Matrix33(Float4(0, 1, 0, 0), Float4(2, 0, 0, 0), Float4(0, 0, 1, 0));
    const UvwRampEvaluator ramp;
    const Dir bump = finiteDifferenceBump(context, ramp, 0, 1.0f, 1.0f, nullptr, 1.0f);
    EXPECT_NEAR(bump[0], 0.0f, 1e-6f);
    // The tangent of length 2 must not double the bump: -0.02 as with a unit tangent, now along y.
    EXPECT_NEAR(bump[1], -0.02f, 1e-4f);
    // A pixel size of 0 gives no step on any axis: a zero bump, no NaN.
    context.setPixelToWorld(0.0f);
    const Dir none = finiteDifferenceBump(context, ramp, 0, 1.0f, 1.0f, nullptr, 1.0f);
    EXPECT_EQ(none[0], 0.0f);
    EXPECT_EQ(none[1], 0.0f);
}

TEST(BumpConverterEvaluator, PassesItsSourceThroughAndConvertsItsMono) {
    const auto source = makeSharedPtr<UvwRampEvaluator>();
    // The 2 is the multiplier, which acts on the bump alone: -0.02 x 2 = -0.04, while colour and
    // mono pass unchanged.
    const BumpConverterEvaluator converter(ColorOrMapEvaluator(Rgb{}, source), BumpConverterSettings{0, 2.0f, 1.0f});
    EXPECT_FALSE(converter.constant());
    Context context;
    context.uv(0.3f, 0.6f).setDUvw(0, Dir(0.01f, 0.01f, 0)).setPixelToWorld(1.0f);
    expectColor(converter.evalColor(context, nullptr), 0.3f, 0.6f, 0.0f, 1.0f);
    EXPECT_EQ(converter.evalMono(context, nullptr).value, 0.3f);
    EXPECT_NEAR(converter.evalBump(context, nullptr)[0], -0.04f, 1e-4f);
}

TEST(BumpConverterEvaluator, ConstantSourceIsConstantWithAZeroBump) {
    // There is no map behind this input, only a colour, so the result is known without a context.
    // Its mono is the mean (0.2 + 0.4 + 0.6) / 3 = 0.4.
    const BumpConverterEvaluator converter(ColorOrMapEvaluator(Rgb{0.2f, 0.4f, 0.6f}), BumpConverterSettings{});
    const Optional<MapConstant> constant = converter.constant();
    ASSERT_TRUE(constant);
    expectColor(constant->color, 0.2f, 0.4f, 0.6f, 1.0f);
    EXPECT_NEAR(constant->mono.value, 0.4f, 1e-6f);
    Context context;
    context.setDUvw(0, Dir(0.01f, 0.01f, 0)).setPixelToWorld(1.0f);
    // Both samples are identical, so their difference is exactly 0 and the checks need no
    // tolerance.
    const Dir bump = converter.evalBump(context, nullptr);
    EXPECT_EQ(bump[0], 0.0f);
    EXPECT_EQ(bump[1], 0.0f);
    EXPECT_EQ(bump[2], 0.0f);
}

} // namespace
} // namespace Norix
