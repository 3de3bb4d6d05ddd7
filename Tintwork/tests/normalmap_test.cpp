// The normal map's evaluator: decoding (gamma only when not 1, flips before
// the swap), the colour scaled about the flat normal, the bump placed in the
// channel's tangent frame with green subtracted, a zero-length normal
// dropped, the additional bump, and the slope moments of the filtering
// evaluator made once on first use.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <thread>
#include <vector>

#include "MapTestSupport.h"
#include "Tintwork/maps/NormalMap.h"

namespace Norix {
namespace {

using namespace MapTest;

// Makes normal map evaluators from one constant colour and compares decoded colours, bumps and
// slope moments with values worked by hand. A colour channel c stands for the component 2c - 1, so
// (0.5, 0.5, 1) is the flat normal and (0.5, 0.5, 0.5) is the zero vector. The bump tests place
// that vector in the frame that frameContext sets up, and maps returning fixed values stand in for
// the additional bump and the filtering evaluator. The filtering evaluator comes from a factory
// passed at construction, which runs on the first request for slope moments, possibly from several
// threads at once.
NormalMapEvaluator normalMap(const Rgb& colour, NormalMapSettings settings = {},
                             ColorOrMapEvaluator additional = ColorOrMapEvaluator(),
                             NormalMapEvaluator::FilteringFactory filtering = {}) {
    return NormalMapEvaluator(settings, ColorOrMapEvaluator(colour), std::move(additional), std::move(filtering));
}

// Compares x, y and z only; a fourth component of the Dir would go unnoticed.
void expectDir(const Dir& d, float x, float y, float z, float tolerance = 1e-6f) {
    EXPECT_NEAR(d[0], x, tolerance);
    EXPECT_NEAR(d[1], y, tolerance);
    EXPECT_NEAR(d[2], z, tolerance);
}

// The tangent has length 2 and the bitangent length 3, so a bump that used them without
// normalising would come out two or three times too long. The shading normal is +z.
Context frameContext() {
    Context context;
    context.setNormal(Dir(0, 0, 1));
    context.bumpBase = Matrix33(Float4(2, 0, 0, 0), Float4(0, 3, 0, 0), Float4(0, 0, 1, 0));
    return context;
}

TEST(NormalMap, DecodesWithFlipsBeforeTheSwapAndGammaOnlyWhenNotOne) {
    Context context;
    NormalMapSettings flip;
    flip.flipR = true;
    // Flipping red gives 1 - 0.8 = 0.2.
    expectColor(normalMap(Rgb{0.8f, 0.3f, 1}, flip).decode(context, nullptr), 0.2f, 0.3f, 1, 1, 1e-6f);
    flip.swapRg = true;
    // The flip acts on the source's red, and the swap then moves the 0.2 to green. Swapping first
    // would give (0.7, 0.8) instead.
    expectColor(normalMap(Rgb{0.8f, 0.3f, 1}, flip).decode(context, nullptr), 0.3f, 0.2f, 1, 1, 1e-6f);
    flip.flipG = true;
    // Both flips give (0.2, 0.7), swapped to (0.7, 0.2).
    expectColor(normalMap(Rgb{0.8f, 0.3f, 1}, flip).decode(context, nullptr), 0.7f, 0.2f, 1, 1, 1e-6f);
    // At gamma 1 no power is applied, so the channels come back bit for bit and can be compared
    // exactly.
    EXPECT_EQ(normalMap(Rgb{0.3f, 0.6f, 0.9f}).decode(context, nullptr), (RgbAlpha{0.3f, 0.6f, 0.9f, 1}));
    NormalMapSettings gamma;
    gamma.gammaCorrection = 2.0f;
    // 0.5 squared is 0.25, while 1 stays 1 under every exponent.
    expectColor(normalMap(Rgb{0.5f, 0.5f, 1}, gamma).decode(context, nullptr), 0.25f, 0.25f, 1, 1, 2e-3f);
}

TEST(NormalMap, ColourIsTheFlatNormalPlusTheScaledDeviation) {
    Context context;
    EXPECT_EQ(normalMap(Rgb{0.5f, 0.5f, 1}).evalColor(context, nullptr), (RgbAlpha{0.5f, 0.5f, 1, 1}));
    expectColor(normalMap(Rgb{0.6f, 0.5f, 0.8f}).evalColor(context, nullptr), 0.6f, 0.5f, 0.8f, 1);
    NormalMapSettings twice;
    twice.normalMultiplier = 2.0f;
    // The deviation from the flat normal is (0.1, 0, -0.2). Doubled and added to (0.5, 0.5, 1) it
    // gives (0.7, 0.5, 0.6).
    expectColor(normalMap(Rgb{0.6f, 0.5f, 0.8f}, twice).evalColor(context, nullptr), 0.7f, 0.5f, 0.6f, 1, 1e-6f);
    twice.normalMultiplier = 0.0f;
    // A multiplier of 0 removes the deviation, so any input gives the flat normal.
    expectColor(normalMap(Rgb{0.6f, 0.1f, 0.8f}, twice).evalColor(context, nullptr), 0.5f, 0.5f, 1, 1);
    // Mono is the slot's own.
    EXPECT_NEAR(normalMap(Rgb{0.6f, 0.3f, 0.9f}).evalMono(context, nullptr).value, 0.6f, 1e-6f);
}

TEST(NormalMap, BumpIsThePlacedNormalMinusTheShadingNormal) {
    const Context context = frameContext();
    expectDir(normalMap(Rgb{0.5f, 0.5f, 1}).evalBump(context, nullptr), 0, 0, 0);
    // Red along the normalised tangent; green against the bitangent.
    expectDir(normalMap(Rgb{1, 0.5f, 0.5f}).evalBump(context, nullptr), 1, 0, -1);
    // Full green is y = 1, placed against the bitangent as (0, -1, 0); taking away the shading
    // normal (0, 0, 1) leaves (0, -1, -1).
    expectDir(normalMap(Rgb{0.5f, 1, 0.5f}).evalBump(context, nullptr), 0, -1, -1);
    NormalMapSettings scaled;
    scaled.normalMultiplier = 0.5f;
    scaled.finalMultiplier = 4.0f;
    // Half of (1, 0, 0) less half of the normal is (0.5, 0, -0.5), and times 4 that is (2, 0, -2).
    // The vector is not normalised again after the first multiplier; that would give about (2.83,
    // 0, -1.17).
    expectDir(normalMap(Rgb{1, 0.5f, 0.5f}, scaled).evalBump(context, nullptr), 2, 0, -2);
}

TEST(NormalMap, AZeroLengthNormalLeavesOnlyTheAdditionalBump) {
    const Context context = frameContext();
    const auto bump = fixed(RgbAlpha{}, Dir(0, 1, 0));
    NormalMapSettings settings;
    settings.additionalBumpMultiplier = 1.0f;
    // The zero vector has no direction to normalise, so the shading normal takes its place. Adding
    // the bump gives (0, 1, 1), normalised to (0, 0.707, 0.707), and less the normal that is (0,
    // 0.707, -0.293).
    const Dir only = normalMap(Rgb{0.5f, 0.5f, 0.5f}, settings, slotOf(bump)).evalBump(context, nullptr);
    const float s = 1.0f / std::sqrt(2.0f);
    expectDir(only, 0, s, s - 1.0f);
    settings.additionalBumpMultiplier = 0.0f;
    // With nothing left to add, the bump is zero and not the negated shading normal (0, 0, -1).
    expectDir(normalMap(Rgb{0.5f, 0.5f, 0.5f}, settings, slotOf(bump)).evalBump(context, nullptr), 0, 0, 0);
}

TEST(NormalMap, SlopeMomentsComeFromTheFilteringEvaluatorMadeOnce) {
    const Context context = frameContext();
    // Without a factory there is nothing to take moments from, and they are zero.
    EXPECT_EQ(normalMap(Rgb{0.5f, 0.5f, 1}).evalSlopeMoments(context, nullptr).moments[0], 0.0f);

    const auto filtered = fixed(RgbAlpha{}, Dir(), {Float4(0.1f, 0.2f, 0.7f, 0.9f), Float4(1, 2, 3, 4)});
    const auto bump = fixed(RgbAlpha{}, Dir(), {Float4(3, 4, 0, 0), Float4(25, 25, 25, 25)});
    // Atomic because any of the threads below may be the one that runs the factory.
    std::atomic<int> made{0};
    NormalMapSettings settings;
    settings.additionalBumpMultiplier = 1.0f;
    settings.finalMultiplier = 2.0f;
    const NormalMapEvaluator map = normalMap(Rgb{0.5f, 0.5f, 1}, settings, slotOf(bump),
                                             NormalMapEvaluator::FilteringFactory([&] {
                                                 ++made;
                                                 return SharedPtr<const IMapEvaluator>(filtered);
                                             }));
    std::vector<std::thread> threads;
    // The threads compete for the first use; one must build the evaluator while the others wait
    // for it or find it ready.
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&] { (void)map.evalSlopeMoments(context, nullptr); });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    EXPECT_EQ(made.load(), 1);
    // e = 1 / sqrt(3² + 4² + 1); slopes e·S2 + S1, moments e²·S2 + S1, then
    // the final multiplier and its square.
    const NormalFilteringData s = map.evalSlopeMoments(context, nullptr);
    const float e = 1.0f / std::sqrt(26.0f);
    // With e about 0.196 this is (0.588 + 0.1) * 2, about 1.377. The moments take squares: (25 /
    // 26 + 1) * 4 is about 7.846.
    EXPECT_NEAR(s.slopes[0], (3 * e + 0.1f) * 2, 1e-6f);
    EXPECT_NEAR(s.slopes[1], (4 * e + 0.2f) * 2, 1e-6f);
    // The third component passes through from the filtering evaluator, without the bump's share
    // and without the final multiplier.
    EXPECT_EQ(s.slopes[2], 0.7f);
    // The fourth component is replaced by a quiet NaN with this exact bit pattern, not the 0.9
    // that was put in. The bits are compared because a NaN is unequal even to itself.
    EXPECT_EQ(std::bit_cast<uint32_t>(s.slopes[3]), 0x7FC00001u);
    EXPECT_NEAR(s.moments[0], (25 * e * e + 1) * 4, 1e-5f);
    EXPECT_NEAR(s.moments[3], (25 * e * e + 4) * 4, 1e-5f);
    EXPECT_EQ(made.load(), 1);
}

TEST(NormalMap, FlagsMarkANormalMapAndItsFlipsAndSwap) {
    NormalMapSettings settings;
    EXPECT_EQ(normalMapFlags(settings), 1u);
    settings.swapRg = true;
    settings.flipR = true;
    settings.flipG = true;
    // All four low bits are set. The test does not show which bit belongs to which setting, so
    // exchanging two of them would still pass here.
    EXPECT_EQ(normalMapFlags(settings), 15u);
}

} // namespace
} // namespace Norix
