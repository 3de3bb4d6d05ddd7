#include "Tintwork/maps/TextMapEvaluator.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <cstdio>

#include "NorixLib/common/Exception.h"
#include "NorixLib/ui/FontRenderer.h"

namespace Norix {
namespace {

constexpr float kThird = 0.33333334f;
constexpr float kNinth = 0.11111112f;
/// The largest float below 1.
constexpr float kBelowOne = 0.99999994f;
/// The margin around the text: 20 pixels left and right, 4 above and below.
constexpr Pixel kMargin{20, 4};

/// Three times the font size, held to the range of int.
int32_t rasterSize(int32_t fontSize) {
    const int64_t size = 3 * int64_t(fontSize);
    return int32_t(std::clamp<int64_t>(size, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

/// The fraction of s in [0, 1), with NaN (from a huge coordinate) as 0.
float fractionOf(float s) {
    const float f = s - std::floor(s);
    return f >= 0.0f ? std::min(f, kBelowOne) : 0.0f;
}

} // namespace

TextMapEvaluator::TextMapEvaluator(const TextMapSettings& settings) : m_background(settings.backgroundColor) {
    if (settings.text.isEmpty()) {
        return;
    }
    FontRenderer renderer(rasterSize(settings.fontSize), FontWeight::Regular, Rgb{1.0f, 1.0f, 1.0f, 0.0f},
                          NONE);
    renderer.setBackgroundColor(m_background, 1.0f);
    renderer.setTextColor(settings.textColor);
    // Measured before anything is rasterised: a long text at a large size
    // would otherwise ask for gigabytes.
    const Pixel extent = renderer.getTextExtent(settings.text);
    const int64_t pixels = (int64_t(extent.x) + 2 * kMargin.x) * (int64_t(extent.y) + 2 * kMargin.y);
    if (extent.x > 0 && pixels > kMaxBitmapPixels) {
        // snprintf, not std::to_string (whose unique digit table would keep
        // the library from unloading).
        char text[128];
        std::snprintf(text, sizeof text, "The text map's text needs %lld pixels, more than the limit of %lld",
                      static_cast<long long>(pixels), static_cast<long long>(kMaxBitmapPixels));
        throw Exception(String::fromAscii(text));
    }
    m_bitmap = renderer.renderBitmap<Rgb>(settings.text, kMargin, FontRendererSetting::LinearColors);
}

Rgb TextMapEvaluator::patternColor(float x, float y) const {
    if (m_bitmap.isEmpty()) {
        return m_background;
    }
    const float w = float(m_bitmap.width);
    const float h = float(m_bitmap.height);
    const float row = std::trunc(3.0f / h * (y + 0.5f));
    const float sx = (row * w * kNinth + (x + 0.5f)) / (w * kThird);
    const float sy = (y + 0.5f) / (h * kThird);
    // Both fractions lie in [0, 1), so the products stay inside the bitmap.
    const int32_t column = int32_t(w * fractionOf(sx));
    const int32_t line = int32_t(h * fractionOf(sy));
    return m_bitmap.at(column, line);
}

BitmapImpl<Rgb> TextMapEvaluator::fill(Pixel size) const {
    if (size.x <= 0 || size.y <= 0) {
        return {};
    }
    BitmapImpl<Rgb> image(size.x, size.y);
    for (int32_t i = 0; i < size.y; ++i) {
        for (int32_t j = 0; j < size.x; ++j) {
            image.at(j, i) = patternColor(float(j), float(i));
        }
    }
    return image;
}

Rgb TextMapEvaluator::colorAt(const IShadeContext& context) const {
    Optional<PrecisePos> position;
    if (context.getContextType() == IShadeContext::kEnvironmentLookup) {
        const IShadeContext::Ray ray = context.getRay();
        position = PrecisePos{ray.origin.x + double(ray.direction[0]), ray.origin.y + double(ray.direction[1]),
                              ray.origin.z + double(ray.direction[2])};
    }
    const Vector2 screen = context.unprojectPoint(position, IShadeContext::UnprojectPoint::Standard);
    if (!std::isfinite(screen.x) || !std::isfinite(screen.y)) {
        return m_background;
    }
    return patternColor(screen.x, screen.y);
}

RgbAlpha TextMapEvaluator::evalColor(const IShadeContext& context, MapCache*) const {
    const Rgb c = colorAt(context);
    return RgbAlpha{c.r, c.g, c.b, 1.0f};
}

MonoAlpha TextMapEvaluator::evalMono(const IShadeContext& context, MapCache*) const {
    const Rgb c = colorAt(context);
    return MonoAlpha{monoOf(c.r, c.g, c.b), 1.0f};
}

} // namespace Norix
