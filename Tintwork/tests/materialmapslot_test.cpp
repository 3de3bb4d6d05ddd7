// Material slots and colour-or-map values: evaluation with and without a
// map, folding of constant maps and of maps that can contribute nothing,
// the combination modes, comparison order, interpolation and validity.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>

#include "LibraryEnvironment.h"
#include "NorixLib/common/Exception.h"
#include "Tintwork/ColorOrMap.h"
#include "Tintwork/MaterialMapSlot.h"
#include "Tintwork/NullShadeContext.h"
#include "Tintwork/colorManagement/ColorSpace.h"

namespace {

using namespace Norix;
using Mode = MaterialMapSlot::Interpolation;

// Builds evaluators from slots and colour-or-map values and checks what they return against
// formulas written out by hand. The maps are small test classes that either hand over a fixed
// evaluator or also report a constant, so the same slot can be evaluated per point or folded when
// its evaluator is built. A null evaluator() or map() is the sign of folding, and FixedMap's call
// counter confirms it. Comparison, interpolation and validity are checked on the slots themselves.
// This one context serves all the evaluations, and the test evaluators ignore it.
const NullShadeContext g_context;

/// Answers a fixed colour (alpha 0.5 unless given) and counts its calls.
class FixedEvaluator : public IMapEvaluator {
public:
    // Keeps a reference to the counter, which lives in the map, so the map must outlive the
    // evaluator.
    FixedEvaluator(RgbAlpha colour, std::atomic<int>& calls) : m_colour(colour), m_calls(calls) {}
    RgbAlpha evalColor(const IShadeContext&, MapCache*) const override {
        ++m_calls;
        return m_colour;
    }
    MonoAlpha evalMono(const IShadeContext&, MapCache*) const override {
        ++m_calls;
        // The mono is derived from the colour and shares its alpha. SplitEvaluator below is for
        // cases where the two must differ.
        return {monoOf(m_colour.r, m_colour.g, m_colour.b), m_colour.a};
    }

private:
    RgbAlpha m_colour;
    std::atomic<int>& m_calls;
};

/// A map whose evaluator is fixed, or which reports a constant.
class FixedMap : public IMap {
public:
    // Sets the members after creation, and getEvaluatorImpl reads them when called, so a later
    // change does not reach an evaluator already built.
    static EntityHolder<FixedMap> make(RgbAlpha colour, bool constant) {
        EntityHolder<FixedMap> map = Entity::create<FixedMap>(Entity::DataFactory());
        map->colour = colour;
        map->constant = constant;
        return map;
    }
    StringView getClassName() const override { return u"Test.FixedMap"; }
    // The copy takes over colour and constant, but its counter starts again at 0.
    EntityHolder<Entity> makeNewInstance() const override { return EntityHolder<Entity>(make(colour, constant)); }

