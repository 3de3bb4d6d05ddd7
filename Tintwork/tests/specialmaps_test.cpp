// The maps with special roles: the user-property map (its key, the hash it
// looks up, values read only as far as they go, the defaults), the tonemap
// control map (the exclusion word, un-mapping only when a part is switched
// off) and the unsupported-map placeholder (black to global illumination,
// the whole colour mapping undone).

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "MapTestSupport.h"
#include "Tintwork/Randomization.h"
#include "Tintwork/maps/MiscMaps.h"

namespace Norix {
namespace {

using namespace MapTest;

// Evaluators with fixed slot inputs are run against a Context, and exact colours, alphas and words
// are compared. The floats helper packs values into the raw bytes that a user property holds,
// while UnmappingContext replaces colour un-mapping with a visible doubling and records each call.
// A context is reused within a test, so a property stays set until it is overwritten and the call
// count keeps adding up. The expected values therefore depend on the order of the statements.
std::vector<uint8_t> floats(std::initializer_list<float> values) {
    std::vector<uint8_t> bytes(values.size() * sizeof(float));
    std::memcpy(bytes.data(), values.begin(), bytes.size());
    return bytes;
}

/// Un-maps by doubling, recording the exclusions it was given.
class UnmappingContext : public Context {
public:
    mutable int unmappings = 0;
    // Starts with all bits set so that a recorded word of 0 proves that a call was made with no
    // exclusions.
    mutable uint32_t lastExclusions = 0xFFFFFFFFu;
    // The returned fourth component is 0, so an evaluator that keeps its input's alpha has to take
    // it from the input and not from this result. The counters are mutable because the override is
    // const.
    Rgb colorUnMap(const Rgb& c, Flags<ColorMappingExclude> exclude) const override {
        ++unmappings;
        lastExclusions = exclude.raw();
        return Rgb{c.r * 2.0f, c.g * 2.0f, c.b * 2.0f, 0.0f};
    }
};

// The defaults differ on purpose between the slots: a red colour and a mono of 0 show which slot
// answered.
UserPropertyMapEvaluator userProperty(const String& name, ColorOrMapEvaluator color = ColorOrMapEvaluator(Rgb{1, 0, 0}),
                                      ColorOrMapEvaluator mono = grey(0)) {
    return UserPropertyMapEvaluator(name, std::move(color), std::move(mono));
}

TEST(UserPropertyMap, KeysArePrefixedAsciiNames) {
    const UserPropertyMapEvaluator empty = userProperty(String());
    EXPECT_STREQ(empty.key(), "tintwk.instUser.");
    EXPECT_EQ(empty.keyHash(), 0xe24fae9e190f70faull); // worked value of the byte hash
    EXPECT_STREQ(userProperty(String(u"tint")).key(), "tintwk.instUser.tint");
    // The accented letter lies outside ASCII and becomes a single underscore, so different names
    // can end up with the same key.
    EXPECT_STREQ(userProperty(String(u"t\u00e9")).key(), "tintwk.instUser.t_");
    // The hash covers the whole prefixed key, not the bare name.
    EXPECT_EQ(userProperty(String(u"tint")).keyHash(), hashUserPropertyName("tintwk.instUser.tint"));
}

TEST(UserPropertyMap, ThePropertyAnswersWhereTheObjectHasIt) {
    const UserPropertyMapEvaluator map = userProperty(String(u"tint"));
    Context context;
    // No property: the default slots (red, and mono 0), alpha 1.
    EXPECT_EQ(map.evalColor(context, nullptr), (RgbAlpha{1, 0, 0, 1}));
    EXPECT_EQ(map.evalMono(context, nullptr), (MonoAlpha{0, 1}));

    // The fourth float, 9, must be ignored: the colour takes three floats and its alpha stays 1.
    context.setUserProperty("tintwk.instUser.tint", floats({0.25f, 0.5f, 0.75f, 9.0f}));
    EXPECT_EQ(map.evalColor(context, nullptr), (RgbAlpha{0.25f, 0.5f, 0.75f, 1}));
    const MonoAlpha mono = map.evalMono(context, nullptr);
    // Mono is derived from the property's colour, not from the mono slot: (0.25 + 0.5 + 0.75) / 3
    // = 0.5.
    EXPECT_NEAR(mono.value, 0.5f, 1e-6f);
    EXPECT_EQ(mono.alpha, 1.0f);

    // A value shorter than three floats, or none at all, is missing.
    for (const std::vector<uint8_t>& value : {floats({0.25f, 0.5f}), std::vector<uint8_t>(11, 1), std::vector<uint8_t>()}) {
        SCOPED_TRACE(value.size());
        // Three floats need 12 bytes, and the sizes tried are 8, 11 and 0. Each value replaces the
        // one before under the same key, so the result must return to the defaults and not keep
        // the last good colour.
        context.setUserProperty("tintwk.instUser.tint", value);
        EXPECT_EQ(map.evalColor(context, nullptr), (RgbAlpha{1, 0, 0, 1}));
        EXPECT_EQ(map.evalMono(context, nullptr), (MonoAlpha{0, 1}));
    }
}

TEST(UserPropertyMap, BumpAndSlopeMomentsAreTheDefaultColoursMaps) {
    const NormalFilteringData moments{Float4(0.5f), Float4(0.25f)};
    const auto color = fixed(RgbAlpha{0, 1, 0, 0.5f}, Dir(0.1f, 0.2f, 0.3f), moments);
    // The direction (9, 9, 9) would show up in the bump result if the mono slot were asked for it.
    const auto mono = fixed(RgbAlpha{0.5f, 0.5f, 0.5f, 1}, Dir(9, 9, 9));
    const UserPropertyMapEvaluator map = userProperty(String(u"x"), slotOf(color), slotOf(mono));
    Context context;
    // The property is present here, yet bump and slope moments still come from the colour slot,
    // since a property holds only a colour.
    context.setUserProperty("tintwk.instUser.x", floats({1, 1, 1}));
    EXPECT_EQ(map.evalBump(context, nullptr)[1], 0.2f);
    EXPECT_EQ(map.evalSlopeMoments(context, nullptr).moments[0], 0.25f);
    // An empty value counts as missing, so each slot answers for its own query and the colour
    // slot's alpha of 0.5 comes through.
    context.setUserProperty("tintwk.instUser.x", {});
    EXPECT_EQ(map.evalColor(context, nullptr), (RgbAlpha{0, 1, 0, 0.5f}));
    EXPECT_EQ(map.evalMono(context, nullptr), (MonoAlpha{0.5f, 1}));
}

TEST(TonemapControlMap, TheExclusionWordFollowsTheSwitches) {
    struct Case {
        bool exposure, lut, toneMapping;
        uint32_t word;
    };
    // The words combine by OR. With everything off 0x0200 remains; exposure adds 0x0001, the LUT
    // adds 0x0080 and tone mapping gives 0x3F7E. Exposure with LUT is thus 0x0281, and all three
    // together give 0x3FFF.
    const Case cases[] = {{true, true, true, 0x3FFF},  {false, false, false, 0x0200}, {true, false, false, 0x0201},
                          {false, true, false, 0x0280}, {false, false, true, 0x3F7E},  {true, true, false, 0x0281}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(tonemapControlExclusions(TonemapControlMapSettings{c.exposure, c.lut, c.toneMapping}).raw(), c.word);
    }
}

TEST(TonemapControlMap, UnmapsOnlyWhenAPartIsSwitchedOff) {
    const auto input = fixed(RgbAlpha{0.1f, 0.2f, 0.3f, 0.5f}, Dir(1, 2, 3));
    UnmappingContext context;
    // Default settings have every part switched on, so the input passes through and the context is
    // not called.
    const TonemapControlMapEvaluator all(TonemapControlMapSettings{}, slotOf(input));
    EXPECT_EQ(all.evalColor(context, nullptr), (RgbAlpha{0.1f, 0.2f, 0.3f, 0.5f}));
    EXPECT_NEAR(all.evalMono(context, nullptr).value, 0.2f, 1e-6f);
    EXPECT_EQ(context.unmappings, 0);

    const TonemapControlMapEvaluator noLut(TonemapControlMapSettings{true, false, true}, slotOf(input));
    EXPECT_EQ(noLut.evalColor(context, nullptr), (RgbAlpha{0.2f, 0.4f, 0.6f, 0.5f}));
    // Exposure and tone mapping stay on, so the word is 0x3F7E | 0x0001 = 0x3F7F.
    EXPECT_EQ(context.lastExclusions, 0x3F7Fu);
    const MonoAlpha mono = noLut.evalMono(context, nullptr);
    // Un-mapping comes before the mono result: the input's 0.2 is doubled to 0.4, and the input's
    // alpha is kept.
    EXPECT_NEAR(mono.value, 0.4f, 1e-6f);
    EXPECT_EQ(mono.alpha, 0.5f);
    EXPECT_EQ(context.unmappings, 2);
    // Bump bypasses un-mapping, otherwise this would be 6.
    EXPECT_EQ(noLut.evalBump(context, nullptr)[2], 3.0f);
}

TEST(UnsupportedMap, ShowsItsTextUnmappedAndIsBlackToGlobalIllumination) {
    const auto text = fixed(RgbAlpha{1, 0, 0, 0.25f}, Dir(0, 0, 1));
    const UnsupportedMapEvaluator map(slotOf(text));
    UnmappingContext context;
    context.rayType = 0;
    EXPECT_EQ(map.evalColor(context, nullptr), (RgbAlpha{0, 0, 0, 1}));
    // Even the black result goes through un-mapping with an exclusion word of 0, which is why the
    // count below is 4: one call for ray type 0 and three for the others.
    EXPECT_EQ(context.lastExclusions, 0u);
    // For ray type 0 the text slot must not be evaluated at all.
    EXPECT_EQ(text->queries.load(), 0);
    for (const uint8_t ray : {1, 2, 3}) {
        context.rayType = ray;
        // Red 1 doubles to 2, and alpha is forced to 1 although the text has 0.25.
        EXPECT_EQ(map.evalColor(context, nullptr), (RgbAlpha{2, 0, 0, 1}));
    }
    EXPECT_EQ(context.unmappings, 4);
    // Mono is neither un-mapped nor made opaque: it uses the undoubled red and keeps the alpha of
    // 0.25.
    EXPECT_EQ(map.evalMono(context, nullptr), (MonoAlpha{monoOf(1, 0, 0), 0.25f}));
    EXPECT_EQ(map.evalBump(context, nullptr)[2], 1.0f);
}

} // namespace
} // namespace Norix
