#pragma once
// In-place fast Fourier transforms of complex arrays and bitmaps, and the
// convolution of two real 2D signals carried as the real and imaginary
// parts of one complex bitmap. Every length (array count, bitmap width and
// height) must be a power of two below 2^31; other lengths are rejected
// with a Norix::Exception. The forward transforms are scaled by 1/n.

#include <cstdint>

#include "NorixLib/base/ArrayView.h"
#include "NorixLib/base/Export.h"
#include "NorixLib/base/Flags.h"
#include "NorixLib/geometry/BitmapView.h"
#include "NorixLib/geometry/Complex.h"
#include "NorixLib/geometry/Pixel.h"

namespace Norix {

enum class FftComputationFlag : uint32_t {
    /// Rows and columns are spread over the default scheduler's workers.
    Parallel = 1,
    /// convolveSignals computes in double precision.
    DoublePrecision = 2,
};
NORIX_DECLARE_FLAGS_OPERATORS(FftComputationFlag)

/// X[k] = (1/n) sum_j x[j] e^(+2 pi i jk/n).
NORIX_API void fft(ArrayView<ComplexBase<float>> data);
/// x[j] = sum_k X[k] e^(-2 pi i jk/n), unscaled: inverseFft(fft(x)) = x.
NORIX_API void inverseFft(ArrayView<ComplexBase<float>> data);
/// Rows, then columns; scaled by 1/(width * height).
NORIX_API void fft2d(BitmapView<ComplexBase<float>> bitmap, Flags<FftComputationFlag> flags);
NORIX_API void inverseFft2d(BitmapView<ComplexBase<float>> bitmap, Flags<FftComputationFlag> flags);

/// Per axis the smallest power of two not below the sum of both extents:
/// zero-padding both signals to it makes the cyclic convolution linear.
NORIX_API Pixel getConvolutionResultSize(const Pixel& a, const Pixel& b);

namespace Detail {

/// With a = real parts and b = imaginary parts on entry, leaves
/// (1/(width*height)) (a cyclically convolved with b) in the real parts.
NORIX_API void convolveSignals(BitmapView<ComplexBase<float>> bitmap, Flags<FftComputationFlag> flags);

} // namespace Detail

} // namespace Norix
