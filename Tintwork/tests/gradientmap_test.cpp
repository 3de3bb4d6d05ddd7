// The gradient map: the nine shapes, the five interpolations, stop search
// at and between positions, stable order of equal stops, wrap rejection,
// constant folding and the refusal of enumeration values.

#include <gtest/gtest.h>

#include <limits>

#include <cmath>
#include <string>

#include "MapTestSupport.h"
#include "Tintwork/maps/GradientMap.h"

namespace Norix {
namespace {

using MapTest::fixedMap;
using MapTest::surfaceAt;

// Builds gradient map evaluators from edited settings and compares their results at chosen texture
// coordinates with values worked out by hand. The tests start from a new map's defaults, change
// what they need and hand the settings to make or create; surfaceAt then supplies the point to
// evaluate. Two parameterised suites run through tables of shapes and interpolations, while the
// other tests cover stop order, rejected coordinates, constant folding and refused enumeration
// values. An evaluator is created after the edits it is meant to show, so a further edit is
// followed by a new one.
constexpr float kEps = 2e-6f;

// Uses EXPECT because a fatal ASSERT cannot be used in a function that returns a value. Tests that
// expect a refusal call create directly instead.
SharedPtr<const GradientMapEvaluator> make(const GradientMapSettings& settings) {
    Expected<SharedPtr<const GradientMapEvaluator>, String> e = GradientMapEvaluator::create(settings);
    EXPECT_TRUE(e.hasValue());
    return e.value();
}

GradientStopSettings stop(float position, Rgb color,
                          GradientInterpolation interpolation = GradientInterpolation::Linear) {
    GradientStopSettings s;
    s.color.color = color;
    s.position = position;
    s.interpolation = interpolation;
    return s;
}

// The fourth component is 0, yet evaluated colours come out with alpha 1, so it does not act as
// opacity here.
Rgb grey(float g) { return Rgb{g, g, g, 0.0f}; }

TEST(GradientMap, NewMapHoldsThreeNamedStopsOnChannelOne) {
    const GradientMapSettings settings = GradientMapSettings::makeNew();
    ASSERT_TRUE(settings.uvMapper);
    EXPECT_EQ(settings.uvMapper->mode, UvMapperMode::Uvw);
    EXPECT_EQ(settings.uvMapper->mapping.uvwMapChannel, 1);
    // Stops the test before the loop indexes stops that might not exist.
    ASSERT_EQ(settings.stops.size(), 3);
    const char16_t* names[3] = {u"Stop #1", u"Stop #2", u"Stop #3"};
    const float positions[3] = {0.0f, 0.5f, 1.0f};
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(settings.stops[i].name, String(names[i]));
        EXPECT_EQ(settings.stops[i].position, positions[i]);
        // Colour equals position at the three default stops, so linear blending returns the
        // gradient parameter itself. Later tests rely on this to read the parameter from a colour.
        EXPECT_EQ(settings.stops[i].color.color.r, positions[i]);
        EXPECT_TRUE(settings.stops[i].color.mapOn);
    }
    EXPECT_EQ(gradientStopName(-12), String(u"Stop #-12"));
}

TEST(GradientMap, DefaultLinearFollowsV) {
    const SharedPtr<const GradientMapEvaluator> e = make(GradientMapSettings::makeNew());
    // One value from each segment: 0.25 lies halfway between the stops at 0 and 0.5, and 0.75
    // halfway between those at 0.5 and 1.
    for (float v : {0.25f, 0.75f}) {
        const RgbAlpha c = e->evalColor(surfaceAt(0.1f, v), nullptr);
        EXPECT_NEAR(c.r, v, kEps);
        EXPECT_NEAR(c.b, v, kEps);
        EXPECT_EQ(c.a, 1.0f);
        EXPECT_NEAR(e->evalMono(surfaceAt(0.1f, v), nullptr).value, v, kEps);
    }
}

struct ShapeCase {
    const char* name;
    GradientType type;
    float u, v, w;
    float t;
};

const ShapeCase kShapes[] = {
    {"BoxCentre", GradientType::Box, 0.5f, 0.5f, 0.0f, 0.0f},
    {"BoxBorder", GradientType::Box, 0.0f, 0.3f, 0.0f, 1.0f},
    {"Diagonal", GradientType::Diagonal, 0.2f, 0.7f, 0.0f, 0.5f},
    {"Linear", GradientType::Linear, 0.1f, 0.6f, 0.0f, 0.6f},
    {"PongOnDiagonal", GradientType::Pong, 0.4f, 0.4f, 0.0f, 1.0f},
    {"PongHalf", GradientType::Pong, 0.3f, 0.6f, 0.0f, 0.5f},
    {"PongOrigin", GradientType::Pong, 0.0f, 0.0f, 0.0f, 0.0f},
    {"Radial", GradientType::Radial, 0.75f, 0.5f, 0.0f, 0.5f},
    {"RadialUsesW", GradientType::Radial, 0.5f, 0.5f, 0.25f, 0.5f},
    {"RadialClamped", GradientType::Radial, 0.0f, 0.0f, 0.0f, 1.0f},
    {"SpiralUpper", GradientType::Spiral, 0.5f, 0.75f, 0.0f, 0.25f},
    {"SpiralLower", GradientType::Spiral, 0.5f, 0.25f, 0.0f, 0.75f},
    {"SweepDiagonal", GradientType::Sweep, 0.5f, 0.5f, 0.0f, 0.5f},
    {"SweepAlongU", GradientType::Sweep, 0.3f, 0.0f, 0.0f, 1.0f},
    {"TartanLine", GradientType::Tartan, 0.5f, 0.2f, 0.0f, 1.0f},
    {"TartanCorner", GradientType::Tartan, 0.0f, 0.0f, 0.0f, 0.0f},
    {"OneFoldsToZero", GradientType::Linear, 0.1f, 1.0f, 0.0f, 0.0f},
};

class GradientShape : public ::testing::TestWithParam<ShapeCase> {};

// With the default stops (black at 0, grey at 0.5, white at 1, linear) the grey level is t.
TEST_P(GradientShape, GivesItsParameter) {
    const ShapeCase& c = GetParam();
    GradientMapSettings settings = GradientMapSettings::makeNew();
    settings.type = c.type;
    const SharedPtr<const GradientMapEvaluator> e = make(settings);
    const Zuno::HostShadeContext context = surfaceAt(c.u, c.v, c.w);
    const Optional<float> t = e->parameter(context, nullptr);
    // The parameter is optional, so it is asserted before being dereferenced.
    ASSERT_TRUE(t);
    EXPECT_NEAR(*t, c.t, 1e-5f);
    EXPECT_NEAR(e->evalColor(context, nullptr).g, c.t, 1e-5f);
}

// The row's name becomes part of the test's name, so GoogleTest needs it to be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Shapes, GradientShape, ::testing::ValuesIn(kShapes),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GradientMap, MappedTakesTheSourceValue) {
    GradientMapSettings settings = GradientMapSettings::makeNew();
    settings.type = GradientType::Mapped;
    settings.sourceMap.color = grey(0.3f);
    EXPECT_NEAR(make(settings)->evalColor(surfaceAt(0, 0), nullptr).r, 0.3f, kEps);
    // The map takes over from the plain colour. Its colour is left at the default and the result
    // is still 0.8, so the source is read through its single value and not its colour.
    settings.sourceMap.map = fixedMap({}, {0.8f, 1.0f});
    EXPECT_NEAR(make(settings)->evalColor(surfaceAt(0, 0), nullptr).r, 0.8f, kEps);
}

