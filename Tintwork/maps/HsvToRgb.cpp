#include "Tintwork/maps/HsvToRgb.h"

#include <algorithm>
#include <cmath>

namespace Norix {

Rgb hsvToRgb(float hue, float saturation, float value) {
    constexpr float kTurnsPerDegree = 1.0f / 360.0f;
    const float t = hue * kTurnsPerDegree;
    const auto channel = [&](float offset) {
        const float x = t + offset;
        const float f = x - std::floor(x);
        const float p = std::clamp(std::fabs(f * 6.0f - 3.0f) - 1.0f, 0.0f, 1.0f);
        return ((p - 1.0f) * saturation + 1.0f) * value;
    };
    return Rgb{channel(1.0f), channel(2.0f / 3.0f), channel(1.0f / 3.0f), 0.0f};
}

} // namespace Norix
