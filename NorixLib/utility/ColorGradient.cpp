/*
 * Finds the pair of neighbouring control points around a position and blends their colours
 * linearly, after choosing the shorter way between the hues. The search relies on points sorted by
 * position.
 */
#include "NorixLib/utility/ColorGradient.h"

namespace Norix {

Hsv ColorGradient::getColorAt(float x) const {
    const int32_t count = controlPoints.size();
    if (count == 0) {
        return Hsv{};
    }
    // Written as a negation so that a NaN position also ends here, with the first colour.
    if (!(x > controlPoints[0].position)) {
        return controlPoints[0].color;
    }
    if (!(x < controlPoints[count - 1].position)) {
        return controlPoints[count - 1].color;
    }
    int32_t bIndex = 1;
    while (bIndex < count - 1 && controlPoints[bIndex].position < x) {
        ++bIndex;
    }
    const ControlPoint& a = controlPoints[bIndex - 1];
    const ControlPoint& b = controlPoints[bIndex];
    const float span = b.position - a.position;
    if (span < 1e-6f) {
        return a.color;
    }
    const float t = (x - a.position) / span;

    const bool ascending = b.color.h >= a.color.h;
    Hsv lo = ascending ? a.color : b.color;
    const Hsv& hi = ascending ? b.color : a.color;
    const float w = ascending ? t : 1.0f - t;
    // For hues 350 and 10 the direct gap of 340 exceeds 20, so 10 becomes 370 and the midpoint is
    // 360.
    if (hi.h - lo.h > lo.h + 360.0f - hi.h) {
        lo.h += 360.0f;
    }
    return Hsv{(1.0f - w) * lo.h + w * hi.h, (1.0f - w) * lo.s + w * hi.s, (1.0f - w) * lo.v + w * hi.v, 0.0f};
}

} // namespace Norix
