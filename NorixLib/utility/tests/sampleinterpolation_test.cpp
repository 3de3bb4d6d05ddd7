/*
 * Pins the behaviour of SampleInterpolation, which holds nothing, one sample, or two samples with
 * the second's share between 0 and 1. Constructors and calculate() bring their input into one
 * normal form: the lower sample comes first, and a share too close to 0 or 1 collapses to a single
 * sample. The two helpers check that form, and the later tests build on it for shifting, equality,
 * hashing and snapping.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "NorixLib/utility/SampleInterpolation.h"

using namespace Norix;
using Mode = SampleInterpolation::Mode;

namespace {
void expectSingle(const SampleInterpolation& v, int sample) {
    EXPECT_TRUE(v.isValid());
    EXPECT_FALSE(v.isInterpolated());
    EXPECT_EQ(v.firstSample(), sample);
}
void expectBlend(const SampleInterpolation& v, int first, int second, float amount) {
    // ASSERT leaves the helper here, so the optionals below are not dereferenced when empty.
    ASSERT_TRUE(v.isInterpolated());
    EXPECT_EQ(*v.firstSample(), first);
    EXPECT_EQ(*v.secondSample(), second);
    EXPECT_NEAR(v.interpolationAmount(), amount, 1e-6);
}
} // namespace

TEST(SampleInterpolation, Constructors) {
    expectBlend(SampleInterpolation(2.5f), 2, 3, 0.5f);
    // Rounds down, not towards zero: -0.25 lies 0.75 of the way from -1 to 0.
    expectBlend(SampleInterpolation(-0.25f), -1, 0, 0.75f);
    expectSingle(SampleInterpolation(3.0f), 3);
    // Putting the samples in order flips the share: 0.25 of sample 1 is 0.75 of sample 3.
    expectBlend(SampleInterpolation(3, 1, 0.25f), 1, 3, 0.75f);
    expectSingle(SampleInterpolation(4, 4, 0.5f), 4);
    expectSingle(SampleInterpolation(1, 2, 0.9999995f), 2);
    expectSingle(SampleInterpolation(1, 2, 1e-6f), 1);
    expectSingle(SampleInterpolation(1, 2, std::nanf("")), 1);
    const SampleInterpolation none;
    EXPECT_FALSE(none.isValid());
    EXPECT_FALSE(none.floatValue());
    EXPECT_EQ(none.getHash(), 0u);
    EXPECT_FLOAT_EQ(*SampleInterpolation(2, 4, 0.25f).floatValue(), 2.5f);
}

TEST(SampleInterpolation, Calculate) {
    expectSingle(SampleInterpolation::calculate(4.5f, 5, Mode::Strict), 4);
    EXPECT_FALSE(SampleInterpolation::calculate(-0.5f, 5, Mode::Strict).isValid());
    expectBlend(SampleInterpolation::calculate(-0.5f, 5, Mode::Loop), 0, 4, 0.5f);
    // Sample 4 has 0.75 and its neighbour wraps to 0 with 0.25; sorted to (0, 4), the share of 4
    // is 0.75.
    expectBlend(SampleInterpolation::calculate(4.25f, 5, Mode::Loop), 0, 4, 0.75f);
    expectSingle(SampleInterpolation::calculate(-1.0f, 5, Mode::PingPong), 1);
    expectSingle(SampleInterpolation::calculate(2.9999995f, 5, Mode::Clamp), 3);
    expectSingle(SampleInterpolation::calculate(7.0f, 3, Mode::Clamp), 2);
    // The end samples repeat at each turn, so the period is 2 * 3 = 6: index 3 gives 2 again, and
    // 5 and 6 both give 0.
    const int pingPong[] = {0, 1, 2, 2, 1, 0, 0, 1, 2};
    for (int i = 0; i < 9; ++i) {
        expectSingle(SampleInterpolation::calculate(float(i), 3, Mode::PingPong), pingPong[i]);
    }
    // No samples to loop over: invalid, not a division by zero.
    for (const int count : {0, -3}) {
        EXPECT_FALSE(SampleInterpolation::calculate(1.5f, count, Mode::Loop).isValid());
        EXPECT_FALSE(SampleInterpolation::calculate(1.5f, count, Mode::PingPong).isValid());
        EXPECT_FALSE(SampleInterpolation::calculate(0.0f, count, Mode::Strict).isValid());
    }
    expectSingle(SampleInterpolation::calculate(5.0f, 0, Mode::Clamp), 0);
    EXPECT_EQ(SampleInterpolation::calculateSubSampleIndex(5, 0, 1), 0.0f);
    EXPECT_EQ(SampleInterpolation::calculateSubSampleIndex(5, INFINITY, 1), 0.0f);
    EXPECT_EQ(SampleInterpolation::calculateSubSampleIndex(5, 2, 1), 2.0f);
}

TEST(SampleInterpolation, ShiftEqualityAndHash) {
    EXPECT_FALSE(SampleInterpolation().shifted(3).isValid());
    expectBlend(SampleInterpolation(1, 3, 0.25f).shifted(2), 3, 5, 0.25f);
    expectSingle(SampleInterpolation(4).shifted(-1), 3);
    EXPECT_EQ(SampleInterpolation(1, 2, 0.5f), SampleInterpolation(1, 2, 0.50005f));
    EXPECT_FALSE(SampleInterpolation(1) == SampleInterpolation(1, 2, 0.5f));
    // Both are the single sample 4, so the unused share 0.5 must not reach the hash.
    EXPECT_EQ(SampleInterpolation(4).getHash(), SampleInterpolation(4, 4, 0.5f).getHash());
    EXPECT_NE(SampleInterpolation(4).getHash(), SampleInterpolation(5).getHash());
    // FNV-1a of the samples' little-endian bytes, combined with a 32-bit golden-ratio constant.
    EXPECT_EQ(SampleInterpolation(4).getHash(), 0xcd3ac65e44f721b1u);
    EXPECT_EQ(SampleInterpolation(-1).getHash(), 0x994f76653e2a3951u);
    EXPECT_EQ(SampleInterpolation(1, 3, 0.75f).getHash(), 0xc3f061e8673c804cu);
    SampleInterpolation snapped(1, 2, 0.5f);
    snapped.snapToFirstFrame();
    expectSingle(snapped, 1);
    SampleInterpolation invalid;
    invalid.snapToFirstFrame();
    // Snapping an invalid value makes it valid, at sample 0.
    expectSingle(invalid, 0);
}