    RgbAlpha colour;
    bool constant = false;
    // Mutable because the const getEvaluatorImpl passes it on as a non-const reference.
    mutable std::atomic<int> calls{0};

private:
    OptimizedResult getEvaluatorImpl() const override {
        // The evaluator is supplied even for a constant map, so a count of 0 shows that the
        // constant was used instead.
        OptimizedResult result{makeSharedPtr<FixedEvaluator>(colour, calls), {}};
        if (constant) {
            result.constant = MapConstant{colour, MonoAlpha{monoOf(colour.r, colour.g, colour.b), colour.a}};
        }
        return result;
    }
};

// Fixes mapOn at true and the intensity at 1; a test that needs another intensity sets it on the
// returned slot.
MaterialMapSlot slotOf(Rgb colour, EntityHolder<IMap> map, Rgb tint, Mode mode, float blend) {
    return MaterialMapSlot(Variant<Rgb, float>(colour), std::move(map), true, tint, 1.0f, mode, blend);
}

// Allows a few units in the last place per component and leaves alpha unchecked.
void expectColour(const RgbAlpha& actual, float r, float g, float b) {
    EXPECT_FLOAT_EQ(actual.r, r);
    EXPECT_FLOAT_EQ(actual.g, g);
    EXPECT_FLOAT_EQ(actual.b, b);
}

TEST(TintworkMaterialMapSlot, WithoutAMapTheSlotIsItsColour) {
    MaterialMapSlot slot;
    slot.color = Rgb{0.2f, 0.4f, 0.6f, 1.0f};
    slot.intensityMultiplier = 2.0f;
    // A white map is present but switched off, so the result must be the colour times the
    // intensity: 0.2, 0.4, 0.6 doubled.
    slot.map = FixedMap::make({1, 1, 1, 1}, false);
    slot.mapOn = false;
    const MaterialMapSlot::Evaluator evaluator(slot);
    EXPECT_EQ(evaluator.evaluator(), nullptr);
    // The blue value 1.2 shows that the evaluated colour may exceed 1, while the reflectance form
    // below may not.
    expectColour(evaluator.evalColor(g_context, nullptr), 0.4f, 0.8f, 1.2f);
    EXPECT_FLOAT_EQ(evaluator.evalMono(g_context, nullptr), monoOf(0.4f, 0.8f, 1.2f));
    EXPECT_LE(evaluator.reflectance()[2], 1.0f);
}

TEST(TintworkMaterialMapSlot, ModesCombineTheTintedMapWithTheColour) {
    const Rgb colour{0.5f, 0.5f, 0.5f, 1.0f};
    const Rgb tint{1.0f, 0.5f, 0.25f, 1.0f};
    const RgbAlpha mapColour{0.8f, 0.8f, 0.8f, 0.5f};
    // With the tint, the map gives x = (0.8, 0.4, 0.2). None returns x and ignores the alpha of
    // 0.5. AlphaBlend gives (0.65, 0.45, 0.35) and Add with blend 0.5 gives (0.7, 0.6, 0.55).
    // Subtract gives (-0.1, -0.3, -0.4), so negative results are kept.
    const struct {
        Mode mode;
        float blend;
        float r, g, b;
    } cases[] = {
        {Mode::None, 1.0f, 0.8f, 0.4f, 0.2f},
        {Mode::AlphaBlend, 1.0f, 0.5f * 0.5f + 0.5f * 0.8f, 0.5f * 0.5f + 0.5f * 0.4f, 0.5f * 0.5f + 0.5f * 0.2f},
        {Mode::Add, 0.5f, 0.5f * 0.8f * 0.5f + 0.5f, 0.5f * 0.4f * 0.5f + 0.5f, 0.5f * 0.2f * 0.5f + 0.5f},
        {Mode::Subtract, 1.0f, 0.5f * 0.8f - 0.5f, 0.5f * 0.4f - 0.5f, 0.5f * 0.2f - 0.5f},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(int(entry.mode));
        // Evaluated per point, and folded from a constant map: the same answer.
        for (const bool constant : {false, true}) {
            // A new map for each pass starts the counter at 0, so the one evalColor call accounts
            // for the whole count.
            const EntityHolder<FixedMap> map = FixedMap::make(mapColour, constant);
            const MaterialMapSlot::Evaluator evaluator(slotOf(colour, map, tint, entry.mode, entry.blend));
            EXPECT_EQ(evaluator.evaluator() == nullptr, constant);
            expectColour(evaluator.evalColor(g_context, nullptr), entry.r, entry.g, entry.b);
            EXPECT_EQ(map->calls.load(), constant ? 0 : 1);
        }
    }
}

TEST(TintworkMaterialMapSlot, MapsThatContributeNothingAreFolded) {
    const Rgb colour{0.3f, 0.3f, 0.3f, 1.0f};
    // The second row does not follow the blend formula: with alpha 1 and blend 1 that would give 0
    // * 0.3 + 0 = 0. A black tint takes the map out before any blending, which leaves the colour
    // 0.3.
    const struct {
        Rgb tint;
        Mode mode;
        float blend;
        float expected;
    } cases[] = {
        {{0, 0, 0, 1}, Mode::None, 1.0f, 0.0f},       // black tint, no blending: black
        {{0, 0, 0, 1}, Mode::AlphaBlend, 1.0f, 0.3f}, // black tint blended: the colour
        {{1, 1, 1, 1}, Mode::Add, 0.0f, 0.3f},        // no blend weight: the colour
    };
    for (const auto& entry : cases) {
        const EntityHolder<FixedMap> map = FixedMap::make({1, 1, 1, 1}, false);
        const MaterialMapSlot::Evaluator evaluator(slotOf(colour, map, entry.tint, entry.mode, entry.blend));
        EXPECT_EQ(evaluator.evaluator(), nullptr);
        expectColour(evaluator.evalColor(g_context, nullptr), entry.expected, entry.expected, entry.expected);
        // The map is not constant, so a count of 0 shows that the result was settled without
        // asking its evaluator.
        EXPECT_EQ(map->calls.load(), 0);
    }
}

TEST(TintworkMaterialMapSlot, ConstructionComparisonAndInterpolation) {
    const MaterialMapSlot grey(Variant<Rgb, float>(0.25f), {}, true, Rgb{1, 1, 1, 1}, 1.0f, Mode::AlphaBlend, 1.0f);
    // A single float fills all four components, the fourth included, and is not given an alpha of
    // 1.
    EXPECT_EQ(grey.color, (Rgb{0.25f, 0.25f, 0.25f, 0.25f}));

    // Two maps with equal contents, so that a and b can differ only by which map they refer to.
    const EntityHolder<FixedMap> first = FixedMap::make({}, false);
    const EntityHolder<FixedMap> second = FixedMap::make({}, false);
    MaterialMapSlot a = grey;
    MaterialMapSlot b = grey;
    a.map = first;
    b.map = second;
    // Maps order by address, which changes from run to run, so the expected order is worked out
    // here.
    const bool firstLower = first.get() < second.get();
    EXPECT_EQ(a < b, firstLower);
    EXPECT_EQ(b < a, !firstLower);
    EXPECT_FALSE(a == b);
    MaterialMapSlot off = a;
    off.mapOn = false;
    // Both slots refer to the same map, so mapOn decides, with false before true.
    EXPECT_TRUE(off < a);
    EXPECT_FALSE(a < off);
    MaterialMapSlot nan = a;
    nan.color.g = std::numeric_limits<float>::quiet_NaN();
    // With a NaN neither slot is less than the other. Code that sorts slots by < cannot count on a
    // strict order when NaN is present.
    EXPECT_FALSE(nan < a);
    EXPECT_FALSE(a < nan);
    MaterialMapSlot fourthLane = a;
    fourthLane.color.w = 9.0f;
    EXPECT_TRUE(fourthLane == a) << "only the first three components compare";

    MaterialMapSlot target = b;
    target.color = Rgb{1, 1, 1, 1};
    target.mapOn = false;
    target.interpolationMode = Mode::Add;
    target.intensityMultiplier = 3.0f;
    // Only the numbers are interpolated: the colour is 0.25 + 0.5 * 0.75 = 0.625 and the intensity
    // (1 + 3) / 2 = 2. The map, mapOn and the mode come from the first slot even at the halfway
    // point.
    const MaterialMapSlot half = MaterialMapSlot::lerp(a, target, 0.5f);
    EXPECT_EQ(half.map.get(), a.map.get());
    EXPECT_TRUE(half.mapOn);
    EXPECT_EQ(half.interpolationMode, Mode::AlphaBlend);
    EXPECT_FLOAT_EQ(half.color.r, 0.625f);
    EXPECT_FLOAT_EQ(half.intensityMultiplier, 2.0f);
}

TEST(TintworkMaterialMapSlot, Validity) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* name;
        // A plain function pointer takes only lambdas without captures, so inf and nan are passed
        // in as arguments.
        void (*change)(MaterialMapSlot&, float inf, float nan);
        bool valid;
    } cases[] = {
        {"defaults", [](MaterialMapSlot&, float, float) {}, true},
        {"blend 1.5 under alphaBlend", [](MaterialMapSlot& s, float, float) { s.alphaBlendMultiplier = 1.5f; }, false},
        {"blend 1.5 under add",
         [](MaterialMapSlot& s, float, float) {
             // The upper limit of 1 on the blend holds under alphaBlend, which is the default mode
             // the row above relies on. Under add, 1.5 is accepted.
             s.alphaBlendMultiplier = 1.5f;
             s.interpolationMode = Mode::Add;
         },
         true},
        {"infinite colour", [](MaterialMapSlot& s, float i, float) { s.color.b = i; }, false},
        {"NaN tint", [](MaterialMapSlot& s, float, float n) { s.mapTint.r = n; }, false},
        {"negative multiplier", [](MaterialMapSlot& s, float, float) { s.intensityMultiplier = -1.0f; }, false},
        {"NaN blend", [](MaterialMapSlot& s, float, float n) { s.alphaBlendMultiplier = n; }, false},
        {"infinite fourth lane", [](MaterialMapSlot& s, float i, float) { s.color.w = i; }, true},
    };
    for (const auto& entry : cases) {
        MaterialMapSlot slot;
        entry.change(slot, inf, nan);
        EXPECT_EQ(isValid(slot), entry.valid) << entry.name;
    }
}