struct InterpolationCase {
    const char* name;
    GradientInterpolation interpolation;
    float value; // at t = 0.5 between black and white
};

// At t = 0.5 ease-in gives 0.5 to the fifth power, 0.03125, and ease-out mirrors it as 1 -
// 0.03125. Solid stays at the first stop's value.
const InterpolationCase kInterpolations[] = {
    {"EaseIn", GradientInterpolation::EaseIn, 0.03125f},
    {"EaseOut", GradientInterpolation::EaseOut, 0.96875f},
    {"EaseInOut", GradientInterpolation::EaseInOut, 0.5f},
    {"Linear", GradientInterpolation::Linear, 0.5f},
    {"Solid", GradientInterpolation::Solid, 0.0f},
};

class GradientInterpolationCase : public ::testing::TestWithParam<InterpolationCase> {};

TEST_P(GradientInterpolationCase, BlendsEveryLane) {
    const InterpolationCase& c = GetParam();
    GradientMapSettings settings = GradientMapSettings::makeNew();
    // Without this the map's default interpolation would apply, and the row's value on the stop
    // would have no effect.
    settings.customInterpolation = true;
    settings.stops.clear();
    // The stop that begins a segment decides how it blends, so the row's interpolation belongs on
    // the first stop.
    settings.stops.add(stop(0.0f, grey(0.0f), c.interpolation));
    settings.stops.add(stop(1.0f, grey(1.0f)));
    // The map gives the second stop white with alpha 0 and a bump vector, while the first stop has
    // alpha 1 and contributes no bump. Each kind of result thus has two different ends to blend
    // between.
    settings.stops[1].color.map = fixedMap({1, 1, 1, 0.0f}, {1, 0.0f}, Dir(2, 4, 6, 8));
    const SharedPtr<const GradientMapEvaluator> e = make(settings);
    const Zuno::HostShadeContext context = surfaceAt(0.0f, 0.5f);
    const RgbAlpha color = e->evalColor(context, nullptr);
    EXPECT_NEAR(color.r, c.value, kEps);
    EXPECT_NEAR(color.a, 1.0f - c.value, kEps); // alpha 1 down to the map's 0
    const MonoAlpha mono = e->evalMono(context, nullptr);
    EXPECT_NEAR(mono.value, c.value, kEps);
    const Dir bump = e->evalBump(context, nullptr);
    // Bump is blended with the same weight as colour: for ease-in, lane 0 is 2 * 0.03125 = 0.0625
    // and lane 3 is 8 * 0.03125 = 0.25.
    EXPECT_NEAR(bump[0], 2.0f * c.value, 1e-5f);
    EXPECT_NEAR(bump[3], 8.0f * c.value, 1e-5f);
}

