/*
 * Checks the spectral functions at three levels: power at one wavelength, the XYZ and RGB colour
 * of a black body, and the factors that adapt one white to another. The first tests use properties
 * that hold whatever the scale, such as the position of the peak, the sum of XYZ or a ratio of
 * colours. The last test compares with stored numbers and so also catches a change that keeps
 * those properties.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "NorixLib/utility/Spectral.h"

using namespace Norix;

TEST(Spectral, StandardIlluminantSamplesAndInterpolation) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float wavelength;
        float power;
    } cases[] = {
        {560.0f, 100.0f},   {300.0f, 46.6383f}, {360.0f, 46.6383f},
        {900.0f, 60.3125f}, {830.0f, 60.3125f}, {362.5f, (46.6383f + 49.3637f) / 2},
        {555.0f, 102.023f}, {601.0f, 0.8f * 90.0062f + 0.2f * 89.8026f}, {nan, 46.6383f},
    };
    // The cases show entries 5 nm apart with linear blending: 601 lies a fifth of the way from 600
    // to 605, which gives 0.8 * 90.0062 + 0.2 * 89.8026 = 89.9655. Below 360 and above 830 the end
    // entry is held, and NaN takes the first entry.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wavelength);
        EXPECT_NEAR(Spectral::getStandardSpectralPower(c.wavelength), c.power, 1e-4f);
    }
}

TEST(Spectral, BlackBodyPowerPeaksWhereWiensLawSays) {
    for (const float temperature : {3000.0f, 5000.0f, 6500.0f}) {
        SCOPED_TRACE(temperature);
        // For 5000 K the peak is at about 579.6 nm. Power 10 nm to either side must be lower,
        // which tests the shape of the curve without its scale.
        const float peak = 2897771.9f / temperature; // nm
        const float atPeak = Spectral::getBlackBodySpectralPower(temperature, peak);
        EXPECT_GT(atPeak, Spectral::getBlackBodySpectralPower(temperature, peak - 10.0f));
        EXPECT_GT(atPeak, Spectral::getBlackBodySpectralPower(temperature, peak + 10.0f));
    }
    // Planck's law with c1 = 1.1910428e14 (scaled), c2 = 14387.77 um K.
    const double l = 500.0, t = 5000.0;
    // The wavelength goes in as nanometres, and 1e-3 turns it into micrometres for c2: 14387.77 /
    // (0.5 * 5000) = 5.755 in the exponent.
    const double expected = 1.1910428e14 / (std::pow(l, 4) * l * 1e-15) / (std::exp(14387.77 / (l * 1e-3 * t)) - 1);
    // Dividing by the expected value makes 1e-4 a relative tolerance, as the power itself is
    // around 1.2e13.
    EXPECT_NEAR(Spectral::getBlackBodySpectralPower(5000.0f, 500.0f) / expected, 1.0, 1e-4);
    // The exponent is 14387.77 / (0.36 * 150), about 266, so the true power is far below the
    // smallest float and must come out as exactly 0.
    EXPECT_EQ(Spectral::getBlackBodySpectralPower(150.0f, 360.0f), 0.0f);
}

TEST(Spectral, BlackBodyTristimulusSumsToThree) {
    for (const float temperature : {800.0f, 1000.0f, 1850.0f, 2700.0f, 6504.0f, 10000.0f, 40000.0f}) {
        SCOPED_TRACE(temperature);
        const XYZ c = blackbodyColor(temperature);
        EXPECT_NEAR(c.x + c.y + c.z, 3.0f, 1e-5f);
    }
    // Near 6504 K the chromaticity is close to the daylight white point.
    const XYZ white = blackbodyColor(6504.0f);
    // The components add up to 3, so a third of each is its chromaticity coordinate.
    EXPECT_NEAR(white.x / 3.0f, 0.3135f, 0.002f);
    EXPECT_NEAR(white.y / 3.0f, 0.3237f, 0.002f);
}

TEST(Spectral, BlackBodyRgbIsScaledToItsLargestComponentAndNotClamped) {
    const Rgb warm = blackbodyColorRgb(1000.0f);
    EXPECT_FLOAT_EQ(warm.r, 1.0f);
    EXPECT_GT(warm.g, 0.0f);
    EXPECT_LT(warm.g, 0.2f);
    // A colour this red lies outside the RGB gamut, and its negative blue is kept rather than cut
    // to 0.
    EXPECT_LT(warm.b, 0.0f);
    EXPECT_GT(warm.b, -0.05f);

    const Rgb cold = blackbodyColorRgb(20000.0f);
    EXPECT_FLOAT_EQ(cold.b, 1.0f);
    EXPECT_LT(cold.r, cold.b);
    EXPECT_LT(cold.g, cold.b);
}

TEST(Spectral, ColorAdaptation) {
    for (const float t : {2000.0f, 6500.0f}) {
        const Rgb same = colorAdaptation(t, t);
        EXPECT_FLOAT_EQ(same.r, 1.0f);
        EXPECT_FLOAT_EQ(same.g, 1.0f);
        EXPECT_FLOAT_EQ(same.b, 1.0f);
    }
    // The source white times the factors is proportional to the target white.
    const Rgb factors = colorAdaptation(6500.0f, 3000.0f);
    EXPECT_NEAR((factors.r + factors.g + factors.b) / 3.0f, 1.0f, 1e-6f);
    EXPECT_GT(factors.r, 1.0f);
    EXPECT_LT(factors.b, 1.0f);
    const Rgb source = blackbodyColorRgb(6500.0f), target = blackbodyColorRgb(3000.0f);
    // The factors are scaled to a mean of 1, so they match the target only up to a common scale.
    // Red fixes that scale, and green and blue must then agree with it.
    const float k = target.r / (source.r * factors.r);
    EXPECT_NEAR(source.g * factors.g * k, target.g, 1e-4f);
    EXPECT_NEAR(source.b * factors.b * k, target.b, 1e-4f);
}

// Values computed once in double precision by an independent transcription of
// the Planck sums, the XYZ-to-RGB matrix and the normalisations (over the library's tables,
// which match the published CIE 1931 and D65 values), so that a changed
// coefficient, a changed sum or a changed normalisation shows.
TEST(Spectral, BlackBodyColoursMatchReferenceValues) {
    struct Case {
        float temperature;
        float xyz[3];
        float rgb[3];
    } cases[] = {
        {1000.0f, {1.958252f, 1.033385f, 0.0083628f}, {1.0f, 0.008713946f, -0.01954386f}},
        {1850.0f, {1.630398f, 1.229489f, 0.140113f}, {1.0f, 0.2203608f, -0.003581411f}},
        {2700.0f, {1.379576f, 1.231798f, 0.388626f}, {1.0f, 0.4154049f, 0.09915944f}},
        {4000.0f, {1.141317f, 1.13024f, 0.7284426f}, {1.0f, 0.6536587f, 0.3773381f}},
        {6504.0f, {0.9403887f, 0.9706997f, 1.088912f}, {1.0f, 0.943253f, 0.9930892f}},
        {10000.0f, {0.8418982f, 0.8648581f, 1.293244f}, {0.6093189f, 0.6952f, 1.0f}},
        {20000.0f, {0.7693688f, 0.7728846f, 1.457747f}, {0.4055373f, 0.5363389f, 1.0f}},
    };
    // The fixed part keeps the tolerance usable near zero: a reference of 0.0083628 allows about
    // 2.1e-5, while 1.958252 allows about 2.2e-4. The absolute value is needed because some blue
    // references are negative.
    const auto tolerance = [](float reference) { return 2e-5f + 1e-4f * std::fabs(reference); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.temperature);
        const XYZ xyz = blackbodyColor(c.temperature);
        EXPECT_NEAR(xyz.x, c.xyz[0], tolerance(c.xyz[0]));
        EXPECT_NEAR(xyz.y, c.xyz[1], tolerance(c.xyz[1]));
        EXPECT_NEAR(xyz.z, c.xyz[2], tolerance(c.xyz[2]));
        const Rgb rgb = blackbodyColorRgb(c.temperature);
        EXPECT_NEAR(rgb.r, c.rgb[0], tolerance(c.rgb[0]));
        EXPECT_NEAR(rgb.g, c.rgb[1], tolerance(c.rgb[1]));
        EXPECT_NEAR(rgb.b, c.rgb[2], tolerance(c.rgb[2]));
    }
    const Rgb factors = colorAdaptation(6500.0f, 3000.0f);
    EXPECT_NEAR(factors.r, 1.806508f, tolerance(1.806508f));
    EXPECT_NEAR(factors.g, 0.9136646f, tolerance(0.9136646f));
    EXPECT_NEAR(factors.b, 0.2798276f, tolerance(0.2798276f));
}