TEST(TintworkMaterialMapSlot, DefaultEvaluatorIsUnset) {
    const MaterialMapSlot::Evaluator evaluator;
    // NaN compares unequal even to itself, so isnan is needed here rather than an equality check.
    EXPECT_TRUE(std::isnan(evaluator.tint()[0]));
    EXPECT_TRUE(std::isnan(evaluator.colour()[3]));
    EXPECT_EQ(evaluator.evaluator(), nullptr);
}

TEST(TintworkColorOrMap, ConstantsMapsAndInterpolation) {
    ColorOrMap value;
    value.color = Rgb{0.3f, 0.6f, 0.9f, 1.0f};
    const ColorOrMap::Evaluator plain(value);
    EXPECT_EQ(plain.map(), nullptr);
    EXPECT_FLOAT_EQ(plain.color(g_context, nullptr).a, 1.0f);
    EXPECT_FLOAT_EQ(plain.mono(g_context, nullptr).value, monoOf(0.3f, 0.6f, 0.9f));

    value.map = FixedMap::make({0.1f, 0.2f, 0.3f, 0.4f}, true);
    const ColorOrMap::Evaluator folded(value);
    EXPECT_EQ(folded.map(), nullptr);
    // The alpha of 0.4 comes from the constant map, so folding keeps the map's alpha and does not
    // put the colour's 1 in its place.
    EXPECT_FLOAT_EQ(folded.color(g_context, nullptr).a, 0.4f);

    value.map = FixedMap::make({0.1f, 0.2f, 0.3f, 0.4f}, false);
    const ColorOrMap::Evaluator mapped(value);
    EXPECT_NE(mapped.map(), nullptr);
    EXPECT_FLOAT_EQ(mapped.color(g_context, nullptr).g, 0.2f);
    value.mapOn = false;
    // The map is still set; switching mapOn off is enough to leave it out.
    EXPECT_EQ(ColorOrMap::Evaluator(value).map(), nullptr);

    ColorOrMap other;
    other.color = Rgb{1, 1, 1, 1};
    // The red is 0.3 + 0.5 * 0.7 = 0.65. The map and the false mapOn come from the first value, as
    // with the slots.
    const ColorOrMap half = ColorOrMap::lerp(value, other, 0.5f);
    EXPECT_FLOAT_EQ(half.color.r, 0.65f);
    EXPECT_EQ(half.map.get(), value.map.get());
    EXPECT_FALSE(half.mapOn);
}

} // namespace

