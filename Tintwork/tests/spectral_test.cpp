// Spectral sampling: the colour-matching lookup, sampling positions and
// weights, wavelength checks and dispersion.

#include <gtest/gtest.h>

#include <cmath>

#include "LibraryEnvironment.h"
#include "Tintwork/colorManagement/SpectralSampling.h"

namespace {

namespace S = Norix::Spectral;

// The spectral functions are checked against values that can be worked out by hand and against
// each other. All of them share the wavelength range from 360 to 830, which random numbers from 0
// to 1 are spread across. They are called independently here, with results returned or written
// into arrays that the caller supplies.
TEST(Spectral, ColourMatchingLookupHeldAtTheEnds) {
    const Norix::XYZ at555 = S::wavelengthToXYZ(555);
    EXPECT_NEAR(at555.x, 5 * 0.51205f, 1e-4f);
    EXPECT_NEAR(at555.y, 5.0f, 1e-6f);
    EXPECT_NEAR(at555.z, 5 * 0.00575f, 1e-5f);
    EXPECT_EQ(S::wavelengthToXYZ(300), S::wavelengthToXYZ(360));
    EXPECT_EQ(S::wavelengthToXYZ(900), S::wavelengthToXYZ(830));
    const Norix::XYZ a = S::wavelengthToXYZ(555), b = S::wavelengthToXYZ(560), mid = S::wavelengthToXYZ(557.5f);
    // Between neighbouring entries the lookup is linear, so the midpoint is the mean of 555 and
    // 560.
    EXPECT_NEAR(mid.y, 0.5f * (a.y + b.y), 1e-5f);
    // NaN fails every ordered comparison, so it needs a defined outcome: the lower end of the
    // range.
    EXPECT_EQ(S::wavelengthToXYZ(NAN), S::wavelengthToXYZ(360));
}

TEST(Spectral, EquidistantSamplingStratifies) {
    float wavelengths[4];
    Norix::Spectrum weights[4];
    S::equidistantSampling(0.5f, 4, wavelengths, weights);
    // Four strata of 470 / 4 = 117.5 share one random number. The first sample is 360 + 0.5 *
    // 117.5 = 418.75, and the others follow in steps of 117.5.
    const float expected[4] = {418.75f, 536.25f, 653.75f, 771.25f};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(wavelengths[i], expected[i], 1e-3f);
        EXPECT_GE(weights[i].r, 0.0f);
    }
    S::equidistantSampling(0.5f, 0, nullptr, nullptr); // nothing to write
}

TEST(Spectral, UniformSamplesAverageD65ToWhite) {
    constexpr int kCount = 4096;
    static float randoms[kCount], wavelengths[kCount];
    static Norix::Spectrum weights[kCount];
    // Using the centres of 4096 equal cells makes the average repeatable without a random
    // generator.
    for (int i = 0; i < kCount; ++i) randoms[i] = (float(i) + 0.5f) / kCount;
    S::uniformSampling(randoms, kCount, wavelengths, weights);
    float sum[3] = {0, 0, 0};
    for (const Norix::Spectrum& w : weights) {
        sum[0] += w.r, sum[1] += w.g, sum[2] += w.b;
    }
    // The plain sum is already 1, so each weight includes the division by the sample count.
    for (float s : sum) EXPECT_NEAR(s, 1.0f, 0.02f);
    const auto [weight, wavelength] = S::sampleOne(randoms[100]);
    float one;
    Norix::Spectrum oneWeight;
    // A count of 1 must match sampleOne exactly; the weights from the large run cannot serve, as
    // they are scaled for 4096 samples.
    S::uniformSampling(&randoms[100], 1, &one, &oneWeight);
    EXPECT_EQ(wavelength, one);
    EXPECT_EQ(weight, oneWeight);
}

TEST(Spectral, WavelengthsAndRandomNumbers) {
    EXPECT_EQ(S::randomToWavelength(0), 360.0f);
    EXPECT_EQ(S::randomToWavelength(1), 830.0f);
    // (595 - 360) / 470 = 0.5.
    EXPECT_NEAR(S::wavelengthToRandom(595), 0.5f, 1e-6f);
    // Zero is accepted although it lies outside the range, while values just past either end and
    // NaN are refused.
    struct Case { float wavelength; bool valid; } cases[] = {{0, true}, {360, true}, {830, true}, {359.9f, false}, {830.1f, false}, {NAN, false}};
    for (const Case& c : cases) EXPECT_EQ(S::isValidWavelength(c.wavelength), c.valid) << c.wavelength;
}

TEST(Spectral, Dispersion) {
    EXPECT_EQ(S::getIorForWavelength(450, 1.5f, 0), 1.5f);
    // The given index holds at 589.3, the sodium D line; shorter wavelengths get a higher index
    // and longer ones a lower.
    EXPECT_NEAR(S::getIorForWavelength(589.3f, 1.5f, 50), 1.5f, 1e-5f);
    EXPECT_GT(S::getIorForWavelength(450, 1.5f, 50), 1.5f);
    EXPECT_LT(S::getIorForWavelength(700, 1.5f, 50), 1.5f);
    // An index below 1 is handled through its reciprocal, so entering and leaving a medium stay
    // consistent.
    EXPECT_NEAR(S::getIorForWavelength(450, 1 / 1.5f, 50), 1 / S::getIorForWavelength(450, 1.5f, 50), 1e-6f);
    EXPECT_EQ(S::getIorForWavelength(450, -2.0f, 50), -2.0f); // no model, and no endless recursion
    // The sign bit is tested because -0 compares equal to +0.
    EXPECT_TRUE(std::signbit(S::getIorForWavelength(450, -0.0f, 50))); // -0 and -inf would alternate too
    // An index of +0 follows the rule: its reciprocal is +inf, whose model is NaN.
    EXPECT_TRUE(std::isnan(S::getIorForWavelength(450, 0.0f, 50)));
}

TEST(Spectral, WeightsWithPowerAreNonNegative) {
    // Steps of 10 are exact in float, so the loop does reach 830.
    for (float wavelength = 360; wavelength <= 830; wavelength += 10) {
        const Norix::Spectrum w = S::wavelengthToSpectrumWithPower(wavelength);
        EXPECT_GE(std::min({w.r, w.g, w.b}), 0.0f) << wavelength;
    }
}

} // namespace
