// Texture lookups (built with -ffp-contract=off, like the level filter and
// the texel decoding, so that a lookup gives the same floats on every build).

#include "Tintwork/TextureMap/TextureSampling.h"

#include <algorithm>
#include <cmath>

#include "NorixLib/thread/Mutex.h"
#include "Tintwork/TextureMap/MipMapManager.h"
#include "Tintwork/TextureMap/TexelDecoding.h"

namespace Norix::TextureSampling {
namespace {

// Bounds a float before it becomes an int32_t, since converting an out-of-range float is
// undefined. It also leaves room for the filters to add up to 2 to an index without overflow.
constexpr float kIndexLimit = 1073741824.0f; // 2^30

/// The weight of the uniform cubic B-spline at distance d >= 0.
float bSpline(float d) {
    // The two pieces meet at d = 1, where both give 1/6. The outer piece holds up to d = 2, the
    // farthest distance sampleLevel passes.
    if (d > 1.0f) {
        const float e = 2.0f - d;
        return e * e * e / 6.0f;
    }
    return 2.0f / 3.0f - d * d + d * d * d / 2.0f;
}

RgbAlpha scaled(const RgbAlpha& c, float s) { return RgbAlpha{c.r * s, c.g * s, c.b * s, c.a * s}; }
RgbAlpha sum(const RgbAlpha& a, const RgbAlpha& b) { return RgbAlpha{a.r + b.r, a.g + b.g, a.b + b.b, a.a + b.a}; }

/// (1 - t) a + t b.
RgbAlpha blend(const RgbAlpha& a, const RgbAlpha& b, float t) { return sum(scaled(a, 1.0f - t), scaled(b, t)); }

float intensity(const RgbAlpha& c) { return monoOf(c.r, c.g, c.b); }

// A zero vector gives non-finite components here; bump catches them in its final check.
Dir unit(const Dir& d) { return Dir(d / Float4(length3(d))); }

} // namespace

// NaN is the only value unequal to itself and becomes 0, as clamp would let it through. The
// conversion cuts toward zero, so -0.5 gives 0.
int32_t toIndex(float value) {
    if (!(value == value)) {
        return 0;
    }
    return int32_t(std::clamp(value, -kIndexLimit, kIndexLimit));
}

// The floor has to come before the conversion: -0.25 must become -1, the neighbour before the
// first pixel, and not 0.
int32_t floorToIndex(float value) { return toIndex(std::floor(value)); }

Window cropWindow(Pixel levelSize, bool clip, Vector2 lowerLeft, Vector2 upperRight) {
    const int32_t width = std::max(1, levelSize.x), height = std::max(1, levelSize.y);
    if (!clip) {
        return Window{0, 0, width, height};
    }
    // A lower-left corner below 0 would start before the first column or
    // row: the start is held inside the level on both sides.
    const int32_t x0 = std::clamp(toIndex(float(width) * lowerLeft.x), 0, width - 1);
    const int32_t y0 = std::clamp(toIndex(float(height) * lowerLeft.y), 0, height - 1);
    // The size is cut at the level's far edge and is at least 1, even for swapped or equal
    // corners, so wrapIndex never divides by zero. On a level 8 wide, corners 0.25 and 0.75 give
    // x0 = 2 and w = 4; corners 0.5 and 1.5 give x0 = 4 and w = 4.
    const int32_t w = std::max(1, std::min(width - x0, toIndex((upperRight.x - lowerLeft.x) * float(width))));
    const int32_t h = std::max(1, std::min(height - y0, toIndex((upperRight.y - lowerLeft.y) * float(height))));
    return Window{x0, y0, w, h};
}

// Maps any index to 0..n-1 and needs n of at least 1. An unknown mode fails the range test of the
// shortcut and ends at 0 for every index.
int32_t wrapIndex(int32_t i, int32_t n, UvWrapMode mode) {
    if (i >= 0 && i < n && uint32_t(mode) <= uint32_t(UvWrapMode::Clamp)) {
        // Inside the window every mode keeps the index (Mirror too: the
        // quotient is 0).
        return i;
    }
    switch (mode) {
    case UvWrapMode::NoTiling:
    case UvWrapMode::Clamp: return std::max(0, std::min(n - 1, i));
    case UvWrapMode::Repeat: {
        // For i = -1 and n = 4 the floored quotient is -1, giving -1 + 4 = 3, the last pixel. The
        // product is taken in 64 bits so that it cannot overflow.
        int32_t r = int32_t(int64_t(i) - int64_t(n) * int64_t(std::floor(double(i) / double(n))));
        if (r < 0) {
            r += n;
        }
        return r;
    }
    case UvWrapMode::Mirror: {
        const int64_t a = i < 0 ? -int64_t(i) : int64_t(i);
        int64_t r = a - int64_t(n) * int64_t(std::floor(double(a) / double(n)));
        if (r < 0) {
            r += n;
        }
        // Odd repeats run backwards: for i = 5 and n = 4, r is 1 and the quotient 1, giving 4 - 1
        // - 1 = 2.
        if ((a / n) % 2 == 1) {
            r = n - 1 - r;
        }
        return int32_t(r);
    }
    }
    return 0;
}

// Must come before sampleLevel, which reads the level's bytes without checking. Offloaded levels
// are the first, finest ones, so a resident level implies that all coarser ones are resident. The
// count is tested again under the mutex because another thread may have reloaded the levels while
// this one waited.
void makeResident(const ImageTexture& texture, int32_t level) {
    if (level < texture.offloadedLevelCount()) {
        Mutex::Guard guard(texture.mutex());
        if (level < texture.offloadedLevelCount()) {
            // The levels are the texture's own state, guarded by its mutex.
            MipMapManager::reloadLevels(const_cast<ImageTexture&>(texture), level);
        }
    }
}

Sampler::Sampler(const UvMapperEvaluation& mapper, const Settings& settings)
    : m_mapper(mapper), m_settings(settings) {}

// Wrapping comes first, then the placement window, then the footprint, which is not computed for
// points that turn out to be outside.
Coordinates Sampler::coordinates(const IShadeContext& context) const {
    Coordinates c;
    const Pos uvw = m_mapper.computeUvw(context);
    const Optional<float> u = UvMapperEvaluation::applyWrapMode(uvw[0], m_mapper.wrapU);
    const Optional<float> v = UvMapperEvaluation::applyWrapMode(uvw[1], m_mapper.wrapV);
    if (!u || !v) {
        c.outside = true;
        return c;
    }
    c.u = *u;
    c.v = *v;
    const Vector2 ll = m_settings.lowerLeft, ur = m_settings.upperRight;
    const bool placement =
        m_settings.transformationEnabled && m_settings.transformationMode == Transformation::Placement;
    if (placement) {
        if (c.u < ll.x || c.u > ur.x || c.v < ll.y || c.v > ur.y) {
            c.outside = true;
            return c;
        }
        // Stretches the window to 0..1: with corners 0.25 and 0.75, u = 0.375 becomes 0.25. The
        // footprint below grows by the same factor, here 2, so that the level choice fits the
        // shrunken image.
        c.u = (c.u - ll.x) / (ur.x - ll.x);
        c.v = (c.v - ll.y) / (ur.y - ll.y);
    }
    const Dir footprint = m_mapper.computeDUvw(context);
    c.du = footprint[0];
    c.dv = footprint[1];
    if (placement) {
        c.du *= 1.0f / (ur.x - ll.x);
        c.dv *= 1.0f / (ur.y - ll.y);
    } else if (m_settings.transformationEnabled) {
        // A crop leaves u and v alone, as sampleLevel scales them by the window size. The
        // footprint is converted to units of the whole level, on which filtered bases its choice:
        // half a width halves du.
        c.du *= ur.x - ll.x;
        c.dv *= ur.y - ll.y;
    }
    return c;
}

// Computed for each level because the window is in pixels of that level. Placement gets the full
// level, having already been applied to the coordinates.
Window Sampler::windowOf(const ImageTexture::MipMap& level) const {
    const bool clip = m_settings.transformationEnabled && m_settings.transformationMode == Transformation::Clip;
    return cropWindow(level.size, clip, m_settings.lowerLeft, m_settings.upperRight);
}

RgbAlpha Sampler::sampleLevel(const ImageTexture& texture, int32_t levelIndex, float u, float v,
                              Interpolation m) const {
    const ImageTexture::MipMap& level = texture.levels()[levelIndex];
    const Window win = windowOf(level);
    const UvWrapMode wrapU = m_mapper.wrapU, wrapV = m_mapper.wrapV;
    const Image::PixelFormat format = texture.descriptor().pixelFormat;
    const int64_t pixelBytes = Image::getPixelFormatBytes(format);
    const int64_t rowBytes = pixelBytes * level.size.x;
    const uint8_t* const pixels = level.data.data();
    const float gamma = m_settings.gamma;
    const TexelGamma stored = texture.texelGamma();
    // The index is wrapped inside the window before the origin is added, so tiling repeats the
    // cropped part and filters never read pixels beyond it.
    const auto at = [&](int32_t i, int32_t j) {
        const int64_t x = win.x0 + wrapIndex(i, win.width, wrapU), y = win.y0 + wrapIndex(j, win.height, wrapV);
        return decodeTexel(pixels + y * rowBytes + x * pixelBytes, format, gamma, stored);
    };
    if (m == Interpolation::Bilinear || m == Interpolation::Bicubic) {
        // Pixel centres lie at half-integers, hence the shift. With width 4, u = 0.5 gives x =
        // 1.5, an equal mix of pixels 1 and 2.
        const float x = float(win.width) * u - 0.5f, y = float(win.height) * v - 0.5f;
        const float floorX = std::floor(x), floorY = std::floor(y);
        const int32_t i = toIndex(floorX), j = toIndex(floorY);
        const float fx = x - floorX, fy = y - floorY;
        if (m == Interpolation::Bilinear) {
            const RgbAlpha c00 = at(i, j), c10 = at(i + 1, j), c01 = at(i, j + 1), c11 = at(i + 1, j + 1);
            const RgbAlpha bottom = sum(scaled(c00, 1.0f - fx), scaled(c10, fx));
            const RgbAlpha top = sum(scaled(c01, 1.0f - fx), scaled(c11, fx));
            return sum(scaled(bottom, 1.0f - fy), scaled(top, fy));
        }
        // Weights for the offsets -1 to 2. At fx = 0 they are 1/6, 2/3, 1/6 and 0, so bicubic
        // smooths even at a pixel centre.
        float wx[4];
        for (int32_t s = -1; s <= 2; ++s) {
            wx[s + 1] = bSpline(std::fabs(float(s) - fx));
        }
        RgbAlpha total;
        float weights = 0.0f;
        for (int32_t t = -1; t <= 2; ++t) {
            const float wy = bSpline(std::fabs(float(t) - fy));
            for (int32_t s = -1; s <= 2; ++s) {
                const float w = wx[s + 1] * wy;
                total = sum(total, scaled(at(i + s, j + t), w));
                weights += w;
            }
        }
        // The weights add up to 1 apart from rounding; the division removes that remainder.
        const float inverse = 1.0f / weights;
        return RgbAlpha{total.r * inverse, total.g * inverse, total.b * inverse, total.a * inverse};
    }
    // No half-pixel shift here: pixel i covers i to i + 1, so width 4 and u = 0.6 give pixel 2.
    return at(floorToIndex(float(win.width) * u), floorToIndex(float(win.height) * v));
}

RgbAlpha Sampler::filtered(const ImageTexture& texture, float u, float v, float f, Interpolation m) const {
    const int32_t n = texture.levelCount();
    // Level 0 is the finest. A footprint of 1 selects the last level and each halving goes one
    // finer: with 9 levels, f = 1/64 gives -6 + 8 = 2. The lower bound keeps log2 away from 0.
    const float level = std::log2(std::max(f, 1e-8f)) + float(n - 1);
    // Written as a negation so that a NaN level also ends at level 0 instead of reaching the
    // integer conversion.
    if (!(level > 0.0f)) {
        makeResident(texture, 0);
        return sampleLevel(texture, 0, u, v, m);
    }
    if (level >= float(n - 1)) {
        makeResident(texture, n - 1);
        return sampleLevel(texture, n - 1, u, v, m);
    }
    // The level is now strictly between 0 and n - 1, so k + 1 exists, and making k resident covers
    // it as well.
    const int32_t k = int32_t(level);
    const float t = level - float(k);
    makeResident(texture, k);
    return blend(sampleLevel(texture, k, u, v, m), sampleLevel(texture, k + 1, u, v, m), t);
}

Lookup Sampler::lookup(const ImageTexture& texture, const IShadeContext& context, Interpolation m) const {
    const Coordinates c = coordinates(context);
    if (c.outside) {
        return Lookup{RgbAlpha{}, true};
    }
    // Tested after the outside case, so a failed texture gives a default colour that is not marked
    // outside, and callers still apply their output options to it.
    if (!texture.isValid()) {
        return Lookup{};
    }
    // With the flag at 0 the footprint is not used for filtering: the finest level is read at the
    // nearest pixel, whatever mode was asked for.
    if (context.getBumpFlag() == 0) {
        makeResident(texture, 0);
        return Lookup{sampleLevel(texture, 0, c.u, c.v, Interpolation::Nearest), false};
    }
    // The smaller extent picks the level, favouring detail over blur when the footprint is
    // stretched.
    RgbAlpha color = filtered(texture, c.u, c.v, std::min(c.du, c.dv), m);
    color.a = std::min(color.a, 1.0f);
    return Lookup{color, false};
}

// Compares the brightness at the point with that at one step along each texture axis, and applies
// the two slopes to the normalized first two columns of the bump base.
Dir Sampler::bump(const ImageTexture& texture, const IShadeContext& context) const {
    const Matrix33 base = context.getBumpBase(m_mapper.uvwMapChannel);
    const Dir a = unit(Dir(base.at(0, 0), base.at(1, 0), base.at(2, 0)));
    const Dir b = unit(Dir(base.at(0, 1), base.at(1, 1), base.at(2, 1)));
    const Coordinates c = coordinates(context);
    if (c.outside) {
        return Dir();
    }
    const float strength = m_settings.bumpStrength;
    const bool valid = texture.isValid();
    Dir offU, offV;
    float stepU = 0.0f, stepV = 0.0f;
    float center = 0.0f, alongU = 0.0f, alongV = 0.0f;
    if (context.getBumpFlag() != 0) {
        const AffineTm& tm = m_mapper.uvwTransform;
        const Dir eu(tm.rows[0][0], tm.rows[1][0], tm.rows[2][0]);
        const Dir ev(tm.rows[0][1], tm.rows[1][1], tm.rows[2][1]);
        // The steps are half the footprint along the axes of the UV transform, and the lower bound
        // keeps the later division away from zero. For du = 0.02 and dv = 0.04 they are 0.01 and
        // 0.02, and f is 0.02, the smaller extent again.
        offU = Dir(unit(eu) * Float4(std::max(1e-8f, 0.5f * c.du)));
        offV = Dir(unit(ev) * Float4(std::max(1e-8f, 0.5f * c.dv)));
        stepU = length3(offU);
        stepV = length3(offV);
        const float f = 2.0f * std::min(stepU, stepV);
        const auto value = [&](float u, float v) {
            return valid ? strength * intensity(filtered(texture, u, v, f, m_settings.interpolation)) : 0.0f;
        };
        center = value(c.u, c.v);
        alongU = value(c.u + offU[0], c.v + offU[1]);
        alongV = value(c.u + offV[0], c.v + offV[1]);
    } else {
        if (!valid) {
            return Dir();
        }
        makeResident(texture, 0);
        const Window win = windowOf(texture.levels()[0]);
        // One pixel of the window, so the nearest lookups land on adjacent pixels rather than on
        // the same one.
        stepU = 1.0f / float(win.width);
        stepV = 1.0f / float(win.height);
        const auto value = [&](float u, float v) {
            return strength * intensity(sampleLevel(texture, 0, u, v, Interpolation::Nearest));
        };
        center = value(c.u, c.v);
        alongU = value(c.u + stepU, c.v);
        alongV = value(c.u, c.v + stepV);
    }
    // Centre minus neighbour: brightness rising from 0.2 to 0.3 over a step of 0.01 gives -10.
    const float dU = (center - alongU) / stepU, dV = (center - alongV) / stepV;
    const Dir result(a * Float4(dU) + b * Float4(dV));
    // Degenerate bases or transforms and non-finite texels end up here and yield no bump instead
    // of spreading NaN into the shading.
    if (!std::isfinite(result[0]) || !std::isfinite(result[1]) || !std::isfinite(result[2])) {
        return Dir();
    }
    return result;
}

} // namespace Norix::TextureSampling
