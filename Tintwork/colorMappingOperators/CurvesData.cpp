// Mapping through the colour curves and building their inverse.

#include "Tintwork/colorMappingOperators/CurvesData.h"

#include <algorithm>
#include <utility>

#include "Tintwork/colorMappingOperators/ToneCurve.h"

namespace Norix {

void CurvesData::initialize(bool enable, Curves newCurves, float newGamma, InitializeFlag flag) {
    std::swap(curves, newCurves);
    enabled = enable;
    gamma = newGamma;
    if (enabled) {
        const Lut1D forward = sampleHundred([this](const Rgb& c) { return map(c); });
        inverse.emplace(forward, flag == InitializeFlag::parallel);
    }
}

Rgb CurvesData::map(const Rgb& c) const {
    if (!enabled) {
        return c;
    }
    float channels[3] = {curves.applyCurve(c.r, 1), curves.applyCurve(c.g, 2), curves.applyCurve(c.b, 3)};
    for (float& v : channels) {
        v = curves.applyCurve(v, 0); // the master curve, unless it is off
        v = v > 0.0f ? v : 0.0f;     // a NaN becomes 0 as well
    }
    return Rgb{channels[0], channels[1], channels[2], 0.0f};
}

Rgb CurvesData::unmap(const Rgb& c) const {
    if (!enabled) {
        return c;
    }
    return inverse->map(c);
}

} // namespace Norix
