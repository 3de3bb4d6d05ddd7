// Building and applying the tone curve.

#include "Tintwork/colorMappingOperators/ToneCurve.h"

namespace Norix {
namespace {

/// The upper handle offset: (0.5 + 0.1 a, 0.5 - 0.5 a).
Vector2 upperOffset(float a) {
    // a = 0 gives (0.5, 0.5), a handle on the diagonal; a = 1 gives (0.6, 0), a flat arrival at
    // white.
    const float v = 0.5f - a * 0.5f;
    return Vector2{(a + 1.0f) * 0.3f + v * 0.4f, v};
}
/// The lower handle offset: (0.5 - 0.1 a, 0.5 + 0.5 a).
Vector2 lowerOffset(float a) {
    const float w = 0.5f - a * -0.5f;
    return Vector2{(0.3f - a * 0.3f) + w * 0.4f, w};
}
// Three-point curves have segments half as wide, so their handles are halved too.
Vector2 half(Vector2 d) { return Vector2{d.x * 0.5f, d.y * 0.5f}; }

/// Handles placed symmetrically about each point.
Curve bezier(std::initializer_list<Vector2> points, std::initializer_list<Vector2> offsets) {
    // Points and offsets are walked in step, so there must be at least as many offsets as points.
    Stack<Vector2> controls;
    Stack<Curve::PointData> data;
    auto d = offsets.begin();
    for (const Vector2& p : points) {
        controls.push(p);
        data.push(Curve::PointData{Vector2{p.x - d->x, p.y - d->y}, Vector2{p.x + d->x, p.y + d->y}});
        ++d;
    }
    return Curve(ArrayView<const Vector2>(controls.data(), controls.size()),
                 ArrayView<const Curve::PointData>(data.data(), data.size()), CurveInterpolation::BezierCubic);
}

} // namespace

void ToneCurve::initialize(ParamsUser params) {
    enabled = params.enabled;
    if (!enabled) {
        return;
    }
    // With a slider at 0 its handles lie on the diagonal and the curve is the identity.
    highlightCurve = bezier({{0, 0}, {0.5f, 0.5f}, {1, 1}}, {{0.1f, 0.1f}, {0.25f, 0.25f}, half(upperOffset(params.highlights))});
    lightsDarksCurve = bezier({{0, 0}, {1, 1}}, {lowerOffset(params.darks), upperOffset(params.lights)});
    shadowCurve = bezier({{0, 0}, {0.5f, 0.5f}, {1, 1}}, {half(lowerOffset(params.shadows)), {0.25f, 0.25f}, {0.1f, 0.1f}});
    inverse.reset();
    // Sampling goes through map, so enabled and the three curves must already be set.
    const Lut1D forward = sampleHundred([this](const Rgb& c) { return map(c); });
    inverse.emplace(forward, true);
}

Rgb ToneCurve::map(const Rgb& c) const {
    if (!enabled) {
        return c;
    }
    return Rgb{mapChannel(c.r), mapChannel(c.g), mapChannel(c.b), 0.0f};
}

Rgb ToneCurve::unmap(const Rgb& c) const {
    if (!enabled) {
        return c;
    }
    // The inverse exists here because initialize fills it whenever it leaves enabled on.
    return inverse->map(c);
}

} // namespace Norix
