#include "PixelLayout.h"

namespace Norix::ImageDecoding {

Image::PixelFormat PixelLayout::pixelFormat() const {
    using F = Image::PixelFormat;
    // Rows: byte, short, float; columns: rgb, rgba, mono, mono with alpha.
    static constexpr F kFormats[3][4] = {
        {F::RgbByte, F::RgbaByte, F::MonoByte, F::MonoWithAlphaByte},
        {F::RgbShort, F::RgbaShort, F::MonoShort, F::MonoWithAlphaShort},
        {F::RgbFloat, F::RgbaFloat, F::MonoFloat, F::MonoWithAlphaFloat},
    };
    if (kind == SampleKind::Rgbe) {
        return F::Rgbe;
    }
    return kFormats[static_cast<int32_t>(kind)][(grey ? 2 : 0) + (alpha ? 1 : 0)];
}

} // namespace Norix::ImageDecoding
