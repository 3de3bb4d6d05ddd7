/*
 * Converts colours to and from SIMD registers and does plain arithmetic on them, treating w like
 * the three colour lanes.
 */
#pragma once
// Four-lane helpers shared by the colour-mapping operators.

#include <algorithm>
#include <cmath>

#include "NorixLib/geometry/Color.h"
#include "NorixLib/geometry/Float4.h"

namespace Norix::ColorMappingMath {

inline Float4 load(const Rgb& c) { return Float4(c.r, c.g, c.b, c.w); }
inline Rgb store(const Float4& v) {
    // _mm_store_ps requires a 16-byte aligned address.
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, v.native());
    return Rgb{lanes[0], lanes[1], lanes[2], lanes[3]};
}
inline Rgb scale(const Rgb& c, float k) { return Rgb{c.r * k, c.g * k, c.b * k, c.w * k}; }
inline Rgb multiply(const Rgb& c, const Rgb& k) { return Rgb{c.r * k.r, c.g * k.g, c.b * k.b, c.w * k.w}; }
// Divisors are not checked; a zero lane gives infinity or NaN.
inline Rgb divide(const Rgb& c, const Rgb& k) { return Rgb{c.r / k.r, c.g / k.g, c.b / k.b, c.w / k.w}; }
// A NaN lane stays NaN, because std::max returns its first argument when the comparison fails.
inline Rgb clampBelow(const Rgb& c) {
    return Rgb{std::max(c.r, 0.0f), std::max(c.g, 0.0f), std::max(c.b, 0.0f), std::max(c.w, 0.0f)};
}
// Calls f four times, w included.
template <class F>
Rgb perLane(const Rgb& c, F&& f) {
    return Rgb{f(c.r), f(c.g), f(c.b), f(c.w)};
}
/// Positive, finite and not NaN.
inline bool isPositive(float x) { return x > 0.0f && std::isfinite(x); }

} // namespace Norix::ColorMappingMath