namespace {

/// Answers a colour and a mono of its own, each with its own alpha.
class SplitEvaluator : public IMapEvaluator {
public:
    // Both answers are held by value and need not agree, so a test can tell whether a mono result
    // came from the map's mono or was worked out from its colour.
    SplitEvaluator(RgbAlpha colour, MonoAlpha mono) : m_colour(colour), m_mono(mono) {}
    RgbAlpha evalColor(const IShadeContext&, MapCache*) const override { return m_colour; }
    MonoAlpha evalMono(const IShadeContext&, MapCache*) const override { return m_mono; }

private:
    RgbAlpha m_colour;
    MonoAlpha m_mono;
};

class SplitMap : public IMap {
public:
    // Works as FixedMap::make does, but takes the mono separately and counts no calls.
    static EntityHolder<SplitMap> make(RgbAlpha colour, MonoAlpha mono, bool constant) {
        EntityHolder<SplitMap> map = Entity::create<SplitMap>(Entity::DataFactory());
        map->colour = colour;
        map->mono = mono;
        map->constant = constant;
        return map;
    }
    StringView getClassName() const override { return u"Test.SplitMap"; }
    EntityHolder<Entity> makeNewInstance() const override {
        return EntityHolder<Entity>(make(colour, mono, constant));
    }

