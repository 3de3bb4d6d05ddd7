#pragma once
// Whole-image conversion in place: each pixel's colour (scaled into 0..1
// for integer channels) through a per-pixel function, clamped and written
// back in the pixel's own format; rows in parallel tasks of ten above ten
// rows. Used by the transforms of both colour-space managers.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "NorixLib/common/Exception.h"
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
/// Reads pixel `index` of a row as a colour scaled into the function's range.
TINTWORK_API Rgb readPixel(const uint8_t* pixel, Image::PixelFormat format, const PixelLayout& layout);
/// Writes a colour back, clamped as the format needs; alpha from `source`.
TINTWORK_API void writePixel(uint8_t* pixel, Image::PixelFormat format, const PixelLayout& layout, const Rgb& colour,
                             const Rgb& source);
/// Refuses a buffer smaller than width x height pixels of the format.
TINTWORK_API void checkImageBuffer(ArrayView<uint8_t> pixels, const Image::Descriptor& descriptor,
                                   const PixelLayout& layout);

template <class Function>
void applyTransformOnImage(const Function& function, ArrayView<uint8_t> pixels, const Image::Descriptor& descriptor,
                           Scheduler& scheduler) {
    const PixelLayout layout = pixelLayout(descriptor.pixelFormat);
    if (layout.bytesPerPixel == 0 || descriptor.height <= 0 || descriptor.width <= 0) {
        return;
    }
    checkImageBuffer(pixels, descriptor, layout);
    const int64_t rowBytes = int64_t(descriptor.width) * layout.bytesPerPixel;
    uint8_t* const base = pixels.data();
    auto row = [&, base](int32_t r) {
        uint8_t* pixel = base + rowBytes * r;
        for (int32_t x = 0; x < descriptor.width; ++x, pixel += layout.bytesPerPixel) {
            const Rgb in = readPixel(pixel, descriptor.pixelFormat, layout);
            writePixel(pixel, descriptor.pixelFormat, layout, function(in), in);
        }
    };
    if (descriptor.height > 10) {
        parallelFor<int32_t>(0, descriptor.height, 10, TaskPriority::Highest, scheduler, row);
        return;
    }
    const ExecutionStackEntry entry(parallelForTypeId<decltype(row)>(), -2);
    for (int32_t r = 0; r < descriptor.height; ++r) {
        row(r);
    }
}

} // namespace Norix::Detail
