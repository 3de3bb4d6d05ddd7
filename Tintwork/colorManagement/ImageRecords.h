#pragma once
// The least of the outside image module that whole-image colour conversion
// reads: an image's width, height and pixel format, and the pixel formats
// it converts. The module's own stand-in supersedes this declaration when
// it lands; the values are the module's.

#include <cstdint>

namespace Norix::Image {

enum class PixelFormat : int32_t {
    Rgb8 = 1,
    Rgba8 = 2,
    RgbFloat = 3,
    RgbaFloat = 4,
    Rgbe = 7,
    Rgb16 = 11,
    Rgba16 = 12,
};

struct Descriptor {
    int32_t width = 0;
    int32_t height = 0;
    PixelFormat pixelFormat = PixelFormat::RgbaFloat;
};

} // namespace Norix::Image
