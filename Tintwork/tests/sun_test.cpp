// The sun's photometry and sampler: solid angle and size compensation,
// the constant-white and legacy averages, the disc edge, the enlarged disc,
// and which model the sampler uses.

#include <gtest/gtest.h>

#include <cmath>

#include "Tintwork/maps/SkyMap.h"
#include "support/PrgTestData.h"

using namespace Norix;

namespace {

// Sun settings are built for a fixed direction, and the resulting averages, fluxes and samples are
// checked. The size multiplier enlarges the disc while a compensation factor lowers the luminance,
// so the total light stays the same. Both the averaging function and the sampler take an optional
// Prague data cache and fall back to the legacy model when it is null or fails to load. A sampler
// settles its model and sun direction at construction and is then asked for one direction at a
// time.
Irrin::SunSettings sunOf(Irrin::SunSettings::ColorMode mode, float size = 1.0f) {
    Irrin::SunSettings sun;
    sun.colorMode = mode;
    sun.sizeMultiplier = size;
    sun.dirToSun = Dir(0.0f, 0.6f, 0.8f);
    return sun;
}

// The angle is exact only for a sun whose x is 0, as in these tests: the turn about x then moves
// the direction along a great circle.
Dir fromSun(const Dir& sun, float angle) {
    // A direction at the given angle from the sun, turned about x.
    const float c = std::cos(angle), s = std::sin(angle);
    return Dir(sun[0], c * sun[1] - s * sun[2], s * sun[1] + c * sun[2]);
}

// The loader returns an error instead of data, which stands for a file that could not be read.
PrgSunModelData::Cache missingSun() {
    return PrgSunModelData::Cache([]() -> SkyDataFileResult { return Unexpected(String(u"missing")); });
}

} // namespace

TEST(Sun, SolidAngleAndSizeCompensation) {
    EXPECT_NEAR(SkyMap::getSunSolidAngleArea(1.0f), 6.2168e-5f, 1e-8f);
    EXPECT_EQ(SkyMap::getSunSolidAngleArea(0.0f), 0.0f);
    EXPECT_FLOAT_EQ(sunSizeCompensation(1.0f), 1.0f);
    // Doubling the disc's size gives about four times the solid angle, so the luminance falls to
    // about a quarter.
    EXPECT_NEAR(sunSizeCompensation(2.0f), 0.2496f, 1e-3f);
}

TEST(Sun, ConstantWhite) {
    const Rgb one = SkyMap::getAverageSunLuminance(sunOf(Irrin::SunSettings::ColorMode::ConstantWhite), 4);
    EXPECT_FLOAT_EQ(one.r, 2000000.0f);
    EXPECT_FLOAT_EQ(one.b, 2000000.0f);
    const Rgb two = SkyMap::getAverageSunLuminance(sunOf(Irrin::SunSettings::ColorMode::ConstantWhite, 2.0f), 4);
    EXPECT_NEAR(two.g / 2000000.0f, 0.2496f, 1e-3f);
    for (float size : {1.0f, 2.0f, 8.0f, 64.0f}) {
        const Rgb flux = SkyMap::getTotalSunFlux(sunOf(Irrin::SunSettings::ColorMode::ConstantWhite, size), 1);
        // 2000000 * 6.2168e-5 = 124.336 at size 1. The larger sizes must give the same flux, as
        // the compensation cancels the growth in solid angle.
        EXPECT_NEAR(flux.g, 124.336f, 0.05f) << "size " << size;
    }
    Irrin::SunSettings dark = sunOf(Irrin::SunSettings::ColorMode::ConstantWhite);
    // A negative multiplier must end as black, not as negative light.
    dark.colorMultiplier = Rgb{0.0f, -1.0f, 0.0f, 0.0f};
    EXPECT_EQ(SkyMap::getAverageSunLuminance(dark, 4), Rgb{});
}

