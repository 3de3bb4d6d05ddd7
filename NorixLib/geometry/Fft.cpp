/*
 * Computes radix-2 transforms in place and uses them to convolve two real signals packed into one
 * complex bitmap. The public transforms check their lengths first, since the shared 1D routine
 * relies on a power of two. The 2D form runs that routine directly on rows and through a scratch
 * copy on columns; the convolution multiplies the spectra between a forward and an inverse 2D
 * pass. With the parallel flag, loops with enough work go to the default scheduler, and otherwise
 * they run on the calling thread.
 */
#include "NorixLib/geometry/Fft.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "NorixLib/base/Allocator.h"
#include "NorixLib/common/Exception.h"
#include "NorixLib/thread/ParallelFor.h"
#include "NorixLib/thread/Scheduler.h"

namespace Norix {

namespace {

// Loop classes of the execution stack; both precisions of a loop share one.
constexpr uint64_t kRowLoopId = 0x4e58464654526f77ull;
constexpr uint64_t kColumnLoopId = 0x4e58464654436f6cull;
constexpr uint64_t kSpectrumLoopId = 0x4e58464654537063ull;

// n & (n - 1) clears the lowest set bit, so it is zero just for a single bit: 8 & 7 is 0, but 12 &
// 11 is 8. Zero is excluded separately.
bool isPowerOfTwo(int64_t n) { return n > 0 && n < (int64_t(1) << 31) && (n & (n - 1)) == 0; }

void checkLength(int64_t n) {
    if (!isPowerOfTwo(n))
        throw Exception(u"FFT length must be a power of two below 2^31");
}

template <class E>
void checkBitmap(const BitmapView<ComplexBase<E>>& bitmap) {
    checkLength(bitmap.width);
    checkLength(bitmap.height);
    if (bitmap.data == nullptr || bitmap.stride < bitmap.width)
        throw Exception(u"FFT bitmap has no data or a stride below its width");
}

/// In-place transform of n contiguous elements; direction +1 forward (scaled), -1 inverse.
template <class E>
void transform(ComplexBase<E>* data, int64_t n, int direction) {
    // r is the bit-reversed i; for n = 8 it runs 0, 4, 2, 6, 1, 5, 3, 7. Swapping only when i < r
    // exchanges each pair once. The inner loop adds one from the top bit down, carrying to the
    // right; after the last element m reaches 0, which ends it.
    int64_t r = 0;
    const int64_t h = n / 2;
    for (int64_t i = 0; i < n; ++i) {
        if (i < r)
            std::swap(data[i], data[r]);
        int64_t m = h;
        while ((r & m) != 0) {
            r &= ~m;
            m >>= 1;
        }
        r |= m;
    }
    if (n >= 2) {
        // Each pass joins neighbouring blocks of f elements into blocks of 2f, so the input must
        // already be in bit-reversed order.
        for (int64_t f = 1; f < n; f *= 2) {
            const double theta = direction * M_PI / double(f);
            double sine, cosine;
            sincos(theta, &sine, &cosine);
            // The twiddle is advanced in double even for float data, because the rounding error of
            // the repeated multiplication grows with f.
            ComplexBase<double> w{1.0, 0.0};
            const ComplexBase<double> step{cosine, sine};
            for (int64_t j = 0; j < f; ++j) {
                const ComplexBase<E> twiddle{E(w.re), E(w.im)};
                for (int64_t k = j; k < n; k += 2 * f) {
                    const ComplexBase<E> t = data[k + f] * twiddle;
                    data[k + f] = data[k] - t;
                    data[k] = data[k] + t;
                }
                w = w * step;
            }
        }
    }
    if (direction == 1) {
        const E scale = E(1) / E(n);
        for (int64_t i = 0; i < n; ++i)
            data[i] = {data[i].re * scale, data[i].im * scale};
    }
}

template <class Body>
void forEach(int32_t begin, int32_t end, bool parallel, Scheduler* scheduler, uint64_t loopId, Body body) {
    if (parallel) {
        Detail::parallelFor(begin, end, 1, TaskPriority::Highest, *scheduler, std::move(body), loopId);
    } else {
        for (int32_t i = begin; i < end; ++i)
            body(i);
    }
}

template <class E>
void transform2d(BitmapView<ComplexBase<E>> bitmap, Flags<FftComputationFlag> flags, int direction) {
    const int32_t width = bitmap.width;
    const int32_t height = bitmap.height;
    const bool parallel = flags.has(FftComputationFlag::Parallel);
    Scheduler* scheduler = parallel ? &Scheduler::getDefaultScheduler() : nullptr;
    if (width > 1) {
        forEach(0, height, parallel && height > 1, scheduler, kRowLoopId,
                [=](int32_t y) { transform(bitmap.row(y), width, direction); });
    }
    if (height > 1) {
        const bool parallelColumns = parallel && width >= 2;
        // One scratch slot per worker of the scheduler that runs the loop.
        const int64_t slots = parallelColumns ? scheduler->maxParallelWorkerThreadsCount() : 1;
        // Each slot holds one whole column, so workers never share scratch memory.
        const uint64_t bytes = uint64_t(slots) * uint64_t(height) * sizeof(ComplexBase<E>);
        auto* scratch = static_cast<ComplexBase<E>*>(norixMalloc(bytes, 16));
        std::memset(static_cast<void*>(scratch), 0, bytes);
        try {
            forEach(0, width, parallelColumns, scheduler, kColumnLoopId, [=](int32_t x) {
                // In the parallel case the body has to run on a worker of that scheduler, with an
                // index below slots.
                const int64_t slot = parallelColumns ? *Scheduler::getWorkerThreadIndex() : 0;
                ComplexBase<E>* column = scratch + slot * height;
                // Column elements lie a stride apart, while transform needs them contiguous.
                for (int32_t y = 0; y < height; ++y)
                    column[y] = bitmap.at(y, x);
                transform(column, height, direction);
                for (int32_t y = 0; y < height; ++y)
                    bitmap.at(y, x) = column[y];
            });
        } catch (...) {
            Detail::norixFreeNonNull(scratch);
            throw;
        }
        Detail::norixFreeNonNull(scratch);
    }
}

/// Replaces the pair Z(k) = (b, d), Z(k') = (c, e) by the product of the
/// two real signals' spectra.
template <class E>
void multiplyPair(ComplexBase<E>& first, ComplexBase<E>& mirror) {
    // With Z = A + iB, the product A(k)B(k) equals (Z(k)^2 - conj(Z(k'))^2) / 4i, which gives u =
    // (bd + ce) / 2. The inputs are copied first, so both references may name the same element;
    // then b = c and d = e, and the result is the real value bd.
    const E b = first.re, d = first.im, c = mirror.re, e = mirror.im;
    const E o = (d - e) * E(0.25);
    const E t = (b + c) * E(0.25);
    const E u = (b - c) * o + (d + e) * t;
    const E v = (b - c) * t - (d + e) * o;
    first = {u, -v};
    mirror = {u, v};
}

template <class E>
void convolve(BitmapView<ComplexBase<E>> bitmap, Flags<FftComputationFlag> flags) {
    const int32_t width = bitmap.width;
    const int32_t height = bitmap.height;
    const int32_t n = height / 2;
    const int32_t w2 = width / 2;
    transform2d(bitmap, flags, +1);
    ComplexBase<E>& origin = bitmap.at(0, 0);
    // At index 0 both spectra are real, A in the real part and B in the imaginary part, so their
    // product is simply re * im.
    origin = {origin.re * origin.im, E(0)};
    // Element (y, x) pairs with (-y, -x) modulo the size. Row 0, column 0 and row n map onto
    // themselves, so they are handled up to their middle here; a full sweep would multiply their
    // pairs twice.
    for (int32_t x = 1; x <= w2; ++x)
        multiplyPair(bitmap.at(0, x), bitmap.at(0, width - x));
    for (int32_t y = 1; y <= n; ++y)
        multiplyPair(bitmap.at(y, 0), bitmap.at(height - y, 0));
    if (n > 0) {
        for (int32_t x = 1; x <= w2; ++x)
            multiplyPair(bitmap.at(n, x), bitmap.at(n, width - x));
    }
    const bool parallel = flags.has(FftComputationFlag::Parallel) && n != 1 && n != 2;
    Scheduler* scheduler = parallel ? &Scheduler::getDefaultScheduler() : nullptr;
    // Row y also writes row height - y, and these row pairs are disjoint for different y, so
    // iterations can run at the same time. The upper bound of at least 1 leaves the range empty
    // when n is 0.
    forEach(1, std::max(n, 1), parallel, scheduler, kSpectrumLoopId, [=](int32_t y) {
        for (int32_t x = 1; x < width; ++x)
            multiplyPair(bitmap.at(y, x), bitmap.at(height - y, width - x));
    });
    transform2d(bitmap, flags, -1);
}

} // namespace

void fft(ArrayView<ComplexBase<float>> data) {
    checkLength(data.size());
    transform(data.data(), data.size(), +1);
}

void inverseFft(ArrayView<ComplexBase<float>> data) {
    checkLength(data.size());
    transform(data.data(), data.size(), -1);
}

void fft2d(BitmapView<ComplexBase<float>> bitmap, Flags<FftComputationFlag> flags) {
    checkBitmap(bitmap);
    transform2d(bitmap, flags, +1);
}

void inverseFft2d(BitmapView<ComplexBase<float>> bitmap, Flags<FftComputationFlag> flags) {
    checkBitmap(bitmap);
    transform2d(bitmap, flags, -1);
}

Pixel getConvolutionResultSize(const Pixel& a, const Pixel& b) {
    auto axis = [](int32_t m, int32_t n) {
        int32_t v = m + n - 1;
        // The shifts copy the top set bit into all lower ones, and adding 1 gives the next power
        // of two. Extents 5 and 4 give 8, then 15, then 16; extents 5 and 3 give 7, then 8.
        v = v | (v >> 1) | (v >> 2) | (v >> 3);
        v = v | (v >> 4);
        v = v | (v >> 8);
        v = v | (v >> 16);
        return v + 1;
    };
    return {axis(a.x, b.x), axis(a.y, b.y)};
}

namespace Detail {

void convolveSignals(BitmapView<ComplexBase<float>> bitmap, Flags<FftComputationFlag> flags) {
    checkBitmap(bitmap);
    if (!flags.has(FftComputationFlag::DoublePrecision)) {
        convolve(bitmap, flags);
        return;
    }
    const int32_t width = bitmap.width;
    const int32_t height = bitmap.height;
    const uint64_t count = uint64_t(width) * uint64_t(height);
    auto* copy = static_cast<ComplexBase<double>*>(norixMalloc(count * sizeof(ComplexBase<double>), 16));
    std::memset(static_cast<void*>(copy), 0, count * sizeof(ComplexBase<double>));
    // The copy is packed, with its stride equal to the width, so padding in the caller's rows is
    // neither read nor written.
    const BitmapView<ComplexBase<double>> packed{copy, width, height, width};
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            packed.at(y, x) = {double(bitmap.at(y, x).re), double(bitmap.at(y, x).im)};
    try {
        convolve(packed, flags);
    } catch (...) {
        norixFreeNonNull(copy);
        throw;
    }
    // Only real parts are written back, so in double precision the caller's imaginary parts still
    // hold the second signal.
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            bitmap.at(y, x).re = float(packed.at(y, x).re);
    norixFreeNonNull(copy);
}

} // namespace Detail

} // namespace Norix
