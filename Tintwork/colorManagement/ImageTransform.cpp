// Pixel reading and writing of the whole-image conversion.

#include "Tintwork/colorManagement/ImageTransform.h"

#include "NorixLib/common/Exception.h"

namespace Norix::Detail {
namespace {

using PixelFormat = Image::PixelFormat;

// `i` counts elements of T, not bytes. The copy through memcpy keeps the read defined when the
// byte pointer is not aligned for T.
template <class T>
T loadAt(const uint8_t* p, int i) {
    T v;
    std::memcpy(&v, p + i * sizeof(T), sizeof(T));
    return v;
}
template <class T>
void storeAt(uint8_t* p, int i, T v) {
    std::memcpy(p + i * sizeof(T), &v, sizeof(T));
}

/// max(x, 0) with a NaN giving 0, so that integer conversions stay defined.
float positive(float x) { return x > 0.0f ? x : 0.0f; }

bool hasAlpha(PixelFormat f) { return f == PixelFormat::RgbaByte || f == PixelFormat::RgbaFloat || f == PixelFormat::RgbaShort; }

// Colour comes from the converted `c`, but alpha from the pixel as it was read, so a conversion
// never changes opacity. With a maxValue of 255, a channel of 0.5 gives 127.5 and is stored as
// 127.
template <class T>
void writeIntegers(uint8_t* p, const PixelLayout& layout, const Rgb& c, const Rgb& source, bool alpha) {
    const float channels[3] = {c.r, c.g, c.b};
    for (int i = 0; i < 3; ++i) {
        // Clamped to [0, 1] (NaN to 0), then truncated toward zero.
        const float v = std::min(positive(channels[i]), 1.0f);
        storeAt<T>(p, i, T(v * layout.maxValue));
    }
    if (alpha) {
        // Alpha is scaled before it is clamped, so a product slightly above maxValue through
        // rounding still fits T.
        const float a = std::min(positive(source.w * layout.maxValue), layout.maxValue);
        storeAt<T>(p, 3, T(a));
    }
}

} // namespace

// For integer formats `scale` is the reciprocal of maxValue, so a full channel reads as about 1;
// formats that hold floats need no scaling and keep 1 for both. A new format needs a row here as
// well as a case in readPixel and writePixel, since a layout of 0 bytes makes
// applyTransformOnImage return early.
PixelLayout pixelLayout(PixelFormat format) {
    switch (format) {
    case PixelFormat::RgbByte: return {3, 255.0f, 0.003921569f};
    case PixelFormat::RgbaByte: return {4, 255.0f, 0.003921569f};
    case PixelFormat::RgbFloat: return {12, 1.0f, 1.0f};
    case PixelFormat::RgbaFloat: return {16, 1.0f, 1.0f};
    case PixelFormat::Rgbe: return {4, 1.0f, 1.0f};
    case PixelFormat::RgbShort: return {6, 65535.0f, 0.000015259022f};
    case PixelFormat::RgbaShort: return {8, 65535.0f, 0.000015259022f};
    default: return {}; // formats the conversion leaves alone
    }
}

Rgb readPixel(const uint8_t* p, PixelFormat format, const PixelLayout& layout) {
    const float s = layout.scale;
    switch (format) {
    case PixelFormat::RgbByte: return Rgb{p[0] * s, p[1] * s, p[2] * s, s};
    case PixelFormat::RgbaByte: return Rgb{p[0] * s, p[1] * s, p[2] * s, p[3] * s};
    case PixelFormat::RgbFloat: return Rgb{loadAt<float>(p, 0), loadAt<float>(p, 1), loadAt<float>(p, 2), 1.0f};
    case PixelFormat::RgbaFloat:
        return Rgb{loadAt<float>(p, 0), loadAt<float>(p, 1), loadAt<float>(p, 2), loadAt<float>(p, 3)};
    case PixelFormat::RgbShort:
        return Rgb{loadAt<uint16_t>(p, 0) * s, loadAt<uint16_t>(p, 1) * s, loadAt<uint16_t>(p, 2) * s, s};
    case PixelFormat::RgbaShort:
        return Rgb{loadAt<uint16_t>(p, 0) * s, loadAt<uint16_t>(p, 1) * s, loadAt<uint16_t>(p, 2) * s,
                   loadAt<uint16_t>(p, 3) * s};
    case PixelFormat::Rgbe: {
        // A zero exponent byte stands for black whatever the other three bytes hold.
        if (p[3] == 0) {
            return Rgb{0, 0, 0, 1};
        }
        // 136 is the exponent bias of 128 plus 8 for the eight mantissa bits. The added 0.5 reads
        // the middle of each truncated step: mantissa 127 with exponent 129 gives 127.5 / 128,
        // about 0.996.
        const float f = std::ldexp(1.0f, int(p[3]) - 136);
        return Rgb{(p[0] + 0.5f) * f, (p[1] + 0.5f) * f, (p[2] + 0.5f) * f, 1};
    }
    default: break;
    }
    return {};
}

void writePixel(uint8_t* p, PixelFormat format, const PixelLayout& layout, const Rgb& c, const Rgb& source) {
    switch (format) {
    case PixelFormat::RgbByte:
    case PixelFormat::RgbaByte: writeIntegers<uint8_t>(p, layout, c, source, hasAlpha(format)); return;
    case PixelFormat::RgbShort:
    case PixelFormat::RgbaShort: writeIntegers<uint16_t>(p, layout, c, source, hasAlpha(format)); return;
    case PixelFormat::RgbFloat:
    case PixelFormat::RgbaFloat:
        // The channel has to stay the first argument: std::max returns its first argument when the
        // comparison fails, so a NaN is kept, as in RgbaFloatCodec.
        storeAt<float>(p, 0, std::max(c.r, 0.0f));
        storeAt<float>(p, 1, std::max(c.g, 0.0f));
        storeAt<float>(p, 2, std::max(c.b, 0.0f));
        if (format == PixelFormat::RgbaFloat) {
            storeAt<float>(p, 3, source.w);
        }
        return;
    case PixelFormat::Rgbe: {
        const float r = positive(c.r), g = positive(c.g), b = positive(c.b);
        const float v = std::max({r, g, b});
        // Near-black becomes four zero bytes, which readPixel returns as exact black. It also
        // keeps zero out of the division by v below.
        if (!(v > 1e-32f)) {
            std::memset(p, 0, 4);
            return;
        }
        int e = 0;
        // frexp splits v into f in [0.5, 1) and a power of two shared by the three channels. A
        // factor just under 256 keeps the largest mantissa at 255 or less. For v = 1, f is 0.5 and
        // e is 1, so the mantissa is 127 and the exponent byte 129.
        const float f = std::frexp(v, &e);
        const float k = f * 255.9999f / v;
        p[0] = uint8_t(r * k);
        p[1] = uint8_t(g * k);
        p[2] = uint8_t(b * k);
        // From 2^127 up e is 128, and an unclamped 256 would wrap to 0 and read back as black.
        p[3] = uint8_t(std::clamp(e + 128, 0, 255));
        return;
    }
    default: return; // formats the conversion leaves alone
    }
}

void checkImageBuffer(ArrayView<uint8_t> pixels, const Image::Descriptor& descriptor, const PixelLayout& layout) {
    // Widened before multiplying: 65536 x 65536 pixels of 4 bytes come to about 17 billion, far
    // beyond 32 bits. The caller has already returned for sizes of zero or less, and the check
    // runs before a row is touched, so a refused image is unchanged.
    const int64_t needed = int64_t(descriptor.size.x) * int64_t(descriptor.size.y) * layout.bytesPerPixel;
    if (pixels.data() == nullptr || pixels.size() < needed) {
        throw Exception(u"The image buffer is smaller than its descriptor describes.");
    }
}

} // namespace Norix::Detail