    RgbAlpha colour;
    MonoAlpha mono;
    bool constant = false;

private:
    OptimizedResult getEvaluatorImpl() const override {
        OptimizedResult result{makeSharedPtr<SplitEvaluator>(colour, mono), {}};
        if (constant) {
            // The constant carries the same pair as the evaluator, so folded and per-point
            // evaluation must agree.
            result.constant = MapConstant{colour, mono};
        }
        return result;
    }
};

/// The combination of the slot's modes, written out from its formulas.
float combined(Mode mode, float x, float a, float base, float blend) {
    // Here x is the tinted map value, a the map's alpha and base the slot's scaled colour or mono.
    // None uses neither a nor blend.
    switch (mode) {
    case Mode::None: return x;
    case Mode::AlphaBlend: return (1.0f - a * blend) * base + a * blend * x;
    case Mode::Add: return a * x * blend + base;
    case Mode::Subtract: return a * x * blend - base;
    }
    // Reached for a mode outside the four cases. Any comparison with NaN fails, so such a mode
    // cannot pass unnoticed.
    return std::numeric_limits<float>::quiet_NaN();
}

// A NaN goes through unchanged, because both std::max and std::min return their first argument
// when the comparison is false.
float clamped(float v) { return std::min(std::max(v, 0.0f), 1.0f); }

} // namespace

TEST(TintworkMaterialMapSlot, MonoUsesTheMapMonoAndItsOwnAlpha) {
    // Intensity 2 and tint (1, 0.5, 0.25): T = (2, 1, 0.5), its mean 7/6.
    const Rgb colour{0.2f, 0.3f, 0.4f, 1.0f};
    const Rgb tint{1.0f, 0.5f, 0.25f, 1.0f};
    // The map's mono is scaled by the mean of intensity times tint: 0.6 * 7/6 = 0.7. The tinted
    // colour plays no part in it.
    const float meanT = (2.0f + 1.0f + 0.5f) / 3.0f;
    // The slot's own mono is taken after the intensity, as the mean of 0.4, 0.6 and 0.8, which is
    // 0.6.
    const float baseMono = (0.4f + 0.6f + 0.8f) / 3.0f;
    const RgbAlpha mapColour{0.9f, 0.9f, 0.9f, 0.75f};
    const MonoAlpha mapMono{0.6f, 0.25f};
    for (const Mode mode : {Mode::None, Mode::AlphaBlend, Mode::Add, Mode::Subtract}) {
        SCOPED_TRACE(int(mode));
        // The mono alpha 0.25 times blend 0.5 gives a weight of 0.125. The results are 0.7 for
        // None, 0.875 * 0.6 + 0.125 * 0.7 = 0.6125 for AlphaBlend, 0.6875 for Add and -0.5125 for
        // Subtract.
        const float expected = combined(mode, 0.6f * meanT, 0.25f, baseMono, 0.5f);
        for (const bool constant : {false, true}) {
            SCOPED_TRACE(constant);
            MaterialMapSlot slot = slotOf(colour, SplitMap::make(mapColour, mapMono, constant), tint, mode, 0.5f);
            slot.intensityMultiplier = 2.0f;
            const MaterialMapSlot::Evaluator evaluator(slot);
            EXPECT_EQ(evaluator.evaluator() == nullptr, constant);
            EXPECT_NEAR(evaluator.evalMono(g_context, nullptr), expected, 1e-6f);
            // Colour uses its own alpha of 0.75, so the weight is 0.375. For AlphaBlend the red is
            // 0.625 * 0.4 + 0.375 * 1.8 = 0.925.
            EXPECT_NEAR(evaluator.evalColor(g_context, nullptr).r, combined(mode, 0.9f * 2.0f, 0.75f, 0.4f, 0.5f),
                        1e-6f);
            EXPECT_NEAR(evaluator.evalColor(g_context, nullptr).g, combined(mode, 0.9f * 1.0f, 0.75f, 0.6f, 0.5f),
                        1e-6f);
        }
    }
}

