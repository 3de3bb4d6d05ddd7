// The fractal map: escape counts of the three types, the Mandelbrot
// interior tests and when the power counts as 2, the iteration limit, the
// rejected coordinate and the refusal of a type outside its items.

#include <gtest/gtest.h>

#include <string>

#include "MapTestSupport.h"
#include "Tintwork/maps/FractalMap.h"

namespace Norix {
namespace {

using MapTest::surfaceAt;

// For settings that create accepts: a refusal only records a failure here and value() is still
// called on the result, so a test that expects an error has to call create itself.
SharedPtr<const FractalMapEvaluator> make(const FractalMapSettings& settings) {
    Expected<SharedPtr<const FractalMapEvaluator>, String> e = FractalMapEvaluator::create(settings);
    EXPECT_TRUE(e.hasValue());
    return e.value();
}

// One point and its expected result. The Mandelbrot points map to c = (4u - 2, 4v - 2), so (0.25,
// 0.5) is c = (-1, 0). The expected t is the escape count divided by the iteration limit, and 1
// means the limit was reached.
struct ValueCase {
    const char* name;
    FractalType type;
    float s; // "mandelrect_s"
    float u, v;
    float t;
};

// Counts worked out in single precision, over the default limit of 100.
const ValueCase kValues[] = {
    {"CardioidCentre", FractalType::Mandelbrot, 2.0f, 0.5f, 0.5f, 1.0f},
    {"PeriodTwoBulb", FractalType::Mandelbrot, 2.0f, 0.25f, 0.5f, 1.0f},
    {"EscapesAtOnce", FractalType::Mandelbrot, 2.0f, 0.0f, 0.0f, 0.0f},
    {"FourteenSteps", FractalType::Mandelbrot, 2.0f, 0.3f, 0.55f, 0.14f},
    {"SixSteps", FractalType::Mandelbrot, 2.0f, 0.2f, 0.6f, 0.06f},
    {"RealAxisInside", FractalType::Mandelbrot, 2.0f, 0.1f, 0.5f, 1.0f},
    {"JuliaFiftyEight", FractalType::Julia, 2.0f, 0.7f, 0.5f, 0.58f},
    {"JuliaSix", FractalType::Julia, 2.0f, 0.65f, 0.6f, 0.06f},
    {"JuliaEscapesAtOnce", FractalType::Julia, 2.0f, 0.0f, 0.0f, 0.0f},
    // Folded to (2, 2), scaled to (0, 0), then cycling through c: never escapes.
    {"MandelrectCycle", FractalType::Mandelrect, 2.0f, 0.0f, 0.0f, 1.0f},
    {"MandelrectLargeScale", FractalType::Mandelrect, 99.0f, 0.0f, 0.0f, 0.0f},
};

class FractalValue : public ::testing::TestWithParam<ValueCase> {};

// Only the type and the scale are set, so the limit stays at 100. SixSteps takes c = (-1.2, 0.4):
// counting from c itself, six orbit values stay within radius 2 and the seventh, near (-0.63,
// -2.5), leaves it, which gives 6 / 100 = 0.06.
TEST_P(FractalValue, CountsIterations) {
    const ValueCase& c = GetParam();
    FractalMapSettings settings;
    settings.type = c.type;
    settings.mandelrectS = c.s;
    const SharedPtr<const FractalMapEvaluator> e = make(settings);
    const Zuno::HostShadeContext context = surfaceAt(c.u, c.v, 0.0f, 0);
    EXPECT_FLOAT_EQ(*e->value(context), c.t);
    // An accepted point is opaque grey even at count 0, so alpha tells it apart from a rejected
    // coordinate. The evaluations run without a map cache.
    EXPECT_EQ(e->evalColor(context, nullptr), (RgbAlpha{c.t, c.t, c.t, 1.0f}));
    EXPECT_EQ(e->evalMono(context, nullptr), (MonoAlpha{c.t, 1.0f}));
}

// The case name becomes part of the test name, so each name must be unique and hold only letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Values, FractalValue, ::testing::ValuesIn(kValues),
                         [](const auto& info) { return std::string(info.param.name); });

// Pins the tolerance from both sides: 2.0005 must be taken as 2 and 2.002 must not, so the
// threshold lies somewhere between 0.0005 and 0.002 away from 2.
TEST(FractalMap, PowerNearTwoCountsAsTwo) {
    FractalMapSettings two;
    FractalMapSettings near = two;
    near.mandelbrotPower = 2.0005f;
    FractalMapSettings general = two;
    general.mandelbrotPower = 2.002f;
    const SharedPtr<const FractalMapEvaluator> a = make(two), b = make(near), c = make(general);
    EXPECT_TRUE(b->isPowerTwo());
    EXPECT_FALSE(c->isPowerTwo());
    int32_t differing = 0;
    for (int32_t i = 0; i <= 40; ++i) {
        for (int32_t j = 0; j <= 40; ++j) {
            const float u = float(i) / 40.0f, v = float(j) / 40.0f;
            // Exact equality, not a near match: a power taken as 2 has to give the very same
            // counts on the 41 x 41 grid, both borders included.
            EXPECT_EQ(a->valueAt(u, v), b->valueAt(u, v));
            differing += a->valueAt(u, v) != c->valueAt(u, v);
        }
    }
    // One differing point is enough, since points that escape at once or never escape can agree
    // for both powers. Without this check the test would also pass if the power had no effect on
    // the result.
    EXPECT_GT(differing, 0);
}

// With a limit of 1 the count can only be 0 or 1 and is divided by 1, so a fraction would mean
// that the count and the divisor use different limits. Checked on a 21 x 21 grid for each of the
// three types.
TEST(FractalMap, OneIterationGivesOnlyZeroAndOne) {
    FractalMapSettings settings;
    settings.iterations = 1;
    for (FractalType type : {FractalType::Mandelbrot, FractalType::Mandelrect, FractalType::Julia}) {
        settings.type = type;
        const SharedPtr<const FractalMapEvaluator> e = make(settings);
        for (int32_t i = 0; i <= 20; ++i) {
            for (int32_t j = 0; j <= 20; ++j) {
                const float t = e->valueAt(float(i) / 20.0f, float(j) / 20.0f);
                EXPECT_TRUE(t == 0.0f || t == 1.0f) << t;
            }
        }
    }
}

// Only u leaves the unit range (1.5, with v at 0.5), so the wrap mode of u alone has to reject the
// point. The value is then empty, colour and mono have alpha 0, and the bump is the default
// direction.
TEST(FractalMap, NoTilingRejectsWithTransparentBlack) {
    FractalMapSettings settings;
    UvMapperSettings uvMapper;
    uvMapper.mapping.wrapU = UvWrapMode::NoTiling;
    settings.uvMapper = uvMapper;
    const SharedPtr<const FractalMapEvaluator> e = make(settings);
    const Zuno::HostShadeContext outside = surfaceAt(1.5f, 0.5f, 0.0f, 0);
    EXPECT_FALSE(e->value(outside));
    EXPECT_EQ(e->evalColor(outside, nullptr), (RgbAlpha{0, 0, 0, 0}));
    EXPECT_EQ(e->evalMono(outside, nullptr), (MonoAlpha{0, 0}));
    EXPECT_EQ(e->evalBump(outside, nullptr), Dir());
}

// Calls create directly because make would go on to read a value that does not exist. The
// assertion stops the test before error() is read from a result that succeeded, and the message
// must quote the stored number.
TEST(FractalMap, RefusesATypeOutsideItsItems) {
    FractalMapSettings settings;
    settings.type = FractalType(3);
    Expected<SharedPtr<const FractalMapEvaluator>, String> e = FractalMapEvaluator::create(settings);
    ASSERT_FALSE(e.hasValue());
    EXPECT_EQ(e.error(), String(u"The fractal map's \"type\" holds 3, which is no Type item."));
}

TEST(FractalMap, IterationsOutsideTheirLimitsAreBounded) {
    FractalMapSettings settings;
    settings.iterations = 0;
    EXPECT_EQ(make(settings)->valueAt(0.5f, 0.5f), 1.0f);
    // Held to 1: c = (-0.8, 0.2) survives its first step, 1 / 1, not 1 / 0.
    for (const int32_t stored : {0, -5}) {
        settings.iterations = stored;
        // The same point takes 14 steps under the default limit and gives 0.14 there; with the
        // limit held to 1 it reaches the limit and gives 1.
        EXPECT_EQ(make(settings)->valueAt(0.3f, 0.55f), 1.0f) << stored;
    }
    settings.iterations = 2000000000; // held to 999: a point costs at most 999 steps
    settings.type = FractalType::Julia;
    // The point has to escape for the bound to show: 298 steps over 999 is about 0.298, while
    // dividing by the stored two billion would give nearly 0. A point that never escapes would
    // give 1 under either limit.
    EXPECT_FLOAT_EQ(make(settings)->valueAt(0.75f, 0.55f), 298.0f / 999.0f);
}

} // namespace
} // namespace Norix