TEST(Sun, ColorModeOutsideItsItemsStops) {
    // These values lie on either side of the valid modes.
    for (const int value : {3, -1}) {
        try {
            SkyMap::getAverageSunLuminance(sunOf(Irrin::SunSettings::ColorMode(value)), 4);
            // Records the failure without leaving the test, so the second value is still tried.
            ADD_FAILURE() << "mode " << value << " gave a luminance";
        } catch (const Exception& e) {
            // The whole message is compared, including the number in it, so a change to that text
            // in the sky map code breaks this test.
            EXPECT_STREQ(e.what(), "NORIX_STOP @ Tintwork/maps/SkyMap(530)");
        }
    }
}

TEST(Sun, LegacyAverageIsDeterministic) {
    const Irrin::SunSettings sun = sunOf(Irrin::SunSettings::ColorMode::Realistic);
    const Rgb a = getAverageSunLuminance(sun, 16, nullptr);
    const Rgb b = getAverageSunLuminance(sun, 16, nullptr);
    // Exact equality: the averaging may not depend on a seed or state that changes between calls.
    EXPECT_EQ(a, b);
    EXPECT_GT(a.g, 0.0f);
    EXPECT_TRUE(std::isfinite(a.r) && std::isfinite(a.b));
    // Zero samples give black rather than a division by zero.
    EXPECT_EQ(getAverageSunLuminance(sun, 0, nullptr), Rgb{});
    // Prague sun data that failed to load behaves as missing: the legacy model.
    PrgSunModelData::Cache missing = missingSun();
    EXPECT_EQ(getAverageSunLuminance(sun, 16, &missing), a);
}

TEST(Sun, SamplerDiscEdgeAndSize) {
    const Irrin::SunSettings sun = sunOf(Irrin::SunSettings::ColorMode::Realistic);
    const SunSampler sampler(sun, nullptr);
    EXPECT_FALSE(sampler.usesPrague());
    EXPECT_GT(sampler.sample(fromSun(sun.dirToSun, 0.99f * kSunAngularRadius)).g, 0.0f);
    // Together with the 0.99 check this pins the disc's edge to within a few hundredths of its
    // radius.
    EXPECT_EQ(sampler.sample(fromSun(sun.dirToSun, 1.02f * kSunAngularRadius)), Rgb{});
    EXPECT_EQ(sampler.sample(Dir(0, 0, -1)), Rgb{});

    Irrin::SunSettings doubled = sun;
    doubled.sizeMultiplier = 2.0f;
    const SunSampler big(doubled, nullptr);
    // At 1.9 radii this lies outside the normal disc but inside the doubled one.
    EXPECT_GT(big.sample(fromSun(sun.dirToSun, 1.9f * kSunAngularRadius)).g, 0.0f);
    // Both samplers look at the disc's centre, so the sun's colour cancels and only the size
    // compensation remains.
    const float ratio = big.sample(sun.dirToSun).g / sampler.sample(sun.dirToSun).g;
    EXPECT_NEAR(ratio, sunSizeCompensation(2.0f), 1e-4f);
}

TEST(Sun, SamplerModels) {
    Irrin::SunSettings low = sunOf(Irrin::SunSettings::ColorMode::Realistic);
    // This sun is below the horizon. The legacy model lifts it there by dropping z and
    // normalising, which turns (0, 0.8, -0.6) into (0, 1, 0).
    low.dirToSun = Dir(0.0f, 0.8f, -0.6f);
    const SunSampler legacy(low, nullptr);
    EXPECT_NEAR(legacy.sunDir()[1], 1.0f, 1e-6f) << "on the horizon at the sun's azimuth";
    EXPECT_NEAR(legacy.sunDir()[2], 0.0f, 1e-6f);

    SkyTest::ConstantData data(0.5f, {}, {PrgSunModelData::Configuration{}});
    const SunSampler prague(low, &data.sunCache);
    EXPECT_TRUE(prague.usesPrague());
    // The Prague model keeps the direction as given, even below the horizon.
    EXPECT_EQ(prague.sunDir(), low.dirToSun);

    PrgSunModelData::Cache missing = missingSun();
    EXPECT_FALSE(SunSampler(low, &missing).usesPrague());
    low.legacyColor = true;
    // The legacy switch wins even though usable Prague data is supplied.
    EXPECT_FALSE(SunSampler(low, &data.sunCache).usesPrague());
}