TEST(TintworkMaterialMapSlot, FoldedRadianceAndReflectanceFormsAreClampedAroundTheCombination) {
    // Add with blend 1 and alpha 1: the forms of the tinted map value added
    // to the slot's, the reflectance clamped before and after.
    const Rgb colour{0.7f, 0.1f, 1.5f, 1.0f};
    // Values below 0 and above 1 bring both ends of the clamping into play.
    const RgbAlpha mapColour{0.6f, -0.5f, 2.0f, 1.0f};
    const MonoAlpha mapMono{1.8f, 0.5f};
    const MaterialMapSlot::Evaluator evaluator(
        slotOf(colour, SplitMap::make(mapColour, mapMono, true), Rgb{1, 1, 1, 1}, Mode::Add, 1.0f));
    ASSERT_EQ(evaluator.evaluator(), nullptr);

    const Spectrum baseRadiance = shadingSpaceToRadiance(colour);
    const Spectrum mapRadiance = shadingSpaceToRadiance(Rgb{0.6f, -0.5f, 2.0f, 1.0f});
    const Spectrum baseReflectance = shadingSpaceToReflectance(colour);
    const Spectrum mapReflectance = shadingSpaceToReflectance(Rgb{0.6f, -0.5f, 2.0f, 1.0f});
    const float base[3] = {baseRadiance.r, baseRadiance.g, baseRadiance.b};
    const float map[3] = {mapRadiance.r, mapRadiance.g, mapRadiance.b};
    const float baseR[3] = {baseReflectance.r, baseReflectance.g, baseReflectance.b};
    const float mapR[3] = {mapReflectance.r, mapReflectance.g, mapReflectance.b};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // Each input is held at 0 before the sum, so a negative map component cannot lower the
        // slot's share. There is no upper limit in this form.
        EXPECT_NEAR(evaluator.radiance()[i], std::max(0.0f, std::max(0.0f, map[i]) + std::max(0.0f, base[i])),
                    1e-5f);
        EXPECT_NEAR(evaluator.reflectance()[i], clamped(clamped(mapR[i]) + clamped(baseR[i])), 1e-5f);
    }
    const float baseMono = (0.7f + 0.1f + 1.5f) / 3.0f;
    // The fourth component holds the mono, weighted by the mono's alpha: 0.5 * 1.8 + 0.7667 =
    // 1.6667.
    EXPECT_NEAR(evaluator.radiance()[3], 0.5f * 1.8f + baseMono, 1e-5f);
    // The map's mono is clamped from 1.8 to 1 before its alpha is applied, and the sum 0.5 +
    // 0.7667 is then clamped to 1.
    EXPECT_NEAR(evaluator.reflectance()[3], clamped(0.5f * 1.0f + clamped(baseMono)), 1e-5f);
    EXPECT_NEAR(evaluator.evalMono(g_context, nullptr), 0.5f * 1.8f + baseMono, 1e-5f);

    // Subtract: the radiance form is held at 0, the clamped mono too.
    const MaterialMapSlot::Evaluator subtracted(
        slotOf(colour, SplitMap::make(mapColour, MonoAlpha{0.1f, 1.0f}, true), Rgb{1, 1, 1, 1}, Mode::Subtract, 1.0f));
    // The map colour and slot colour are unchanged, so the arrays from above still apply.
    EXPECT_EQ(subtracted.radiance()[1], std::max(0.0f, std::max(0.0f, map[1]) - std::max(0.0f, base[1])));
    // Unlike the three colour components, the mono of the radiance form may go negative: 0.1 -
    // 0.7667 = -0.6667.
    EXPECT_NEAR(subtracted.radiance()[3], 0.1f - baseMono, 1e-5f);
    EXPECT_EQ(subtracted.reflectance()[3], 0.0f);
}

TEST(TintworkMaterialMapSlot, AModeOutsideItsItemsStopsWhenCombined) {
    // The constant map makes the combination happen while the evaluator is being built, so the
    // constructor itself must throw for mode 7.
    MaterialMapSlot slot = slotOf(Rgb{0.5f, 0.5f, 0.5f, 1}, SplitMap::make({1, 1, 1, 1}, {1, 1}, true),
                                  Rgb{1, 1, 1, 1}, Mode(7), 1.0f);
    try {
        const MaterialMapSlot::Evaluator evaluator(slot);
        ADD_FAILURE() << "combined";
    } catch (const Exception& e) {
        // The whole text is compared, so a change to the place named in the stop message needs a
        // matching change here.
        EXPECT_STREQ(e.what(), "NORIX_STOP @ Tintwork/MaterialMapSlot(217)");
    }
}

