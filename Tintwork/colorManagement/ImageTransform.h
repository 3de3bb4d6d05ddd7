#pragma once
// Whole-image conversion in place: each pixel's colour (scaled into 0..1
// for integer channels) through a per-pixel function on four floats,
// clamped and written back in the pixel's own format; rows in parallel
// tasks of ten above ten rows. Used by the transforms of both colour-space
// managers. The format is chosen once per image, so each row's loop is the
// codec of one format inlined around the function.

#include <smmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "NorixLib/geometry/Float4.h"
#include "NorixLib/thread/ParallelFor.h"
#include "Tintwork/colorManagement/ColorSpace.h"

namespace Norix::Detail {

struct PixelLayout {
    int32_t bytesPerPixel = 0;
    float maxValue = 1.0f;
    float scale = 1.0f;
};

/// The layout of a converted format; bytesPerPixel 0 for formats left alone.
TINTWORK_API PixelLayout pixelLayout(Image::PixelFormat format);
/// One pixel as the per-pixel function receives it.
TINTWORK_API Rgb readPixel(const uint8_t* pixel, Image::PixelFormat format, const PixelLayout& layout);
/// A colour written back, clamped as the format needs; alpha from `source`.
TINTWORK_API void writePixel(uint8_t* pixel, Image::PixelFormat format, const PixelLayout& layout, const Rgb& colour,
                             const Rgb& source);
/// Refuses a buffer smaller than width x height pixels of the format.
TINTWORK_API void checkImageBuffer(ArrayView<uint8_t> pixels, const Image::Descriptor& descriptor,
                                   const PixelLayout& layout);

inline Float4 toFloat4(const Rgb& c) { return Float4(_mm_loadu_ps(&c.r)); }
inline Rgb toRgb(const Float4& v) {
    Rgb out;
    _mm_storeu_ps(&out.r, v.native());
    return out;
}

/// Float RGBA: colours clamped below at 0 (a NaN stays), alpha kept exactly.
struct RgbaFloatCodec {
    static constexpr int32_t kBytes = 16;
    static Float4 read(const uint8_t* p) { return Float4(_mm_loadu_ps(reinterpret_cast<const float*>(p))); }
    static void write(uint8_t* p, const Float4& colour, const Float4& source) {
        // max with the colour second: a NaN lane passes as the scalar path keeps it.
        const __m128 clamped = _mm_max_ps(_mm_setzero_ps(), colour.native());
        _mm_storeu_ps(reinterpret_cast<float*>(p), _mm_blend_ps(clamped, source.native(), 0x8));
    }
};

/// Every other format through the exported reader and writer.
struct GenericCodec {
    Image::PixelFormat format;
    PixelLayout layout;
    Float4 read(const uint8_t* p) const { return toFloat4(readPixel(p, format, layout)); }
    void write(uint8_t* p, const Float4& colour, const Float4& source) const {
        writePixel(p, format, layout, toRgb(colour), toRgb(source));
    }
};

template <class Codec, class Function>
void convertRows(const Codec& codec, int32_t bytesPerPixel, const Function& function, uint8_t* base,
                 const Image::Descriptor& descriptor, Scheduler& scheduler) {
    const int64_t rowBytes = int64_t(descriptor.size.x) * bytesPerPixel;
    const int32_t width = descriptor.size.x;
    auto row = [&codec, &function, base, rowBytes, width, bytesPerPixel](int32_t r) {
        uint8_t* pixel = base + rowBytes * r;
        for (int32_t x = 0; x < width; ++x, pixel += bytesPerPixel) {
            const Float4 in = codec.read(pixel);
            codec.write(pixel, function(in), in);
        }
    };
    if (descriptor.size.y > 10) {
        parallelFor<int32_t>(0, descriptor.size.y, 10, TaskPriority::Highest, scheduler, row);
        return;
    }
    const ExecutionStackEntry entry(parallelForTypeId<decltype(row)>(), -2);
    for (int32_t r = 0; r < descriptor.size.y; ++r) {
        row(r);
    }
}

/// `function` maps a Float4 colour (r, g, b, fourth) to a Float4.
template <class Function>
void applyTransformOnImage(const Function& function, ArrayView<uint8_t> pixels, const Image::Descriptor& descriptor,
                           Scheduler& scheduler) {
    const PixelLayout layout = pixelLayout(descriptor.pixelFormat);
    if (layout.bytesPerPixel == 0 || descriptor.size.y <= 0 || descriptor.size.x <= 0) {
        return;
    }
    checkImageBuffer(pixels, descriptor, layout);
    if (descriptor.pixelFormat == Image::PixelFormat::RgbaFloat) {
        convertRows(RgbaFloatCodec{}, RgbaFloatCodec::kBytes, function, pixels.data(), descriptor, scheduler);
    } else {
        convertRows(GenericCodec{descriptor.pixelFormat, layout}, layout.bytesPerPixel, function, pixels.data(),
                    descriptor, scheduler);
    }
}

} // namespace Norix::Detail
