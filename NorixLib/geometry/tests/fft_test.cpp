/*
 * Checks the one- and two-dimensional Fourier transforms and the convolution built on them, mostly
 * against slow direct sums computed in double precision. The expected convention is a forward
 * transform with a positive exponent divided by the element count, and an unscaled inverse with a
 * negative one. Tests of plain sequences, rejected shapes and result sizes stand alone. The
 * two-dimensional ones run through a fixture that installs a shared scheduler and repeats each
 * test for the four combinations of parallel and double precision. Random inputs use fixed seeds,
 * so the inputs repeat from run to run.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <string>
#include <vector>

#include "NorixLib/common/Exception.h"
#include "NorixLib/geometry/Fft.h"
#include "NorixLib/thread/Scheduler.h"

using namespace Norix;
using Complex = ComplexBase<float>;

namespace {

// Wraps tightly packed rows, with stride equal to width. The view points into the vector, so the
// vector must outlive it and must not be resized meanwhile.
BitmapView<Complex> view(std::vector<Complex>& data, int32_t width, int32_t height) {
    return {data.data(), width, height, width};
}

// Reference transform: X[k] = scale * sum_j x[j] e^(sign 2 pi i jk/n).
std::vector<std::complex<double>> naive(const std::vector<Complex>& x, int sign, double scale) {
    const size_t n = x.size();
    std::vector<std::complex<double>> result(n);
    for (size_t k = 0; k < n; ++k) {
        std::complex<double> sum = 0;
        for (size_t j = 0; j < n; ++j)
            sum += std::complex<double>(x[j].re, x[j].im) * std::polar(1.0, sign * 2 * M_PI * double(j * k) / double(n));
        result[k] = sum * scale;
    }
    return result;
}

std::vector<Complex> randomSignal(size_t n, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(-1, 1);
    std::vector<Complex> data(n);
    for (auto& c : data)
        c = {value(random), value(random)};
    return data;
}

} // namespace

TEST(Fft, SmallFixedSequences) {
    // An impulse has a flat spectrum, so the 1/n scale shows directly as 1/4 in each bin. The
    // unscaled inverse then adds four quarters back to 1 at index 0 and cancels elsewhere.
    std::vector<Complex> impulse = {{1, 0}, {0, 0}, {0, 0}, {0, 0}};
    fft(ArrayView<Complex>(impulse));
    for (const Complex& c : impulse) {
        EXPECT_FLOAT_EQ(c.re, 0.25f);
        EXPECT_FLOAT_EQ(c.im, 0.0f);
    }
    inverseFft(ArrayView<Complex>(impulse));
    EXPECT_NEAR(impulse[0].re, 1.0f, 1e-6f);
    for (int i = 1; i < 4; ++i)
        EXPECT_NEAR(std::abs(impulse[size_t(i)].re) + std::abs(impulse[size_t(i)].im), 0.0f, 1e-6f);

    // A constant signal has all its content in bin 0: eight times (3, -1) divided by 8 gives the
    // constant itself.
    std::vector<Complex> constant(8, Complex{3, -1});
    fft(ArrayView<Complex>(constant));
    EXPECT_NEAR(constant[0].re, 3.0f, 1e-6f);
    EXPECT_NEAR(constant[0].im, -1.0f, 1e-6f);
    for (size_t i = 1; i < 8; ++i)
        EXPECT_NEAR(std::abs(constant[i].re) + std::abs(constant[i].im), 0.0f, 1e-6f) << i;

    // A length of 1 is a valid power of two and must come through exactly, hence the equality
    // without a tolerance.
    std::vector<Complex> single = {{2, 5}};
    fft(ArrayView<Complex>(single));
    inverseFft(ArrayView<Complex>(single));
    EXPECT_EQ(single[0], (Complex{2, 5}));
}

TEST(Fft, MatchesTheDefinitionInBothDirections) {
    for (size_t n : {2u, 16u, 64u}) {
        const std::vector<Complex> input = randomSignal(n, unsigned(n));
        std::vector<Complex> forward = input, inverse = input;
        fft(ArrayView<Complex>(forward));
        inverseFft(ArrayView<Complex>(inverse));
        const auto expectedForward = naive(input, +1, 1.0 / double(n));
        const auto expectedInverse = naive(input, -1, 1.0);
        for (size_t k = 0; k < n; ++k) {
            EXPECT_NEAR(forward[k].re, expectedForward[k].real(), 1e-5) << n << ":" << k;
            EXPECT_NEAR(forward[k].im, expectedForward[k].imag(), 1e-5) << n << ":" << k;
            // The inverse is not divided by n, so its values and their rounding errors are larger
            // than the forward ones; the tolerance is ten times wider.
            EXPECT_NEAR(inverse[k].re, expectedInverse[k].real(), 1e-4) << n << ":" << k;
            EXPECT_NEAR(inverse[k].im, expectedInverse[k].imag(), 1e-4) << n << ":" << k;
        }
    }
}

TEST(Fft, LengthsThatAreNotPowersOfTwoAreRejected) {
    std::vector<Complex> data(6);
    EXPECT_THROW(fft(ArrayView<Complex>(data)), Exception);
    // Zero is refused too, although the pointer is valid.
    EXPECT_THROW(inverseFft(ArrayView<Complex>(data.data(), 0)), Exception);
    EXPECT_THROW(fft2d(view(data, 3, 2), {}), Exception);
    // Width 4 and height 1 are both acceptable lengths, so only the stride of 2 can cause this
    // exception.
    EXPECT_THROW(fft2d(BitmapView<Complex>{data.data(), 4, 1, 2}, {}), Exception); // stride below width
}

TEST(Fft, ConvolutionResultSizes) {
    // The expected sizes are, per axis, the two inputs added and rounded up to a power of two: 8 +
    // 1 = 9 gives 16, 1 + 1 = 2 stays 2, and 5 + 4 = 9 gives 16. Using 8 + 1 - 1 = 8 would fail
    // the first case.
    const std::pair<std::pair<Pixel, Pixel>, Pixel> cases[] = {
        {{{8, 1}, {1, 1}}, {16, 2}}, {{{4, 4}, {4, 4}}, {8, 8}}, {{{5, 3}, {4, 2}}, {16, 8}}, {{{1, 1}, {1, 1}}, {2, 2}}};
    for (const auto& [sizes, expected] : cases)
        EXPECT_EQ(getConvolutionResultSize(sizes.first, sizes.second), expected);
}

class Fft2d : public testing::TestWithParam<Flags<FftComputationFlag>> {
protected:
    // Runs once before the suite's first test, so the default scheduler is in place when the
    // parallel variants start. The pointer is static because these hooks have no fixture object.
    static void SetUpTestSuite() {
        scheduler = new Scheduler(String(u"Fft"), SchedulerWorkerThreadPriority::Normal, 4);
        Scheduler::setDefaultScheduler(*scheduler);
    }
    static void TearDownTestSuite() { delete scheduler; }
    static Scheduler* scheduler;
};
Scheduler* Fft2d::scheduler = nullptr;

// A dimension of 1 must add neither a second pass nor extra scaling, so an 8 by 1 and a 1 by 8
// bitmap both have to agree with the plain eight-element transform.
TEST_P(Fft2d, SingleRowOrColumnBitmapsTransformOnlyThatLine) {
    const std::vector<Complex> signal = randomSignal(8, 3);
    std::vector<Complex> expected = signal;
    fft(ArrayView<Complex>(expected));
    std::vector<Complex> row = signal, column = signal;
    fft2d(view(row, 8, 1), GetParam());
    fft2d(view(column, 1, 8), GetParam());
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_NEAR(row[i].re, expected[i].re, 1e-6f);
        EXPECT_NEAR(column[i].im, expected[i].im, 1e-6f);
    }
}

TEST_P(Fft2d, InverseUndoesForwardWithStride) {
    const int32_t width = 16, height = 8, stride = 20;
    // The buffer covers the full stride, so the four elements after each row's 16 also hold random
    // values, and a stray write there shows up in the exact comparison below.
    std::vector<Complex> data = randomSignal(size_t(stride) * height, 9);
    const std::vector<Complex> original = data;
    const BitmapView<Complex> bitmap{data.data(), width, height, stride};
    fft2d(bitmap, GetParam());
    inverseFft2d(bitmap, GetParam());
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < stride; ++x) {
            const Complex& got = data[size_t(y * stride + x)];
            const Complex& want = original[size_t(y * stride + x)];
            if (x >= width) {
                EXPECT_EQ(got, want); // outside the view nothing changes
            } else {
                EXPECT_NEAR(got.re, want.re, 1e-5f);
                EXPECT_NEAR(got.im, want.im, 1e-5f);
            }
        }
}

TEST_P(Fft2d, ConvolutionOfAnImpulseScalesTheOtherSignal) {
    std::vector<Complex> data(16);
    // The two real signals share one complex array, one in the real parts and the other in the
    // imaginary parts. Convolving with an impulse at index 0 returns the other signal divided by
    // the 16 elements: index 0 expects -3.5 / 16 = -0.21875.
    for (size_t i = 0; i < 16; ++i)
        data[i] = {i == 0 ? 1.0f : 0.0f, float(i) - 3.5f};
    Detail::convolveSignals(view(data, 4, 4), GetParam());
    for (size_t i = 0; i < 16; ++i)
        EXPECT_NEAR(data[i].re, (float(i) - 3.5f) / 16.0f, 1e-5f) << i;
}

TEST_P(Fft2d, ConvolutionMatchesTheCyclicDefinition) {
    const int32_t width = 8, height = 16;
    std::vector<Complex> data = randomSignal(size_t(width * height), 11);
    const std::vector<Complex> input = data;
    Detail::convolveSignals(view(data, width, height), GetParam());
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            // Direct cyclic sum over both axes. Adding height or width before the remainder keeps
            // the index from going negative: y = 0 and i = 15 give (0 - 15 + 16) % 16 = 1.
            double sum = 0;
            for (int32_t i = 0; i < height; ++i)
                for (int32_t j = 0; j < width; ++j)
                    sum += double(input[size_t(i * width + j)].re) *
                           input[size_t(((y - i + height) % height) * width + (x - j + width) % width)].im;
            EXPECT_NEAR(data[size_t(y * width + x)].re, sum / (width * height), 2e-5) << y << "," << x;
        }
    if (GetParam().has(FftComputationFlag::DoublePrecision)) {
        for (size_t i = 0; i < data.size(); ++i)
            EXPECT_EQ(data[i].im, input[i].im); // double precision leaves b in place
    }
}

// The generated suffixes, such as SerialSingle and ParallelDouble, have to be unique and free of
// punctuation, as GoogleTest requires of parameter names.
INSTANTIATE_TEST_SUITE_P(Flags, Fft2d,
                         testing::Values(Flags<FftComputationFlag>(), Flags<FftComputationFlag>(FftComputationFlag::Parallel),
                                         Flags<FftComputationFlag>(FftComputationFlag::DoublePrecision),
                                         FftComputationFlag::Parallel | FftComputationFlag::DoublePrecision),
                         [](const testing::TestParamInfo<Flags<FftComputationFlag>>& info) {
                             const bool parallel = info.param.has(FftComputationFlag::Parallel);
                             const bool precise = info.param.has(FftComputationFlag::DoublePrecision);
                             return std::string(parallel ? "Parallel" : "Serial") + (precise ? "Double" : "Single");
                         });

// Pins the numeric values, so renumbering the flags fails here. Distinct bits let both be set
// together, as 3.
TEST(Fft, ComputationFlagBits) {
    EXPECT_EQ(uint32_t(FftComputationFlag::Parallel), 1u);
    EXPECT_EQ(uint32_t(FftComputationFlag::DoublePrecision), 2u);
}