TEST(TintworkMaterialMapSlot, ThreeWayOrder) {
    const EntityHolder<FixedMap> map = FixedMap::make({}, false);
    using Change = void (*)(MaterialMapSlot&);
    // Both changes are applied to default slots. The names lower and higher do not fix the
    // outcome; expected does, and in some rows a is the greater.
    struct Case {
        const char* name;
        Change lower;   // applied to a
        Change higher;  // applied to b
        int8_t expected;
    };
    // Static so that the lambdas below can use it without a capture, which would stop them
    // converting to Change.
    static EntityHolder<IMap> heldMap;
    heldMap = map;
    const Case cases[] = {
        {"defaults are equivalent", [](MaterialMapSlot&) {}, [](MaterialMapSlot&) {}, MaterialMapSlot::kEquivalent},
        {"red decides before everything later",
         [](MaterialMapSlot& s) {
             // The later fields are set to rank a higher, with a map, mapOn true and larger
             // numbers, yet red 0.1 against 0.2 settles the order first.
             s.color.r = 0.1f;
             s.map = heldMap;
             s.mapOn = true;
             s.mapTint = Rgb{9, 9, 9, 9};
             s.alphaBlendMultiplier = 9.0f;
         },
         [](MaterialMapSlot& s) {
             s.color.r = 0.2f;
             s.mapOn = false;
         },
         MaterialMapSlot::kLess},
        {"no map before a map", [](MaterialMapSlot&) {}, [](MaterialMapSlot& s) { s.map = heldMap; },
         MaterialMapSlot::kLess},
        {"mapOn false before true", [](MaterialMapSlot& s) { s.mapOn = false; }, [](MaterialMapSlot&) {},
         MaterialMapSlot::kLess},
        {"none before alphaBlend", [](MaterialMapSlot& s) { s.interpolationMode = Mode::None; },
         [](MaterialMapSlot&) {}, MaterialMapSlot::kLess},
        {"subtract after add", [](MaterialMapSlot& s) { s.interpolationMode = Mode::Subtract; },
         [](MaterialMapSlot& s) { s.interpolationMode = Mode::Add; }, MaterialMapSlot::kGreater},
        {"blend multiplier last", [](MaterialMapSlot& s) { s.alphaBlendMultiplier = 0.5f; },
         [](MaterialMapSlot&) {}, MaterialMapSlot::kLess},
        {"-0 and +0 are equivalent, then the tint decides",
         [](MaterialMapSlot& s) {
             // -0.0f equals 0.0f, so the comparison moves on past green and reaches the tint.
             s.color.g = -0.0f;
             s.mapTint.b = 2.0f;
         },
         [](MaterialMapSlot&) {}, MaterialMapSlot::kGreater},
        {"NaN is unordered even when a later field differs",
         [](MaterialMapSlot& s) {
             // The comparison ends at the NaN, so the lower blend after it does not turn the
             // result into kLess.
             s.mapTint.g = std::numeric_limits<float>::quiet_NaN();
             s.alphaBlendMultiplier = 0.0f;
         },
         [](MaterialMapSlot&) {}, MaterialMapSlot::kUnordered},
        {"NaN after a deciding field has no effect",
         [](MaterialMapSlot& s) {
             // The lower intensity decides before the NaN in the blend is reached.
             s.intensityMultiplier = 0.5f;
             s.alphaBlendMultiplier = std::numeric_limits<float>::quiet_NaN();
         },
         [](MaterialMapSlot&) {}, MaterialMapSlot::kLess},
    };
    for (const Case& c : cases) {
        MaterialMapSlot a, b;
        c.lower(a);
        c.higher(b);
        EXPECT_EQ(a.compare(b), c.expected) << c.name;
        // Swapping the sides negates the result, which relies on kLess and kGreater being
        // opposites and kEquivalent being 0. Unordered reads the same from both sides. The cast is
        // needed because negation yields an int.
        const int8_t reverse = c.expected == MaterialMapSlot::kUnordered ? MaterialMapSlot::kUnordered : int8_t(-c.expected);
        EXPECT_EQ(b.compare(a), reverse) << c.name;
        // The < operator holds for kLess alone, so equivalent and unordered pairs give false both
        // ways round.
        EXPECT_EQ(a < b, c.expected == MaterialMapSlot::kLess) << c.name;
        EXPECT_EQ(b < a, c.expected == MaterialMapSlot::kGreater) << c.name;
    }
    // Lets go of the map here, since the static would otherwise hold it until the program ends.
    heldMap = {};
}
