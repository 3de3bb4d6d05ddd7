#pragma once
// Ray geometry of the clouds in the cloud frame (kilometres, y up, the
// planet centre 6360 km below the origin), and the atmosphere's radii.

#include <cmath>
#include <optional>

#include "NorixLib/geometry/Vector3.h"

namespace Norix::CloudsGeometry {

constexpr float kGroundRadius = 6360.0f;
constexpr float kGroundRadiusSquared = 4.04496e7f;
constexpr float kTopRadius = 6420.0f;
constexpr float kTopRadiusSquared = 4.12164e7f;
/// √(6420² − 6360²): the distance to the top of the atmosphere along the horizon.
constexpr float kHorizonToTop = 875.67114f;
/// The contrails' sphere, 10 km above the ground.
constexpr float kContrailsRadius = 6370.0f;
constexpr float kSunAngularRadius = 0.004675f;

inline float clamp01(float x) { return x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f; }

inline Float4 planetCentre() { return Float4(0.0f, -kGroundRadius, 0.0f, 0.0f); }

struct SphereHits {
    float nearT;
    float farT;
    /// near when it lies ahead, else far (which may be negative).
    float first() const { return nearT >= 0.0f ? nearT : farT; }
};

/// The two distances at which the ray from x along the unit d meets the
/// sphere of radius rho about the planet centre; none when it misses.
inline std::optional<SphereHits> hitSphere(const Float4& x, const Float4& d, float rho) {
    const Float4 rel = x - planetCentre();
    const float b = dot3(rel, d);
    const float c = dot3(rel, rel) - rho * rho;
    const float disc = b * b - c;
    if (!(disc >= 0.0f)) {
        return std::nullopt;
    }
    const float q = -b - (b >= 0.0f ? 1.0f : -1.0f) * std::sqrt(disc);
    const float r0 = q;
    const float r1 = q != 0.0f ? c / q : -b;
    return SphereHits{std::fmin(r0, r1), std::fmax(r0, r1)};
}

/// The first hit of the sphere, or `otherwise` when the ray misses it.
inline float firstHitOr(const Float4& x, const Float4& d, float rho, float otherwise) {
    const std::optional<SphereHits> hits = hitSphere(x, d, rho);
    return hits ? hits->first() : otherwise;
}

/// Distance along the unit d at which the ray from x comes closest to the planet centre.
inline float closestApproach(const Float4& x, const Float4& d) { return -dot3(x - planetCentre(), d); }

/// (1 − 1/n) · x + 0.5/n: the texel-centre coordinate of x in [0, 1] over n texels.
inline float edgeCentred(float x, int n) { return (1.0f - 1.0f / float(n)) * x + 0.5f / float(n); }

} // namespace Norix::CloudsGeometry