INSTANTIATE_TEST_SUITE_P(Interpolations, GradientInterpolationCase, ::testing::ValuesIn(kInterpolations),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GradientMap, StopSearchAtAndBeyondPositions) {
    GradientMapSettings settings = GradientMapSettings::makeNew();
    // With solid blending the result is exactly one stop's colour, which tells which stop the
    // search chose.
    settings.defaultInterpolation = GradientInterpolation::Solid;
    settings.stops.clear();
    settings.stops.add(stop(0.2f, Rgb{1, 0, 0, 0}));
    settings.stops.add(stop(0.5f, Rgb{0, 1, 0, 0}));
    settings.stops.add(stop(0.8f, Rgb{0, 0, 1, 0}));
    const SharedPtr<const GradientMapEvaluator> e = make(settings);
    const auto colorAt = [&](float v) { return e->evalColor(surfaceAt(0, v), nullptr); };
    EXPECT_EQ(colorAt(0.1f).r, 1.0f);   // below the first: the first
    // A position that equals a stop still belongs to the segment ending there, so 0.5 shows the
    // red stop at 0.2 and not the green one.
    EXPECT_EQ(colorAt(0.5f).r, 1.0f);   // at a stop: solid from the previous one
    EXPECT_EQ(colorAt(0.6f).g, 1.0f);
    EXPECT_EQ(colorAt(0.9f).b, 1.0f);   // above the last: the last
}

TEST(GradientMap, EqualPositionsKeepListOrderAndMakeAStep) {
    GradientMapSettings settings = GradientMapSettings::makeNew();
    settings.stops.clear();
    // Stops are added from the end to the start, so the expected order exists only after sorting.
    settings.stops.add(stop(1.0f, grey(1.0f)));
    // Forty stops at 0.5, more than a small-array sort keeps in order.
    for (int32_t i = 0; i < 40; ++i)
        settings.stops.add(stop(0.5f, Rgb{float(i), 0, 0, 0}));
    settings.stops.add(stop(0.0f, grey(0.0f)));
    const SharedPtr<const GradientMapEvaluator> e = make(settings);
    // Forty stops at 0.5 plus one at each end. After sorting, the stop at 0 comes first, which is
    // why the forty are checked from index 1.
    ASSERT_EQ(e->stops().size(), 42);
    for (int32_t i = 0; i < 40; ++i)
        EXPECT_EQ(e->stops()[i + 1].color.constantColor().r, float(i));
    // Below the step ends at the first of them, above starts from the last.
    EXPECT_NEAR(e->evalColor(surfaceAt(0, 0.5f), nullptr).r, 0.0f, kEps);
    // Just past the step the segment runs from red 39 at 0.5 to red 1 at 1. The blend has moved
    // about 2e-6 of the way, which lowers the value by less than 1e-4.
    EXPECT_NEAR(e->evalColor(surfaceAt(0, 0.5f + 1e-6f), nullptr).r, 39.0f, 1e-3f);
}

