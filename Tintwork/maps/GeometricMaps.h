#pragma once
// What the maps that read the geometry around a shading point share (the
// distance, colour-edge, curvature and ambient-occlusion maps): small vector
// helpers, the sampling frame and power-cosine lobe of the ray-casting maps,
// the rule that skips weak or deep rays, the spread exponent, and the
// questions these maps put to the host's context in one place.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "NorixLib/geometry/Vector3.h"
#include "Tintwork/IShadeContext.h"

namespace Norix::GeometricMaps {

constexpr float kTwoPi = 6.2831855f;

/// The unit vector of v; a zero vector stays zero, never a NaN.
inline Dir normalized(const Float4& v) {
    const float length = length3(v);
    return length > 0.0f ? Dir(v / Float4(length)) : Dir();
}

inline Pos toPos(const PrecisePos& p) { return p.toPos(); }

/// The shading normal (selector 1) and the geometric normal (selector 0).
inline Dir shadingNormal(const IShadeContext& context) { return context.getNormal(1); }
inline Dir geometricNormal(const IShadeContext& context) { return context.getNormal(0); }

/// The largest channel of the ray weight.
inline float largestWeight(const IShadeContext::Float3& w) { return std::max(w.x, std::max(w.y, w.z)); }

/// Whether a ray of this weight and depth is sampled: weight above 0.001001,
/// and shallow (depth at most 1), strong (above 0.05) or asked to be accurate.
inline bool samplesRay(const IShadeContext& context) {
    const float w = largestWeight(context.getRayWeight());
    return w > 0.001001f && (context.hostReserved3() <= 1 || w > 0.05f || context.isAccuracyRequired());
}

/// The exponent of "colorSpread" s in [-1, 1]: 1 / (20 s^2 + 1) for s >= 0,
/// else 20 |s|^5 + 1.
inline float spreadExponent(float spread) {
    if (spread >= 0.0f)
        return 1.0f / (20.0f * spread * spread + 1.0f);
    return 20.0f * std::pow(std::fabs(spread), 5.0f) + 1.0f;
}

/// The lobe exponent of "rayDirectionality" d in [0, 1]: 999 d^10.
inline float lobeExponent(float directionality) { return std::pow(directionality, 10.0f) * 999.0f; }

/// A node identity's kind class: 1 and 2 stand for themselves, any other kind is 0.
inline uint64_t kindClass(uint64_t kind) { return kind == 1 || kind == 2 ? kind : 0; }
inline bool sameNode(uint64_t idA, uint64_t kindA, uint64_t idB, uint64_t kindB) {
    return idA == idB && kindClass(kindA) == kindClass(kindB);
}

/// Two unit tangents around the axis a: t1 = normalized(a x h), t2 =
/// normalized(t1 x a), with h = (1, 0, 0) when |a.z| > 0.999, else (0, 0, 1).
struct TangentFrame {
    Dir t1;
    Dir t2;
    Dir axis;
};
inline TangentFrame tangentFrame(const Dir& axis) {
    const Dir h = std::fabs(axis[2]) > 0.999f ? Dir(1, 0, 0) : Dir(0, 0, 1);
    const Dir t1 = normalized(cross3(axis, h));
    return {t1, normalized(cross3(t1, axis)), axis};
}

/// cos and sin of the polar angle of a power-cosine lobe of exponent k at u:
/// cos = (1 - u)^(1 / (k + 1)).
struct Polar {
    float cosTheta;
    float sinTheta;
};
inline Polar lobePolar(float u, float k) {
    const float c = std::pow(1.0f - u, 1.0f / (k + 1.0f));
    return {c, std::sqrt(std::max(0.0f, 1.0f - c * c))};
}

/// The number of rays a point may trace is bounded: at most this many
/// samples (or groups) whatever the stored quality asks.
constexpr int32_t kMaxSamples = 1024;

} // namespace Norix::GeometricMaps
