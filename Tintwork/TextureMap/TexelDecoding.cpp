// Texel decoding (built with -ffp-contract=off, like the level filter).

#include "Tintwork/TextureMap/TexelDecoding.h"

#include <charconv>
#include <cmath>

#include "NorixLib/base/StopException.h"
#include "NorixLib/geometry/Float4.h"
#include "Tintwork/TextureMap/MipLevelFilter.h"

namespace Norix {
namespace {

using Format = Image::PixelFormat;
// 1/255 and 1/65535 as floats, so the largest byte and the largest 16-bit value both read as 1.
constexpr float kByteScale = 0.003921569f;
constexpr float kShortScale = 1.5259022e-05f;

// The power curve is computed in double and then passed through text, so each entry is the float
// nearest to its six-digit decimal. Entry 0 is 0, entry 128 is about 0.2195 and entry 255 is 1.
struct GammaTable {
    float values[256];
    GammaTable() {
        for (int i = 0; i < 256; ++i) {
            // the value rounded to 6 significant digits, as "%.6g" writes it
            char text[32];
            const auto written = std::to_chars(text, text + sizeof text, std::pow(double(i) / 255.0, 2.2),
                                               std::chars_format::general, 6);
            std::from_chars(text, written.ptr, values[i]);
        }
    }
};

// Built on the first call, which the language makes safe between threads. The table lives until
// the program ends, so the pointer from gammaLut22 can be kept.
const GammaTable& table() {
    static const GammaTable kTable;
    return kTable;
}

// The formats whose components can index the 256-entry table directly. Rgbe and MonoWithExp are
// left out because their bytes must be decoded together first.
bool isByteFormat(Format f) {
    return f == Format::RgbByte || f == Format::RgbaByte || f == Format::MonoByte || f == Format::MonoWithAlphaByte;
}

// Expects a format that passed isByteFormat, as any other would be read as mono with alpha. The
// alpha chosen for each format has to agree with unpack, or a pixel's alpha would change with the
// requested gamma.
Image::PixelRgba<unsigned char> widened(const uint8_t* p, Format f) {
    switch (f) {
    case Format::RgbByte: return {p[0], p[1], p[2], 255};
    case Format::RgbaByte: return {p[0], p[1], p[2], p[3]};
    case Format::MonoByte: return {p[0], p[0], p[0], p[0]};
    default: return {p[0], p[0], p[0], p[1]}; // mono with alpha
    }
}

/// sign(c) * magnitude: 0 stays 0 (powApprox of 0 is not), NaN stays NaN.
float withSignOf(float c, float magnitude) { return c > 0.0f ? magnitude : c < 0.0f ? -magnitude : c; }

RgbAlpha mono(float value, float alpha) { return RgbAlpha{value, value, value, alpha}; }

// Gives the components in the stored gamma. Formats without alpha read as opaque, except MonoByte
// and MonoShort, whose single value also serves as alpha.
RgbAlpha unpack(const uint8_t* p, Format f) {
    using Detail::loadComponent;
    switch (f) {
    case Format::RgbByte: return {p[0] * kByteScale, p[1] * kByteScale, p[2] * kByteScale, 1.0f};
    case Format::RgbaByte: return {p[0] * kByteScale, p[1] * kByteScale, p[2] * kByteScale, p[3] * kByteScale};
    case Format::RgbFloat: return {loadComponent<float>(p, 0), loadComponent<float>(p, 1), loadComponent<float>(p, 2), 1.0f};
    case Format::RgbaFloat:
        return {loadComponent<float>(p, 0), loadComponent<float>(p, 1), loadComponent<float>(p, 2),
                loadComponent<float>(p, 3)};
    case Format::MonoByte: return mono(p[0] * kByteScale, p[0] * kByteScale);
    case Format::MonoFloat: return mono(loadComponent<float>(p, 0), 1.0f);
    case Format::Rgbe: {
        float c[3];
        Detail::RgbeCodec::decode(p, c);
        return {c[0], c[1], c[2], 1.0f};
    }
    case Format::MonoWithAlphaByte: return mono(p[0] * kByteScale, p[1] * kByteScale);
    case Format::MonoWithAlphaFloat: return mono(loadComponent<float>(p, 0), loadComponent<float>(p, 1));
    case Format::MonoWithExp: return mono(Detail::decodeExponent(p[0], p[1]), 1.0f);
    case Format::RgbShort:
        return {loadComponent<uint16_t>(p, 0) * kShortScale, loadComponent<uint16_t>(p, 1) * kShortScale,
                loadComponent<uint16_t>(p, 2) * kShortScale, 1.0f};
    case Format::RgbaShort:
        return {loadComponent<uint16_t>(p, 0) * kShortScale, loadComponent<uint16_t>(p, 1) * kShortScale,
                loadComponent<uint16_t>(p, 2) * kShortScale, loadComponent<uint16_t>(p, 3) * kShortScale};
    case Format::MonoShort: {
        const float v = loadComponent<uint16_t>(p, 0) * kShortScale;
        return mono(v, v);
    }
    case Format::MonoWithAlphaShort:
        return mono(loadComponent<uint16_t>(p, 0) * kShortScale, loadComponent<uint16_t>(p, 1) * kShortScale);
    default: break;
    }
    // Reached by a format number outside the list. The call must not return, since no value
    // follows it.
    Detail::throwStopException("Tintwork/TextureMap/ImageTexture", 326);
}

} // namespace

const float* gammaLut22() { return table().values; }

// Only the colours go through the table; alpha is coverage and is scaled linearly.
Rgb ImageTexture::MipMap::useGammaLut(const Image::PixelRgba<unsigned char>& pixel) {
    const float* t = table().values;
    return Rgb{t[pixel.r], t[pixel.g], t[pixel.b], pixel.a * kByteScale};
}

RgbAlpha decodeTexel(const uint8_t* pixel, Image::PixelFormat format, float requestedGamma, const TexelGamma& stored) {
    // The comparisons are exact: a requested gamma of 2.2f takes the table, while one slightly
    // beside it takes powApprox below.
    if (isByteFormat(format) && requestedGamma == 2.2f && stored.gamma == 1.0f) {
        const Rgb c = ImageTexture::MipMap::useGammaLut(widened(pixel, format));
        return RgbAlpha{c.r, c.g, c.b, c.w};
    }
    RgbAlpha c = unpack(pixel, format);
    // The exponent is requested gamma over stored gamma: for 2 over 1, 0.5 becomes 0.25 and -0.5
    // becomes -0.25. The power is taken of the magnitudes and the sign put back, because float
    // formats can hold negative colours. Alpha is left alone.
    if (requestedGamma != stored.gamma) {
        const Float4 magnitude(std::fabs(c.r), std::fabs(c.g), std::fabs(c.b), 0.0f);
        const Float4 powered = powApprox(magnitude, Float4(requestedGamma * stored.inverseGamma));
        c.r = withSignOf(c.r, powered[0]);
        c.g = withSignOf(c.g, powered[1]);
        c.b = withSignOf(c.b, powered[2]);
    }
    return c;
}

} // namespace Norix