TEST(GradientMap, RejectedCoordinatesAndUndefinedParameters) {
    GradientMapSettings settings = GradientMapSettings::makeNew();
    settings.uvMapper->mapping.wrapU = UvWrapMode::NoTiling;
    const SharedPtr<const GradientMapEvaluator> rejecting = make(settings);
    // With v = 0.3 an accepted point would give grey 0.3, so black with alpha 1 can only come from
    // the rejected u.
    EXPECT_EQ(rejecting->evalColor(surfaceAt(1.5f, 0.3f), nullptr), (RgbAlpha{0, 0, 0, 1}));
    EXPECT_EQ(rejecting->evalMono(surfaceAt(1.5f, 0.3f), nullptr), (MonoAlpha{0, 1}));

    // Clamp limits 1.5 to 1, which the fraction turns into 0.
    settings = GradientMapSettings::makeNew();
    settings.uvMapper->mapping.wrapV = UvWrapMode::Clamp;
    EXPECT_EQ(make(settings)->evalColor(surfaceAt(0.2f, 1.5f), nullptr), (RgbAlpha{0, 0, 0, 1}));

    // Zero over zero at the spiral's centre: the first stop's value.
    settings = GradientMapSettings::makeNew();
    settings.type = GradientType::Spiral;
    // Moving the first stop to 0.2 and making it red sets it apart from the black that a rejected
    // point gives.
    settings.stops[0].position = 0.2f;
    settings.stops[0].color.color = Rgb{1, 0, 0, 0};
    const SharedPtr<const GradientMapEvaluator> spiral = make(settings);
    // The optional holds a value here, and that value is NaN; undefined is not reported as empty.
    EXPECT_TRUE(std::isnan(*spiral->parameter(surfaceAt(0.5f, 0.5f), nullptr)));
    EXPECT_EQ(spiral->evalColor(surfaceAt(0.5f, 0.5f), nullptr), (RgbAlpha{1, 0, 0, 1}));
}

TEST(GradientMap, ConstantFoldingByStopCount) {
    GradientMapSettings settings = GradientMapSettings::makeNew();
    Expected<OptimizedEvaluation, String> many = GradientMapEvaluator::optimize(settings);
    ASSERT_TRUE(many.hasValue());
    // Three stops depend on the coordinates, so there is no single value to fold to.
    EXPECT_FALSE(many.value().constant);

    settings.stops.clear();
    Expected<OptimizedEvaluation, String> none = GradientMapEvaluator::optimize(settings);
    // An empty stop list is valid: it folds to black with alpha 1, and the evaluator returned
    // beside the constant gives the same colour.
    ASSERT_TRUE(none.value().constant);
    EXPECT_EQ(none.value().constant->color, (RgbAlpha{0, 0, 0, 1}));
    EXPECT_EQ(none.value().constant->mono, (MonoAlpha{0, 1}));
    EXPECT_EQ(none.value().evaluator->evalColor(surfaceAt(0.3f, 0.9f), nullptr), (RgbAlpha{0, 0, 0, 1}));

    settings.stops.add(stop(0.7f, Rgb{0.3f, 0.6f, 0.9f, 0}));
    Expected<OptimizedEvaluation, String> one = GradientMapEvaluator::optimize(settings);
    ASSERT_TRUE(one.value().constant);
    EXPECT_EQ(one.value().constant->color, (RgbAlpha{0.3f, 0.6f, 0.9f, 1}));
    // The single value matches the mean of the components, (0.3 + 0.6 + 0.9) / 3 = 0.6.
    EXPECT_NEAR(one.value().constant->mono.value, 0.6f, kEps);

    const SharedPtr<const IMapEvaluator> sub = fixedMap({0.1f, 0.2f, 0.3f, 1}, {0.2f, 1});
    settings.stops[0].color.map = sub;
    Expected<OptimizedEvaluation, String> mapped = GradientMapEvaluator::optimize(settings);
    EXPECT_FALSE(mapped.value().constant);
    // Compared by address: a single mapped stop lets the gradient drop out, and the stop's own map
    // evaluator is returned in its place.
    EXPECT_EQ(mapped.value().evaluator.get(), sub.get());
    // The map stays attached but is switched off, so the stop counts as a plain colour and folds
    // again.
    settings.stops[0].color.mapOn = false;
    EXPECT_TRUE(GradientMapEvaluator::optimize(settings).value().constant);
}

