/*
 * Converts both ways between RGB and HSV without tables, each function working from its arguments
 * alone.
 */
#include "Tintwork/maps/HsvToRgb.h"

#include <algorithm>
#include <cmath>

namespace Norix {

Rgb hsvToRgb(float hue, float saturation, float value) {
    constexpr float kTurnsPerDegree = 1.0f / 360.0f;
    const float t = hue * kTurnsPerDegree;
    // Each channel is one trapezoid of the hue, shifted by a third of a turn. Hue 120 gives t =
    // 1/3, so green has f = 0 and p = 1, while red has f = 1/3 and p = 0.
    const auto channel = [&](float offset) {
        const float x = t + offset;
        const float f = x - std::floor(x);
        const float p = std::clamp(std::fabs(f * 6.0f - 3.0f) - 1.0f, 0.0f, 1.0f);
        return ((p - 1.0f) * saturation + 1.0f) * value;
    };
    return Rgb{channel(1.0f), channel(2.0f / 3.0f), channel(1.0f / 3.0f), 0.0f};
}

Hsv rgbToHsv(float red, float green, float blue) {
    const float high = std::max(std::max(red, green), blue);
    const float low = std::min(std::min(red, green), blue);
    const float chroma = high - low;
    Hsv out;
    out.v = high;
    out.s = high != 0.0f ? chroma / high : 0.0f;
    // Grey has no hue, and returning here also keeps the divisions by chroma below from dividing
    // by zero.
    if (!(chroma > 0.0f)) {
        return out;
    }
    float sector;
    if (high == red) {
        sector = (green - blue) / chroma;
    } else if (high == green) {
        sector = (blue - red) / chroma + 2.0f;
    } else {
        sector = (red - green) / chroma + 4.0f;
    }
    float hue = sector * 60.0f;
    // Reds leaning to blue come out negative: (1, 0, 0.5) gives sector -0.5, hue -30, wrapped to
    // 330.
    if (hue < 0.0f) {
        hue += 360.0f;
    }
    // A hue just below 0 may round up to 360 when wrapped.
    out.h = hue < 360.0f ? hue : 0.0f;
    return out;
}

} // namespace Norix
