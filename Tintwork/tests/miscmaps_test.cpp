// The small procedural maps: checker board and its soft edges, falloff
// modes, Fresnel weights, front/back sides, select and ray-switcher choices,
// and colour math.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "MapTestSupport.h"
#include "Tintwork/maps/MiscMaps.h"

namespace Norix {
namespace {

using namespace MapTest;

// Comparisons such as less-than are false for NaN, so the side it falls on depends on how a
// condition is written. The rows that use it pin that side.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// ---- checker ----------------------------------------------------------------

CheckerEvaluator defaultChecker(float soften) {
    // Colour 1 is black and colour 2 white, so the evaluated colour equals the weight of colour 2.
    return CheckerEvaluator(uvwMapper(), CheckerMapSettings{soften}, grey(0.0f), grey(1.0f));
}

struct CheckerCase {
    const char* name;
    // Width along u of the ramp between two squares, centred on their edge. With 0.2 the edge at u
    // = 0.5 is blended from 0.4 to 0.6.
    float soften, u, v;
    float color2Weight;
};

// Squares are 0.5 wide, and a point shows colour 2 when floor(2u) + floor(2v) is even. (0.75,
// 0.25) gives 1 + 0, odd, so colour 1. u = -0.25 gives floor(-0.5) = -1, also odd, where cutting
// toward zero would give colour 2. With soften 0.2 the weight at u = 0.45 is 0.5 + 0.05 / 0.2 =
// 0.75.
const CheckerCase kCheckerCases[] = {
    {"OriginSquareIsColor2", 0.0f, 0.25f, 0.25f, 1.0f},
    {"NextSquareInUIsColor1", 0.0f, 0.75f, 0.25f, 0.0f},
    {"DiagonalSquareIsColor2", 0.0f, 0.75f, 0.75f, 1.0f},
    {"NegativeUFollowsTheFloor", 0.0f, -0.25f, 0.25f, 0.0f},
    {"EdgeBelongsToTheSquareAbove", 0.0f, 0.5f, 0.25f, 0.0f},
    {"SoftCentreEqualsSharp", 0.2f, 0.25f, 0.25f, 1.0f},
    {"SoftCentreOfBlackEqualsSharp", 0.2f, 0.75f, 0.25f, 0.0f},
    {"SoftEdgeIsHalfway", 0.2f, 0.5f, 0.25f, 0.5f},
    {"SoftRampBeforeTheEdge", 0.2f, 0.45f, 0.25f, 0.75f},
    {"SoftRampAfterTheEdge", 0.2f, 0.55f, 0.25f, 0.25f},
    {"LargeSoftenFadesToTheAverage", 1000.0f, 0.3f, 0.1f, 0.5f},
    {"NaNSoftenIsSharp", kNaN, 0.75f, 0.25f, 0.0f},
    // A non-finite or huge point reaches no integer conversion; it counts even.
    {"NaNPointShowsColor2", 0.0f, kNaN, 0.25f, 1.0f},
    {"HugePointShowsColor2", 0.0f, 3e9f, 0.25f, 1.0f},
};

class Checker : public ::testing::TestWithParam<CheckerCase> {};

TEST_P(Checker, WeightAndColour) {
    const CheckerCase& c = GetParam();
    const CheckerEvaluator checker = defaultChecker(c.soften);
    EXPECT_NEAR(checker.weightOfColor2(c.u, c.v), c.color2Weight, 1e-5f);
    Context context;
    context.uv(c.u, c.v);
    const float w = c.color2Weight;
    expectColor(checker.evalColor(context, nullptr), w, w, w, 1.0f, 1e-5f);
    const MonoAlpha mono = checker.evalMono(context, nullptr);
    EXPECT_NEAR(mono.value, w, 1e-5f);
    EXPECT_EQ(mono.alpha, 1.0f);
}

// GoogleTest builds the test names from these strings, so they must be unique within the table and
// hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, Checker, ::testing::ValuesIn(kCheckerCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CheckerMaps, SlotMapsAnswerWithTheirAlphaAndAreAskedOnlyWhenNeeded) {
    const auto map1 = fixed(RgbAlpha{1, 0, 0, 0.25f});
    const auto map2 = fixed(RgbAlpha{0, 0, 1, 0.75f});
    const CheckerEvaluator checker(uvwMapper(), CheckerMapSettings{0.2f}, slotOf(map1), slotOf(map2));
    Context context;
    // This is the centre of a colour 1 square: the weight of colour 2 is 0, so the second map must
    // not be evaluated at all.
    expectColor(checker.evalColor(context.uv(0.75f, 0.25f), nullptr), 1, 0, 0, 0.25f);
    EXPECT_EQ(map1->queries, 1);
    EXPECT_EQ(map2->queries, 0);
    // On the edge both are asked and blended, alpha included.
    expectColor(checker.evalColor(context.uv(0.5f, 0.25f), nullptr), 0.5f, 0, 0.5f, 0.5f, 1e-5f);
    // The counters run on from the first lookup. The blended alpha above is 0.5 x 0.25 + 0.5 x
    // 0.75 = 0.5.
    EXPECT_EQ(map1->queries, 2);
    EXPECT_EQ(map2->queries, 1);
}

TEST(CheckerMaps, BumpIsFlatInsideASquareAndNotAcrossASoftEdge) {
    const CheckerEvaluator checker = defaultChecker(0.2f);
    Context context;
    // The bump comes from differences of the mono value over this footprint on channel 0. It is
    // small against the ramp width of 0.2, so the samples around u = 0.47 stay on the ramp.
    context.setPixelToWorld(1.0f).setDUvw(0, Dir(0.01f, 0.01f, 0.0f));
    const Dir inside = checker.evalBump(context.uv(0.25f, 0.25f), nullptr);
    EXPECT_EQ(inside[0], 0.0f);
    EXPECT_EQ(inside[1], 0.0f);
    // On the ramp the mono value falls by 5 per unit of u. The difference
    // spans twice the step and is divided by the mapper's footprint, half
    // the step: the bump is 0.01 x 25 x 4 x 5 along u.
    const Dir edge = checker.evalBump(context.uv(0.47f, 0.25f), nullptr);
    EXPECT_NEAR(edge[0], 5.0f, 1e-2f);
    EXPECT_NEAR(edge[1], 0.0f, 1e-4f);
}

// ---- falloff ----------------------------------------------------------------

struct FalloffCase {
    const char* name;
    FalloffMode mode;
    // Used by the World and Local modes. The View rows take the ray's direction instead.
    Dir axis;
    bool absValue;
    uint8_t contextType;
    Dir normal;
    // Share of the second input; the first gets 1 - weight. It is not limited to [0, 1]: -1 gives
    // the first input a factor of 2.
    float weight;
};

// The weight is the negated dot product of this direction, or of the axis, with the normal. A
// normal of +z therefore gives 1.
const Dir kHeadOnRay(0, 0, -1);

// The normal (0.8660254, 0, 0.5) lies 60 degrees off the z axis, a cosine of 0.5. The World axis
// (0, 0, 2) keeps its length and gives 2 x 0.5 = 1.
const FalloffCase kFalloffCases[] = {
    {"ViewHeadOnIsAway", FalloffMode::View, Dir(0, 0, 1), true, 38, Dir(0, 0, 1), 1.0f},
    {"ViewGrazingIsFacing", FalloffMode::View, Dir(0, 0, 1), true, 38, Dir(1, 0, 0), 0.0f},
    {"ViewAt60Degrees", FalloffMode::View, Dir(0, 0, 1), true, 38, Dir(0.8660254f, 0, 0.5f), 0.5f},
    {"NoAbsoluteValueExtrapolates", FalloffMode::View, Dir(0, 0, 1), false, 38, Dir(0, 0, -1), -1.0f},
    {"NoAbsoluteValueFrontSide", FalloffMode::View, Dir(0, 0, 1), false, 38, Dir(0, 0, 1), 1.0f},
    {"EnvironmentLookupIsFacing", FalloffMode::View, Dir(0, 0, 1), true, 93, Dir(0, 0, 1), 0.0f},
    {"WorldAxisIsNotNormalised", FalloffMode::World, Dir(0, 0, 2), true, 38, Dir(0.8660254f, 0, 0.5f), 1.0f},
    {"WorldUnitAxis", FalloffMode::World, Dir(0, 0, 1), true, 38, Dir(0.8660254f, 0, 0.5f), 0.5f},
    {"LocalAxisIsNormalisedAfterTheTransform", FalloffMode::Local, Dir(0, 0, 2), true, 38,
     Dir(0.8660254f, 0, 0.5f), 0.5f},
};

class Falloff : public ::testing::TestWithParam<FalloffCase> {};

TEST_P(Falloff, WeightAndBlend) {
    const FalloffCase& c = GetParam();
    Context context;
    context.setContextType(c.contextType).setRay(PrecisePos{}, kHeadOnRay).setNormal(c.normal);
    // The scale by 3 shows when the Local axis is normalised. (0, 0, 2) becomes (0, 0, 6), then
    // (0, 0, 1), for a weight of 0.5; normalising before the transform would give 3 x 0.5 = 1.5.
    context.objectMatrix = Matrix33(Float4(3, 0, 0, 0), Float4(0, 3, 0, 0), Float4(0, 0, 3, 0));
    const auto falloff =
        FalloffMapEvaluator::create(FalloffMapSettings{c.mode, c.axis, c.absValue}, grey(1.0f), grey(0.0f));
    ASSERT_TRUE(falloff.hasValue());
    EXPECT_NEAR(falloff.value()->weight(context), c.weight, 1e-5f);
    const float facing = 1.0f - c.weight;
    expectColor(falloff.value()->evalColor(context, nullptr), facing, facing, facing, 1.0f, 1e-5f);
    EXPECT_NEAR(falloff.value()->evalMono(context, nullptr).value, facing, 1e-5f);
}

INSTANTIATE_TEST_SUITE_P(Cases, Falloff, ::testing::ValuesIn(kFalloffCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FalloffMaps, LocalAxisTurnsByTheHostsObjectToWorldTransform) {
    // The host's own context: object x lies along world y, and the object
    // sits away from the origin. Its inverse would turn x to world -y, and a
    // transposed matrix likewise; the translation must not enter a direction.
    Zuno::HostShadeContext context;
    context.setContextType(IShadeContext::kSurfaceHit).setRay(PrecisePos{}, kHeadOnRay).setNormal(Dir(0, 1, 0));
    // Each Float4 is a row with the translation last. Object x picks the first column, (0, 1, 0);
    // with the translation added it would be (7, -2, 2).
    context.setObjectToWorld(AffineTm(Float4(0, -1, 0, 7), Float4(1, 0, 0, -3), Float4(0, 0, 1, 2)));
    // The absolute value is off so that the sign survives: the inverse or the transpose would give
    // +1 instead of -1.
    const auto falloff = FalloffMapEvaluator::create(FalloffMapSettings{FalloffMode::Local, Dir(1, 0, 0), false},
                                                     grey(1.0f), grey(0.0f));
    ASSERT_TRUE(falloff.hasValue());
    EXPECT_NEAR(falloff.value()->weight(context), -1.0f, 1e-6f);
}

TEST(FalloffMaps, AlphaIsOneAndBumpsAndMomentsBlend) {
    // The alpha of 0.2 must not reach the result: blended at the weight of 0.5 it would give 0.6
    // instead of 1.
    const auto away = fixed(RgbAlpha{0, 0, 0, 0.2f}, Dir(1, 0, 0), {Float4(1, 2, 0, 0), Float4(4, 4, 4, 4)});
    const auto falloff = FalloffMapEvaluator::create(FalloffMapSettings{}, grey(1.0f), slotOf(away));
    ASSERT_TRUE(falloff.hasValue());
    Context context;
    context.setRay(PrecisePos{}, kHeadOnRay).setNormal(Dir(0.8660254f, 0, 0.5f));
    expectColor(falloff.value()->evalColor(context, nullptr), 0.5f, 0.5f, 0.5f, 1.0f, 1e-5f);
    EXPECT_NEAR(falloff.value()->evalBump(context, nullptr)[0], 0.5f, 1e-5f);
    const NormalFilteringData m = falloff.value()->evalSlopeMoments(context, nullptr);
    // The plain grey adds no slopes, so half of the second input remains: 0.5 x 2 = 1 here and 0.5
    // x 4 = 2 for the moment.
    EXPECT_NEAR(m.slopes[1], 1.0f, 1e-5f);
    EXPECT_NEAR(m.moments[3], 2.0f, 1e-5f);
}

TEST(FalloffMaps, ModeOutsideItsItemsIsRefusedWhenBuilt) {
    // create returns an error in place of an evaluator, so a bad mode is reported before any point
    // is shaded.
    const auto falloff = FalloffMapEvaluator::create(FalloffMapSettings{FalloffMode(3)}, grey(1), grey(0));
    ASSERT_FALSE(falloff.hasValue());
    EXPECT_EQ(falloff.error(), String(u"The falloff map's \"mode\" holds 3, which is no Mode item."));
    // The per-point evaluator stops on such a mode on a surface, naming the
    // maps' source and line.
    const FalloffMapEvaluator direct(FalloffMapSettings{FalloffMode(3)}, grey(1), grey(0));
    // The constructor, unlike create, accepts the mode, so the stop comes only with the
    // evaluation.
    Context surface;
    try {
        direct.evalColor(surface, nullptr);
        // Reached only when evalColor returns; without it a missing exception would let the test
        // pass.
        ADD_FAILURE() << "mode 3";
    } catch (const std::exception& e) {
        // The text is compared whole, position included, so an edit that moves the stop within the
        // maps' source must update it here.
        EXPECT_STREQ(e.what(), "NORIX_STOP @ Tintwork/maps/MiscMaps(210)");
    }
}

// ---- Fresnel ----------------------------------------------------------------

struct FresnelCase {
    const char* name;
    float ior, cosine, reflectance;
};

// The values follow the dielectric formula averaged over both polarisations. Head on it reduces to
// ((n - 1) / (n + 1))^2, for 1.52 (0.52 / 2.52)^2 = 0.04258. For index 0.5 and cosine 0.1, n^2 - 1
// + cos^2 = 0.25 - 1 + 0.01 is negative, which means total reflection and a result of 1. Index 0
// ends the same way.
const FresnelCase kFresnelCases[] = {
    {"GlassHeadOn", 1.52f, 1.0f, 0.042579f},
    {"GlassGrazingTendsToOne", 1.52f, 0.001f, 0.994236f},
    {"IndexOneIsZero", 1.0f, 0.5f, 0.0f},
    {"TotalInternalReflection", 0.5f, 0.1f, 1.0f},
    {"SignOfTheCosineDoesNotMatter", 1.52f, -1.0f, 0.042579f},
    {"ZeroIndexIsOne", 0.0f, 0.7f, 1.0f},
};

class Fresnel : public ::testing::TestWithParam<FresnelCase> {};

TEST_P(Fresnel, Reflectance) {
    const FresnelCase& c = GetParam();
    // The function takes the cosine first, while the table lists the index first. Both are floats,
    // so the compiler would not notice a swap.
    EXPECT_NEAR(fresnelReflectance(c.cosine, c.ior), c.reflectance, 1e-4f);
}

INSTANTIATE_TEST_SUITE_P(Cases, Fresnel, ::testing::ValuesIn(kFresnelCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FresnelMaps, DefaultsAreNearlyBlackHeadOn) {
    // The reflectance weighs the second input, so black first and white second make the colour the
    // reflectance itself. The default index gives the same value as 1.52 in the table.
    const FresnelEvaluator fresnel(FresnelMapSettings{}, grey(0.0f), grey(1.0f));
    Context context;
    context.setRay(PrecisePos{}, kHeadOnRay).setNormal(Dir(0, 0, 1));
    expectColor(fresnel.evalColor(context, nullptr), 0.042579f, 0.042579f, 0.042579f, 1.0f, 1e-5f);
    // No context-type test: an environment lookup blends the same way.
    context.setContextType(93);
    EXPECT_NEAR(fresnel.evalMono(context, nullptr).value, 0.042579f, 1e-5f);
}

// ---- front/back -------------------------------------------------------------

struct FrontBackCase {
    const char* name;
    bool preview;
    float u;
    uint8_t contextType;
    bool backside;
    bool showsBack;
};

// In the preview u alone decides, with 0.5 already on the back; NaN fails the test for the front
// half and goes to the back too. Outside it only the hit decides. All rows but the last set the
// ignored input to the opposite answer, so reading the wrong one fails the test.
const FrontBackCase kFrontBackCases[] = {
    {"PreviewLeftHalfIsFront", true, 0.49f, 38, true, false},
    {"PreviewRightHalfIsBack", true, 0.5f, 38, false, true},
    {"PreviewNaNIsBack", true, kNaN, 38, false, true},
    {"FrontHit", false, 0.9f, 38, false, false},
    {"BacksideHit", false, 0.1f, 38, true, true},
    {"BacksideWithoutASurfaceIsFront", false, 0.1f, 93, true, false},
};

class FrontBack : public ::testing::TestWithParam<FrontBackCase> {};

TEST_P(FrontBack, ChoosesTheSide) {
    const FrontBackCase& c = GetParam();
    // This input differs from the opaque white front in colour and alpha, so the result shows
    // which one was evaluated and that its alpha is kept.
    const auto back = fixed(RgbAlpha{0, 1, 0, 0.5f});
    const FrontBackMapEvaluator frontBack(grey(1.0f), slotOf(back));
    Context context;
    context.uv(c.u, 0.5f).setContextType(c.contextType).setBacksideHit(c.backside);
    context.uvwOnly = c.preview;
    EXPECT_EQ(frontBack.showsBack(context), c.showsBack);
    const RgbAlpha color = frontBack.evalColor(context, nullptr);
    if (c.showsBack) {
        expectColor(color, 0, 1, 0, 0.5f);
    } else {
        expectColor(color, 1, 1, 1, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, FrontBack, ::testing::ValuesIn(kFrontBackCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- select and ray switcher ------------------------------------------------

TEST(SelectMaps, IndexIsClampedIntoTheList) {
    // The first argument is the number of entries, the second the index asked for.
    EXPECT_EQ(*selectedEntry(3, 1), 1);
    EXPECT_EQ(*selectedEntry(3, 7), 2);
    EXPECT_EQ(*selectedEntry(3, -4), 0);
    // An empty list has nothing to clamp to, so the result is empty and must be checked before it
    // is dereferenced.
    EXPECT_FALSE(selectedEntry(0, 0));
    const SlotEvaluator empty{ColorOrMapEvaluator(kEmptySelectColor)};
    const Context context;
    expectColor(empty.evalColor(context, nullptr), 1, 0, 0, 1);
    EXPECT_NEAR(empty.evalMono(context, nullptr).value, 1.0f / 3.0f, 1e-6f);
    EXPECT_EQ(empty.evalMono(context, nullptr).alpha, 1.0f);
    EXPECT_EQ(empty.evalBump(context, nullptr)[0], 0.0f);
}

struct SwitcherCase {
    const char* name;
    bool preview;
    float u;
    uint8_t rayType;
    int32_t slot;
};

// The preview slot is u x 4 cut toward zero, then wrapped into 0 to 3: 1.0 gives 4 and wraps to 0;
// -0.3 gives -1.2, then -1, then 3, where a floor would lead to 2. 3e9 x 4 does not fit an int32_t
// and must still end in a valid slot. Otherwise the ray type is the slot, 6 wrapping to 2; those
// rows use a u whose preview slot would differ.
const SwitcherCase kSwitcherCases[] = {
    {"PreviewFirstQuarter", true, 0.1f, 3, 0},
    {"PreviewSecondQuarter", true, 0.3f, 3, 1},
    {"PreviewThirdQuarter", true, 0.6f, 3, 2},
    {"PreviewLastQuarter", true, 0.9f, 3, 3},
    {"PreviewOneWrapsToTheFirst", true, 1.0f, 3, 0},
    {"PreviewNegativeStaysInRange", true, -0.3f, 3, 3},
    {"PreviewNaNIsTheFirst", true, kNaN, 3, 0},
    {"PreviewHugeStaysInRange", true, 3e9f, 3, 0},
    {"GlobalIllumination", false, 0.9f, 0, 0},
    {"Reflection", false, 0.9f, 1, 1},
    {"Refraction", false, 0.9f, 2, 2},
    {"CameraRay", false, 0.1f, 3, 3},
    {"UnknownRayTypeStaysInRange", false, 0.1f, 6, 2},
};

class RaySwitcher : public ::testing::TestWithParam<SwitcherCase> {};

TEST_P(RaySwitcher, ChoosesTheSlot) {
    const SwitcherCase& c = GetParam();
    Context context;
    context.uv(c.u, 0.0f);
    context.uvwOnly = c.preview;
    context.rayType = c.rayType;
    EXPECT_EQ(RaySwitcherMapEvaluator::slotIndex(context), c.slot);
    // Slot i holds the grey 0.25 x i, so the value alone tells which input was evaluated.
    const RaySwitcherMapEvaluator switcher({grey(0.0f), grey(0.25f), grey(0.5f), grey(0.75f)});
    EXPECT_NEAR(switcher.evalMono(context, nullptr).value, 0.25f * float(c.slot), 1e-6f);
}

INSTANTIATE_TEST_SUITE_P(Cases, RaySwitcher, ::testing::ValuesIn(kSwitcherCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- colour math ------------------------------------------------------------

struct ColorMathCase {
    const char* name;
    ColorMathMapSettings settings;
    RgbAlpha input;
    RgbAlpha expected;
};

ColorMathMapSettings mathSettings(float mul, bool invert, bool clamp, bool alphaFromRgb, float mulAlpha = 1.0f) {
    ColorMathMapSettings s;
    s.multiplierRgb = Rgb{mul, mul, mul};
    s.multiplierAlpha = mulAlpha;
    s.invert = invert;
    s.clamp = clamp;
    s.alphaFromRgb = alphaFromRgb;
    return s;
}

// Alpha is limited to 1 even with clamp off, while colour then keeps 1.5 and -0.5. Alpha taken
// from the colour is the mean of the resulting channels, (0.3 + 0.6 + 0.9) / 3 = 0.6, and escapes
// that limit: 0.8 x 2 = 1.6 stays.
const ColorMathCase kColorMathCases[] = {
    {"DefaultsPassThroughButClampAlpha", ColorMathMapSettings{}, {0.2f, 1.5f, -0.5f, 1.5f}, {0.2f, 1.5f, -0.5f, 1}},
    {"InvertWhiteKeepsAlpha", mathSettings(1, true, false, false), {1, 1, 1, 0.4f}, {0, 0, 0, 0.4f}},
    {"NoClampLeavesTheRange", mathSettings(2, false, false, false), {0.8f, 0.8f, 0.8f, 1}, {1.6f, 1.6f, 1.6f, 1}},
    {"ClampLimitsToOne", mathSettings(2, false, true, false), {0.8f, 0.8f, 0.8f, 1}, {1, 1, 1, 1}},
    {"AlphaFromClampedRgb", mathSettings(1, false, true, true), {0.3f, 0.6f, 0.9f, 0.1f}, {0.3f, 0.6f, 0.9f, 0.6f}},
    {"AlphaFromUnclampedRgbCanExceedOne", mathSettings(2, false, false, true), {0.8f, 0.8f, 0.8f, 1},
     {1.6f, 1.6f, 1.6f, 1.6f}},
    {"AlphaMultiplier", mathSettings(1, false, false, false, 0.5f), {0.1f, 0.2f, 0.3f, 0.8f}, {0.1f, 0.2f, 0.3f, 0.4f}},
};

class ColorMath : public ::testing::TestWithParam<ColorMathCase> {};

TEST_P(ColorMath, Colour) {
    const ColorMathCase& c = GetParam();
    const auto input = fixed(c.input);
    const ColorMathMapEvaluator math(c.settings, slotOf(input));
    const RgbAlpha& e = c.expected;
    expectColor(math.evalColor(Context(), nullptr), e.r, e.g, e.b, e.a, 1e-5f);
    // A map in the slot may vary from point to point, so no constant may be reported, even though
    // this one returns a fixed colour.
    EXPECT_FALSE(math.constant());
}

INSTANTIATE_TEST_SUITE_P(Cases, ColorMath, ::testing::ValuesIn(kColorMathCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ColorMathMaps, PlainColourInputIsConstant) {
    ColorMathMapSettings s;
    // The constant is added after the multiplication: red is 0.5 x 2 + 0.1 = 1.1, where adding
    // first would give 1.2.
    s.multiplierRgb = Rgb{2, 1, 0.5f};
    s.additiveConstant = Rgb{0.1f, 0.1f, 0.1f};
    const ColorMathMapEvaluator math(s, ColorOrMapEvaluator(Rgb{0.5f, 0.5f, 0.5f}));
    const Optional<MapConstant> constant = math.constant();
    ASSERT_TRUE(constant);
    expectColor(constant->color, 1.1f, 0.6f, 0.35f, 1.0f, 1e-6f);
    const MonoAlpha mono = math.evalMono(Context(), nullptr);
    EXPECT_EQ(constant->mono.value, mono.value);
    // (0.5 x mean multiplier) + mean constant
    EXPECT_NEAR(mono.value, 0.5f * monoOf(2, 1, 0.5f) + 0.1f, 1e-6f);
}

TEST(ColorMathMaps, BumpAndSlopeMomentsScaleAndInvert) {
    ColorMathMapSettings s;
    // Slopes scale by the x or y multiplier over the z multiplier, here 2 / 4 = 0.5 and 3 / 4 =
    // 0.75, and inversion negates them. The bump itself takes each multiplier directly.
    s.multiplierBump = Dir(2, 3, 4);
    s.invert = true;
    const auto input = fixed(RgbAlpha{}, Dir(1, 1, 1), {Float4(1, 1, 7, 8), Float4(1, 1, 1, 5)});
    const ColorMathMapEvaluator math(s, slotOf(input));
    const Dir bump = math.evalBump(Context(), nullptr);
    EXPECT_EQ(bump[0], -2.0f);
    EXPECT_EQ(bump[2], -4.0f);
    const NormalFilteringData m = math.evalSlopeMoments(Context(), nullptr);
    EXPECT_FLOAT_EQ(m.slopes[0], -0.5f);
    EXPECT_FLOAT_EQ(m.slopes[1], -0.75f);
    EXPECT_EQ(m.slopes[2], 7.0f);
    // The first two moments scale by the squared slope factors and the third by their product, 0.5
    // x 0.75 = 0.375, so the sign of the inversion cancels.
    EXPECT_FLOAT_EQ(m.moments[0], 0.25f);
    EXPECT_FLOAT_EQ(m.moments[1], 0.5625f);
    EXPECT_FLOAT_EQ(m.moments[2], 0.375f);
    EXPECT_EQ(m.moments[3], 5.0f);
}

TEST(ColorMathMaps, ZeroBumpDepthFlattensTheSlopesInsteadOfInfinities) {
    ColorMathMapSettings s;
    // The slope factors divide by z, so a depth of 0 would mean 1 / 0. Slopes and their moments
    // must come out as 0.
    s.multiplierBump = Dir(1, 1, 0);
    const auto input = fixed(RgbAlpha{}, Dir(), {Float4(1, 1, 0, 0), Float4(1, 1, 1, 1)});
    const ColorMathMapEvaluator math(s, slotOf(input));
    const NormalFilteringData m = math.evalSlopeMoments(Context(), nullptr);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(m.moments[i], 0.0f);
    }
    EXPECT_EQ(m.slopes[0], 0.0f);
    EXPECT_EQ(m.slopes[1], 0.0f);
}

} // namespace
} // namespace Norix