TEST(GradientMap, AStopPositionThatIsNoNumberSortsAsZero) {
    // Held to 0, the NaN stop sorts after the stop at 0 (a stable sort), so
    // v = 0.5 lies between it and the stop at 1. Compared as it is, the NaN
    // left the stops unordered for the search, and the segment ending at it
    // gave a NaN colour.
    GradientMapSettings settings = GradientMapSettings::makeNew();
    settings.stops.clear();
    settings.stops.add(stop(0.0f, grey(0.0f)));
    settings.stops.add(stop(std::numeric_limits<float>::quiet_NaN(), grey(1.0f)));
    settings.stops.add(stop(1.0f, grey(0.5f)));
    const RgbAlpha c = make(settings)->evalColor(surfaceAt(0.0f, 0.5f), nullptr);
    // Halfway from the white stop held at 0 to the grey 0.5 at 1 gives 1 + (0.5 - 1) * 0.5 = 0.75.
    EXPECT_EQ(c, (RgbAlpha{0.75f, 0.75f, 0.75f, 1}));
}

TEST(GradientMap, RefusesValuesOutsideTheirItems) {
    GradientMapSettings settings = GradientMapSettings::makeNew();
    settings.type = GradientType(9);
    Expected<SharedPtr<const GradientMapEvaluator>, String> e = GradientMapEvaluator::create(settings);
    ASSERT_FALSE(e.hasValue());
    // The message names the setting, the number it holds and the enumeration, so its wording is
    // part of what is tested.
    EXPECT_EQ(e.error(), String(u"The gradient map's \"type\" holds 9, which is no Type item."));

    settings = GradientMapSettings::makeNew();
    // Custom interpolation is off here, so lookups depend on this value and creation has to fail.
    settings.defaultInterpolation = GradientInterpolation(-1);
    EXPECT_FALSE(GradientMapEvaluator::create(settings).hasValue());

    // A stop's own interpolation counts only when custom interpolation is on.
    settings = GradientMapSettings::makeNew();
    settings.stops[1].interpolation = GradientInterpolation(5);
    EXPECT_TRUE(GradientMapEvaluator::create(settings).hasValue());
    settings.customInterpolation = true;
    EXPECT_FALSE(GradientMapEvaluator::create(settings).hasValue());

    // Interpolations no lookup reaches: the default one while every stop
    // has its own, the last stop's, a stop's followed by one at its position.
    settings = GradientMapSettings::makeNew();
    settings.customInterpolation = true;
    settings.defaultInterpolation = GradientInterpolation(-1);
    settings.stops[2].interpolation = GradientInterpolation(9);
    // Added last, this stop sorts after the other one at 0.5 and therefore begins the segment up
    // to 1. Its invalid 7 is the one that matters; the 8 begins a segment of zero length and the 9
    // belongs to the last stop, which begins none.
    settings.stops.add(stop(0.5f, grey(0.25f), GradientInterpolation(7)));
    settings.stops[1].interpolation = GradientInterpolation(8);
    settings.stops[1].position = 0.5f;
    EXPECT_FALSE(GradientMapEvaluator::create(settings).hasValue()) << "the stop at 0.5 sorted last begins one";
    settings.stops[3].interpolation = GradientInterpolation::Solid;
    const Expected<SharedPtr<const GradientMapEvaluator>, String> built = GradientMapEvaluator::create(settings);
    ASSERT_TRUE(built.hasValue());
    // At 0.75 the segment from the repaired stop applies, and solid keeps its grey of 0.25 instead
    // of blending towards white.
    EXPECT_EQ((*built)->evalColor(surfaceAt(0.0f, 0.75f), nullptr), (RgbAlpha{0.25f, 0.25f, 0.25f, 1})) << "the solid stop at 0.5";

    settings = GradientMapSettings::makeNew();
    settings.uvMapper->mode = UvMapperMode(7);
    EXPECT_FALSE(GradientMapEvaluator::create(settings).hasValue());
}

} // namespace
} // namespace Norix
