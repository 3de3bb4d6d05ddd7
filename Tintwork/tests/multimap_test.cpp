// The multi map's evaluator and the hue conversions it uses: worked values of
// the unit random numbers and hsv conversions, the preview hash held inside
// 64 bits, the uniform and weighted slot choices (exact sources bypass the
// frequencies), the pull toward the average, hue, saturation and gamma
// variation with their alpha rules, and blurring through a wrapping context.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "MapTestSupport.h"
#include "Tintwork/maps/HsvToRgb.h"
#include "Tintwork/maps/MultiMap.h"

namespace Norix {
namespace {

using namespace MapTest;

// Builds multi map evaluators over a few slots of known colours and reads the chosen slot back
// from the colour they return. Most tests give a fresh Context one identifier, let the
// randomization hash it, and compare the result with a hash or count worked out apart from the
// map. Slots are greys in steps of 0.1 where the index matters, and maps that record their queries
// where it matters who was asked. An evaluator takes its slot array by move, so each one gets an
// array of its own, and settings are written before it is constructed. The hue conversions are
// tested first, on their own, because the colour variation tests lean on their rules for greys and
// for the largest channel.
void expectRgb(const Rgb& c, float r, float g, float b, float tolerance = 1e-6f) {
    EXPECT_NEAR(c.r, r, tolerance);
    EXPECT_NEAR(c.g, g, tolerance);
    EXPECT_NEAR(c.b, b, tolerance);
}

TEST(HsvConversion, HuesOfThePrimariesBothWays) {
    expectRgb(hsvToRgb(0, 1, 1), 1, 0, 0);
    expectRgb(hsvToRgb(120, 1, 1), 0, 1, 0);
    expectRgb(hsvToRgb(240, 1, 1), 0, 0, 1);
    expectRgb(hsvToRgb(360, 1, 1), 1, 0, 0);
    // Hues outside 0 to 360 wrap: -120 is the same as 240, so this is blue, just as 360 above came
    // back to red.
    expectRgb(hsvToRgb(-120, 1, 1), 0, 0, 1);
    // With saturation 0 the hue has no effect and every channel equals the value.
    expectRgb(hsvToRgb(77, 0, 0.25f), 0.25f, 0.25f, 0.25f);
    struct Case {
        Rgb rgb;
        float h, s, v;
    };
    // Hue 330 is the wrapping case: red is largest and green smallest, so 60 * (0 - 0.5) / 1 =
    // -30, which becomes 330. The last row has saturation (0.5 - 0.25) / 0.5 = 0.5. Grey and black
    // have no spread between their channels, and black has no value to divide by either; both must
    // give hue 0 and saturation 0 rather than a NaN.
    const Case cases[] = {{{1, 0, 0}, 0, 1, 1},          {{0, 1, 0}, 120, 1, 1}, {{0, 0, 1}, 240, 1, 1},
                          {{1, 0.5f, 0}, 30, 1, 1},      {{1, 0, 0.5f}, 330, 1, 1}, {{0.4f, 0.4f, 0.4f}, 0, 0, 0.4f},
                          {{0, 0, 0}, 0, 0, 0},          {{0.5f, 0.25f, 0.25f}, 0, 0.5f, 0.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.h);
        const Hsv hsv = rgbToHsv(c.rgb.r, c.rgb.g, c.rgb.b);
        EXPECT_NEAR(hsv.h, c.h, 1e-4f);
        EXPECT_NEAR(hsv.s, c.s, 1e-6f);
        EXPECT_NEAR(hsv.v, c.v, 1e-6f);
        // The way back starts from the computed hsv, so the errors of both conversions add up and
        // the tolerance is wider.
        expectRgb(hsvToRgb(hsv.h, hsv.s, hsv.v), c.rgb.r, c.rgb.g, c.rgb.b, 1e-5f);
    }
}

TEST(MultiMap, UnitRandomNumbersAndThePreviewHash) {
    // Worked values: the top 23 bits of the mix's third word over 2^23.
    EXPECT_EQ(multiMapUnitRandom(0, 0, 0x13371337u), 6766262.0f / 8388608.0f);
    // A 23-bit integer divided by a power of two is exact in a float, so equality holds here
    // without a tolerance; this value is about 0.7176.
    EXPECT_EQ(multiMapUnitRandom(1, 2, 3), 6019652.0f / 8388608.0f);

    // The fraction is cut toward zero, so 2.75 gives 2 and -2.75 gives -2. A negative result keeps
    // its two's complement bits, here 2^64 - 2.
    EXPECT_EQ(multiMapPreviewHash(2.75f), 2u);
    EXPECT_EQ(multiMapPreviewHash(-2.75f), uint64_t(int64_t(-2)));
    EXPECT_EQ(multiMapPreviewHash(std::numeric_limits<float>::quiet_NaN()), 0u);
    // 2^63 is the first value past the signed range, where a plain cast to int64_t would be
    // undefined. From here up to 2^64 the number keeps its unsigned value, so 1.5 * 2^63 sets the
    // two top bits.
    EXPECT_EQ(multiMapPreviewHash(9223372036854775808.0f), uint64_t(1) << 63);
    EXPECT_EQ(multiMapPreviewHash(1.5f * 9223372036854775808.0f), (uint64_t(1) << 63) | (uint64_t(1) << 62));
    // From 2^64 upward the result saturates at all ones, infinity included. Far below zero it
    // stops at the lowest int64_t, whose bits are 2^63.
    EXPECT_EQ(multiMapPreviewHash(1e30f), ~uint64_t(0));
    EXPECT_EQ(multiMapPreviewHash(std::numeric_limits<float>::infinity()), ~uint64_t(0));
    EXPECT_EQ(multiMapPreviewHash(-1e30f), uint64_t(1) << 63);
}

// Each pair is a grey and its frequency. For slotShown to work, the grey has to be the slot's
// index times 0.1.
Array<MultiMapEvaluator::Slot> slotsOf(std::initializer_list<std::pair<float, float>> greysAndFrequencies) {
    Array<MultiMapEvaluator::Slot> slots(int32_t(greysAndFrequencies.size()));
    int32_t i = 0;
    for (const auto& [value, frequency] : greysAndFrequencies) {
        slots[i].map = grey(value);
        slots[i].frequency = frequency;
        ++i;
    }
    return slots;
}

// Hashing by the primitive alone.
MultiMapSettings hashingOn() {
    MultiMapSettings settings;
    // Clearing comes first, since it would also wipe the flag set next; afterwards the primitive
    // identifier is the sole source of the hash.
    settings.randomization.clearFlags();
    settings.randomization.hashPrimitive = true;
    return settings;
}

// Turns the red channel back into a slot index: 0.2 * 10 rounds to 2. Rounding rather than
// truncating absorbs the float error of 0.1 steps. It holds only while no mixing or colour
// variation changes the greys.
int32_t slotShown(const MultiMapEvaluator& map, const IShadeContext& context) {
    return int32_t(std::lround(map.evalColor(context, nullptr).r * 10.0f));
}

TEST(MultiMap, UniformChoiceIsTheHashModuloTheCount) {
    const MultiMapEvaluator map(hashingOn(), slotsOf({{0.0f, 1}, {0.1f, 1}, {0.2f, 1}}));
    EXPECT_FALSE(map.isWeighted());
    // A second evaluator with the same flags as hashingOn gives the expected hash without going
    // through the map, so a wrong modulo and a wrong hash fail on separate lines.
    RandomizationEvaluator randomization;
    randomization.clearFlags();
    randomization.hashPrimitive = true;
    for (uint64_t primitive = 0; primitive < 20; ++primitive) {
        Context context;
        context.setIdentifier(0, primitive);
        const uint64_t hash = randomization.getHash(context).value();
        EXPECT_EQ(map.hashAt(context), hash);
        EXPECT_EQ(slotShown(map, context), int32_t(hash % 3));
    }
}

TEST(MultiMap, FrequenciesWeightTheChoiceUnlessOnlyExactSourcesAreOn) {
    // The frequencies sum to 4, so the shares are 1/4, 1/4 and 2/4.
    const MultiMapEvaluator weighted(hashingOn(), slotsOf({{0.0f, 1}, {0.1f, 1}, {0.2f, 2}}));
    EXPECT_TRUE(weighted.isWeighted());
    int counts[3] = {};
    for (uint64_t primitive = 0; primitive < 4000; ++primitive) {
        Context context;
        context.setIdentifier(0, primitive);
        ++counts[slotShown(weighted, context)];
    }
    // For 4000 independent picks the standard deviation of a share is at most about 0.008, so 0.04
    // leaves some five deviations of room, yet a uniform choice (0.333 each) would still fail.
    EXPECT_NEAR(counts[2] / 4000.0, 0.5, 0.04);
    EXPECT_NEAR(counts[0] / 4000.0, 0.25, 0.04);

    // A zero frequency is never chosen.
    const MultiMapEvaluator skipping(hashingOn(), slotsOf({{0.0f, 0}, {0.1f, 1}}));
    for (uint64_t primitive = 0; primitive < 200; ++primitive) {
        Context context;
        context.setIdentifier(0, primitive);
        EXPECT_EQ(slotShown(skipping, context), 1);
    }

    MultiMapSettings exact;
    exact.randomization.clearFlags();
    exact.randomization.exactMaterialId = true;
    // The same unequal frequencies as above, but an exact source turns the weighting off.
    const MultiMapEvaluator byMaterial(exact, slotsOf({{0.0f, 1}, {0.1f, 1}, {0.2f, 2}}));
    EXPECT_FALSE(byMaterial.isWeighted());
    for (uint64_t material = 0; material < 7; ++material) {
        Context context;
        // Identifier 4 is the one the exact material source reads. It is used unhashed, so
        // materials 0 to 6 show slots 0, 1, 2, 0, 1, 2, 0.
        context.setIdentifier(4, material);
        EXPECT_EQ(slotShown(byMaterial, context), int32_t(material % 3));
    }
    // Frequencies summing to nothing fall back to the uniform choice.
    EXPECT_FALSE(MultiMapEvaluator(hashingOn(), slotsOf({{0.0f, -1}, {0.1f, 1}})).isWeighted());
}

TEST(MultiMap, WithoutSourcesSlotZeroShowsAndAPreviewLaysSlotsAlongU) {
    MultiMapSettings none;
    none.randomization.clearFlags();
    const MultiMapEvaluator map(none, slotsOf({{0.0f, 1}, {0.1f, 1}, {0.2f, 1}, {0.3f, 1}}));
    Context context;
    // The identifier is set to show that it goes unread when no source is on.
    context.setIdentifier(0, 12345);
    EXPECT_EQ(slotShown(map, context), 0);
    // With only uvw available, the slot is u times the count, cut to an integer: 0.24 * 4 = 0.96
    // gives 0, 0.26 * 4 = 1.04 gives 1, and 0.99 * 4 = 3.96 gives 3.
    context.uvwOnly = true;
    for (const auto& [u, slot] : {std::pair{0.0f, 0}, std::pair{0.24f, 0}, std::pair{0.26f, 1}, std::pair{0.75f, 3},
                                  std::pair{0.99f, 3}}) {
        SCOPED_TRACE(u);
        context.uv(u, 0.5f);
        EXPECT_EQ(slotShown(map, context), slot);
    }
    // "mixAmount" 1 gives the average everywhere.
    none.mixAmount = 1.0f;
    // The average is (0 + 0.1 + 0.2 + 0.3) / 4 = 0.15, whichever slot was chosen.
    const MultiMapEvaluator averaged(none, slotsOf({{0.0f, 1}, {0.1f, 1}, {0.2f, 1}, {0.3f, 1}}));
    context.uvwOnly = false;
    expectColor(averaged.evalColor(context, nullptr), 0.15f, 0.15f, 0.15f, 1.0f);
    EXPECT_NEAR(averaged.evalMono(context, nullptr).value, 0.15f, 1e-6f);
}

TEST(MultiMap, TheOtherSlotsAreAskedOnlyWhenMixing) {
    const auto chosen = fixed(RgbAlpha{1, 1, 1, 1});
    const auto other = fixed(RgbAlpha{0, 0, 0, 1});
    Array<MultiMapEvaluator::Slot> slots(2);
    slots[0].map = slotOf(chosen);
    slots[1].map = slotOf(other);
    MultiMapSettings settings;
    settings.randomization.clearFlags();
    // The constructor consumes its array, so the first evaluator gets a copy. Both arrays refer to
    // the same two maps, and the query counts therefore add up over both evaluators.
    Array<MultiMapEvaluator::Slot> copy = slots;
    const MultiMapEvaluator unmixed(settings, std::move(copy));
    Context context;
    (void)unmixed.evalColor(context, nullptr);
    // No source is on, so slot 0 is chosen and the second map must not be evaluated at all.
    EXPECT_EQ(other->queries.load(), 0);
    settings.mixAmount = 1.0f;
    const MultiMapEvaluator mixed(settings, std::move(slots));
    expectColor(mixed.evalColor(context, nullptr), 0.5f, 0.5f, 0.5f, 1.0f);
    // The count was 0 before, so mixing asked the other slot exactly once.
    EXPECT_EQ(other->queries.load(), 1);
}

TEST(MultiMap, HueAndSaturationKeepGreysAndBlacksAndMakeAlphaOpaque) {
    MultiMapSettings settings = hashingOn();
    settings.hueRandomization = 1.0f;
    settings.saturationRandomization = 1.0f;
    const auto translucentGrey = fixed(RgbAlpha{0.4f, 0.4f, 0.4f, 0.5f});
    Array<MultiMapEvaluator::Slot> slots(1);
    slots[0].map = slotOf(translucentGrey);
    const MultiMapEvaluator greys(settings, std::move(slots));
    const MultiMapEvaluator blacks(settings, slotsOf({{0.0f, 1}}));
    // A grey has saturation 0 and must keep it, whatever the random hue. The input alpha of 0.5
    // still comes out as 1, because the hue and saturation variation makes the result opaque.
    for (uint64_t primitive = 0; primitive < 50; ++primitive) {
        Context context;
        context.setIdentifier(0, primitive);
        expectColor(greys.evalColor(context, nullptr), 0.4f, 0.4f, 0.4f, 1.0f, 1e-6f);
        expectColor(blacks.evalColor(context, nullptr), 0, 0, 0, 1.0f);
    }
    // A saturated colour keeps its value and changes hue.
    Array<MultiMapEvaluator::Slot> red(1);
    red[0].map = ColorOrMapEvaluator(Rgb{1, 0, 0});
    // With saturation variation off, only the hue can move the colour.
    settings.saturationRandomization = 0.0f;
    const MultiMapEvaluator shifted(settings, std::move(red));
    bool moved = false;
    for (uint64_t primitive = 0; primitive < 10; ++primitive) {
        Context context;
        context.setIdentifier(0, primitive);
        const RgbAlpha c = shifted.evalColor(context, nullptr);
        // The largest channel is the hsv value, and turning the hue of pure red leaves it at 1.
        EXPECT_NEAR(std::max({c.r, c.g, c.b}), 1.0f, 1e-5f);
        // A single primitive may draw a hue close to red again, so one visible change among the
        // ten is enough.
        moved = moved || c.g > 0.01f || c.b > 0.01f;
    }
    EXPECT_TRUE(moved);
}

TEST(MultiMap, GammaAloneRaisesAlphaWithTheColour) {
    MultiMapSettings settings = hashingOn();
    settings.gammaRandomization = 1.0f;
    // All four channels are equal, so one exponent applied to colour and alpha must give identical
    // results, which is why alpha is compared with EXPECT_EQ.
    const auto input = fixed(RgbAlpha{0.5f, 0.5f, 0.5f, 0.5f});
    Array<MultiMapEvaluator::Slot> slots(1);
    slots[0].map = slotOf(input);
    const MultiMapEvaluator map(settings, std::move(slots));
    bool varied = false;
    for (uint64_t primitive = 0; primitive < 20; ++primitive) {
        Context context;
        context.setIdentifier(0, primitive);
        const RgbAlpha c = map.evalColor(context, nullptr);
        EXPECT_EQ(c.a, c.r);
        EXPECT_GT(c.r, 0.0f);
        EXPECT_LE(c.r, 1.0f);
        varied = varied || std::fabs(c.r - 0.5f) > 0.01f;
        // The alpha rule is for colours only; the mono result stays opaque with the same settings.
        EXPECT_EQ(map.evalMono(context, nullptr).alpha, 1.0f);
    }
    EXPECT_TRUE(varied);
}

/// Reports the footprint it sees and whether it got the caller's cache.
class FootprintProbe final : public IMapEvaluator {
public:
    // Mutable because the evaluation methods are const, and the test reads these fields after each
    // call.
    mutable float seen = 0.0f;
    mutable const MapCache* cacheSeen = nullptr;
    RgbAlpha evalColor(const IShadeContext& c, MapCache* cache) const override {
        seen = c.getDUvw(0)[0];
        cacheSeen = cache;
        return RgbAlpha{};
    }
    MonoAlpha evalMono(const IShadeContext& c, MapCache* cache) const override {
        evalColor(c, cache);
        return MonoAlpha{};
    }
};

TEST(MultiMap, BlurringWrapsTheContextUnlessTheMultiplierIsOne) {
    const auto probe = makeSharedPtr<FootprintProbe>();
    Context context;
    context.setDUvw(0, Dir(0.5f, 0.5f, 0.5f));
    MapCache callers{};
    // Multiplier 1 must hand on the caller's context and cache. 3 widens the footprint from 0.5 to
    // 1.5, and 0 shrinks it to a point. The caller's cache goes along only with the caller's own
    // footprint.
    for (const float blur : {1.0f, 3.0f, 0.0f}) {
        SCOPED_TRACE(blur);
        MultiMapSettings settings;
        settings.randomization.clearFlags();
        settings.blurMultiplier = blur;
        Array<MultiMapEvaluator::Slot> slots(1);
        slots[0].map = ColorOrMapEvaluator(Rgb{}, probe);
        const MultiMapEvaluator map(settings, std::move(slots));
        (void)map.evalColor(context, &callers);
        EXPECT_EQ(probe->seen, 0.5f * blur);
        EXPECT_EQ(probe->cacheSeen == &callers, blur == 1.0f);
    }
}

TEST(MultiMap, NoSlotsGiveTransparentBlackAndZeros) {
    // Hashing is on, so taking the hash modulo a count of 0 would divide by zero; the empty array
    // has to be handled before a slot is chosen.
    const MultiMapEvaluator map(hashingOn(), Array<MultiMapEvaluator::Slot>());
    Context context;
    EXPECT_EQ(map.evalColor(context, nullptr), (RgbAlpha{0, 0, 0, 0}));
    EXPECT_EQ(map.evalMono(context, nullptr).value, 0.0f);
    EXPECT_EQ(map.evalBump(context, nullptr)[0], 0.0f);
    EXPECT_EQ(map.evalSlopeMoments(context, nullptr).moments[0], 0.0f);
}

} // namespace
} // namespace Norix
