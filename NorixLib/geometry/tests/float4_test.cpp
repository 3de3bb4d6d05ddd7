/*
 * Checks the four-lane math functions and a few scalar helpers: digit counts, rounding to powers
 * of four and cubic roots. Most functions are fed one value in all lanes and read back from lane
 * 0, while a separate test shows that lanes do not affect each other. Exact comparisons mark
 * results that must not drift, such as clamps and special values; tolerances elsewhere reflect how
 * coarse each approximation is. NaN results are checked by bit pattern or std::isnan, because NaN
 * never equals itself.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <vector>

#include "NorixLib/geometry/Float4.h"

using namespace Norix;

namespace {

// Comparing bit patterns tells 0 from -0 and lets a NaN match itself, neither of which float
// equality does.
uint32_t bits(float value) { return std::bit_cast<uint32_t>(value); }
float lane0(const Float4& value) { return value[0]; }

} // namespace

TEST(Float4, TrigonometryConstants) {
    EXPECT_NEAR(lane0(Norix::sin(Float4(0.0f))), 0.0f, 1e-6f);
    EXPECT_NEAR(lane0(Norix::cos(Float4(0.0f))), 1.0f, 1e-6f);
    const auto [s, c] = sincos(Float4(1.5707964f));
    EXPECT_NEAR(s[0], 1.0f, 1e-6f);
    EXPECT_NEAR(c[0], 0.0f, 1e-6f);
    const auto [s0, c0] = sincos(Float4(0.0f));
    // At zero sincos has to be exact, whereas the separate sin and cos above may be off by up to
    // 1e-6.
    EXPECT_EQ(s0[0], 0.0f);
    EXPECT_EQ(c0[0], 1.0f);
    const auto [sPi, cPi] = sincos(Float4(3.1415927f));
    EXPECT_NEAR(sPi[0], 0.0f, 1e-6f);
    EXPECT_NEAR(cPi[0], -1.0f, 1e-6f);
}

TEST(Float4, SinIsOddBitForBitAndMatchesTheLibrary) {
    const float samples[] = {0.1f, 0.5f, 1.0f, 2.0f, 3.0f, 10.0f, 100.0f, 1000.0f};
    for (float x : samples) {
        SCOPED_TRACE(x);
        const Float4 positive = Norix::sin(Float4(x));
        const Float4 negative = Norix::sin(Float4(-x));
        EXPECT_EQ(bits(negative[0]), bits(-positive[0]));
        // The reference takes the same float widened to double, so the tolerance covers only the
        // function's error and not the rounding of the sample, even at 1000.
        EXPECT_NEAR(positive[0], std::sin(double(x)), 2e-4);
        EXPECT_NEAR(Norix::cos(Float4(x))[0], std::cos(double(x)), 2e-4);
        const auto [s, c] = sincos(Float4(x));
        EXPECT_NEAR(s[0], std::sin(double(x)), 2e-4);
        EXPECT_NEAR(c[0], std::cos(double(x)), 2e-4);
        const auto [sn, cn] = sincos(Float4(-x));
        EXPECT_NEAR(sn[0], -std::sin(double(x)), 2e-4);
        EXPECT_NEAR(cn[0], std::cos(double(x)), 2e-4);
    }
}

TEST(Float4, InverseTrigonometry) {
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(lane0(Norix::atan(Float4(inf))), 1.5707964f);
    EXPECT_EQ(lane0(Norix::atan(Float4(-inf))), -1.5707964f);
    // For an input this small the cubic term of atan, about 3e-16, is lost in float precision, so
    // the input itself must come back.
    EXPECT_EQ(lane0(Norix::atan(Float4(1e-5f))), 1e-5f);
    // The truncated series is weakest at |x| = 1 (about 2.4e-3 there).
    for (float x : {-20.0f, -1.0f, -0.3f, 0.2f, 0.9f, 3.0f, 1e6f})
        EXPECT_NEAR(lane0(Norix::atan(Float4(x))), std::atan(double(x)), 2.5e-3) << x;
    EXPECT_NEAR(lane0(Norix::atan(Float4(0.1f))), std::atan(0.1f), 1e-7);
    EXPECT_EQ(lane0(Norix::acos(Float4(1.0f))), 0.0f);
    EXPECT_NEAR(lane0(Norix::acos(Float4(-1.0f))), 3.14159265f, 1e-6f);
    // 2 is outside the domain of acos and has to give NaN, not a clamped angle.
    EXPECT_TRUE(std::isnan(lane0(Norix::acos(Float4(2.0f)))));
    for (float x : {-0.9f, -0.5f, 0.0f, 0.5f, 0.99f})
        EXPECT_NEAR(lane0(Norix::acos(Float4(x))), std::acos(double(x)), 5e-3) << x;
}

TEST(Float4, ExpAndLogClampsAndInvalidLanes) {
    // Inputs beyond ±88.37626 are expected to act as that limit, so both sides must agree exactly.
    EXPECT_EQ(lane0(Norix::exp(Float4(100.0f))), lane0(Norix::exp(Float4(88.37626f))));
    EXPECT_EQ(lane0(Norix::exp(Float4(-100.0f))), lane0(Norix::exp(Float4(-88.37626f))));
    // The ratio tests relative error; one absolute tolerance could not serve both exp(-10), about
    // 4.5e-5, and exp(20), about 4.9e8.
    for (float x : {-10.0f, -1.0f, 0.0f, 0.5f, 1.0f, 20.0f})
        EXPECT_NEAR(lane0(Norix::exp(Float4(x))) / std::exp(double(x)), 1.0, 1e-6) << x;

    const Float4 logs = Norix::log(Float4(0.0f, -1.0f, 1.0f, std::exp(2.0f)));
    // Zero and negative inputs must give a lane with all bits set, which is a NaN, without
    // disturbing the valid lanes beside them.
    EXPECT_EQ(bits(logs[0]), 0xFFFFFFFFu);
    EXPECT_EQ(bits(logs[1]), 0xFFFFFFFFu);
    EXPECT_NEAR(logs[2], 0.0f, 1e-7f);
    EXPECT_NEAR(logs[3], 2.0f, 1e-6f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A NaN input is expected to behave like the smallest normal float, so the result is an
    // ordinary number and can be compared directly.
    EXPECT_EQ(lane0(Norix::log(Float4(nan))), lane0(Norix::log(Float4(1.1754944e-38f))));
}

TEST(Float4, ApproximationsMatchTheirPolynomials) {
    EXPECT_EQ(lane0(exp2Approx(Float4(0.0f))), 0.9999252f);
    // A whole exponent only scales by a power of two, which is exact in float, so 2^10 carries the
    // same error as 2^0.
    EXPECT_EQ(lane0(exp2Approx(Float4(10.0f))), 0.9999252f * 1024.0f);
    EXPECT_EQ(lane0(exp2Approx(Float4(-200.0f))), lane0(exp2Approx(Float4(-126.99999f))));
    // This is the approximation's own value and not the true root 1.4142136; the gap of about 1e-4
    // is far wider than the tolerance.
    EXPECT_NEAR(lane0(powApprox(Float4(2.0f), Float4(0.5f))), 1.4141119f, 1e-6f);
    for (float x : {0.01f, 0.5f, 1.0f, 3.0f, 1000.0f})
        EXPECT_NEAR(lane0(log2Approx(Float4(x))), std::log2(double(x)), 6e-5) << x;
    for (float x : {-9.5f, -3.0f, 0.25f, 4.0f, 9.9f})
        EXPECT_NEAR(lane0(exp2Approx(Float4(x))) / std::exp2(double(x)), 1.0, 7.5e-5) << x;
}

TEST(Float4, LanesAreIndependent) {
    const Float4 x(0.5f, -2.0f, 7.0f, 30.0f);
    const Float4 result = Norix::exp(x);
    for (int lane = 0; lane < 4; ++lane)
        EXPECT_EQ(result[lane], lane0(Norix::exp(Float4(x[lane])))) << lane;
}

TEST(Float4, NumDigits) {
    struct Case {
        int64_t value;
        int32_t base;
        DigitOptions options;
        int32_t expected;
    };
    // A sign counts only on request, so -123 has 4 or 3 digits. Zero still has one digit, and 1024
    // in base 2 needs 11.
    const Case cases[] = {
        {0, 10, DigitOptions::None, 1},          {-123, 10, DigitOptions::CountSign, 4},
        {-123, 10, DigitOptions::None, 3},       {255, 16, DigitOptions::None, 2},
        {9'999'999, 10, DigitOptions::None, 8},  {999'999'999, 10, DigitOptions::None, 10},
        {1, 2, DigitOptions::None, 1},           {1024, 2, DigitOptions::None, 11},
    };
    for (const Case& c : cases)
        EXPECT_EQ(numDigits(c.value, c.base, c.options), c.expected) << c.value << " base " << c.base;
}

TEST(Float4, RoundUpPowerOf4) {
    // Powers of four stay put and others go up, so 5 becomes 16. Zero stays 0 and negatives give
    // 1. 1 << 30 is 4^15, the largest power of four an int32 can hold, and anything above it gives
    // 1.
    const std::pair<int32_t, int32_t> cases[] = {{0, 0},    {1, 1},          {2, 4},       {4, 4},
                                                 {5, 16},   {16, 16},        {17, 64},     {-5, 1},
                                                 {1 << 30, 1 << 30}, {(1 << 30) + 1, 1}, {INT32_MIN, 1}};
    for (auto [n, expected] : cases)
        EXPECT_EQ(roundUpPowerOf4(n), expected) << n;
}

TEST(Float4, SolveCubic) {
    // The arguments are the coefficients after a leading 1: (x - 1)(x - 2)(x - 3) = x^3 - 6x^2 +
    // 11x - 6. Sorting frees the test from the order in which the roots are returned.
    auto three = solveCubic(-6.0f, 11.0f, -6.0f);
    ASSERT_EQ(three.size(), 3);
    float roots[3] = {three[0], three[1], three[2]};
    std::sort(roots, roots + 3);
    EXPECT_NEAR(roots[0], 1.0f, 1e-4f);
    EXPECT_NEAR(roots[1], 2.0f, 1e-4f);
    EXPECT_NEAR(roots[2], 3.0f, 1e-4f);

    // x^3 = 8 has a single real root; the complex pair must not be reported.
    auto one = solveCubic(0.0f, 0.0f, -8.0f);
    ASSERT_EQ(one.size(), 1);
    EXPECT_NEAR(one[0], 2.0f, 1e-5f);

    auto doubleRoot = solveCubic(0.0f, 0.0f, 0.0f); // D = 0: x = 0 three times
    ASSERT_EQ(doubleRoot.size(), 3);
    for (float root : doubleRoot)
        EXPECT_EQ(root, 0.0f);
}
