#pragma once
// What a decoded image is stored as: the sample type, and whether it keeps
// one grey component or three colour ones, with or without alpha.

#include <cstdint>

#include "NorixLibImage/Image.h"

namespace Norix::ImageDecoding {

enum class SampleKind : int32_t { Byte, Short, Float, Rgbe };

struct NORIX_IMAGE_API PixelLayout {
    SampleKind kind = SampleKind::Byte;
    bool grey = false;
    bool alpha = false;

    /// Byte 1/2/5/8, short 11/12/13/14, float 3/4/6/9, RGBE 7.
    Image::PixelFormat pixelFormat() const;
    /// 2.2 for byte and short samples, 1.0 for float and RGBE.
    float gamma() const { return kind == SampleKind::Byte || kind == SampleKind::Short ? 2.2f : 1.0f; }
};

} // namespace Norix::ImageDecoding
